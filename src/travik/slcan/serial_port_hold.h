// Keeps other programs off a serial port while one connection uses it, in the ways serial tools on
// Linux agree on: the UUCP lock file /var/lock/LCK..<name> naming the holder's pid (minicom,
// lockdev and its users look there), an flock on the device (picocom, pyserial), and TIOCEXCL
// (refuses every further open, except root's). A second program that opened the port anyway would
// change its settings, discard its input and write to the adapter: its Init would close the
// holder's CAN channel. Windows opens a COM port exclusively by itself: there the hold does nothing.
#pragma once

#include <string>

namespace travik::slcan {

class SerialPortHold {
public:
    SerialPortHold() = default;
    ~SerialPortHold();
    SerialPortHold(const SerialPortHold&) = delete;
    SerialPortHold& operator=(const SerialPortHold&) = delete;

    // Before the port is opened: takes its lock file where the lock directory is writable. False,
    // with `reason` ("in use by process 1234 (minicom)"), when a live program holds the port; a lock
    // file whose program is gone is removed.
    bool lockName(const std::string& portName, std::string& reason);
    // Right after the port was opened, before its settings change or anything is written: the flock
    // and TIOCEXCL. False with `reason` when another program holds the flock.
    bool lockDescriptor(int fd, std::string& reason);
    // Lets other programs have the port. Call it before the descriptor closes: a close may take
    // seconds (a tty with unsent output for a hung adapter), and the port is free meanwhile.
    void release();

    // The lock file for a device path: LCK..ttyUSB0 for /dev/ttyUSB0, LCK..pts_3 for /dev/pts/3.
    static std::string lockFileName(const std::string& devicePath);
    // What an open failing with this errno means for the user: "in use by another program" for a
    // port another program holds with TIOCEXCL, empty otherwise.
    static std::string busyReason(int openErrno);

private:
    std::string lockFile_; // the lock file this hold created or took over: removed at release
    std::string ownStaleLock_; // a lock file naming this process, taken over once the flock is ours
    int fd_ = -1;
};

} // namespace travik::slcan
