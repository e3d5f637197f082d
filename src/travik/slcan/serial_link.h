// A serial port served by a thread of its own, so bytes are received continuously whether or not
// the host program blocks, runs an event loop or has any toolkit at all.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace travik::slcan {

class SerialLink {
public:
    // Called from the link's thread, never after closePort() has returned.
    class Receiver {
    public:
        virtual ~Receiver() = default;
        virtual void received(const char* data, std::size_t size) = 0;
        // The port failed (read or write error, end of file, hang-up) and is already closed.
        virtual void failed(const std::string& reason) = 0;
        // Every tick interval while the port is open.
        virtual void tick() = 0;
    };

    // Stand-ins for what a test cannot make a real port do. They run in the link's thread.
    struct Hooks {
        // Runs just before the port's handle is closed. Closing a tty with unsent output can take
        // seconds (a hung USB adapter); a test blocks here to stand for that.
        std::function<void()> closing;
    };

    // How long closePort() waits for the port to close. A close that takes longer finishes in the
    // background: the caller, and the console's window, are not held up by a hung adapter.
    static constexpr std::chrono::milliseconds kCloseWait{150};

    SerialLink(Receiver& receiver, std::chrono::milliseconds tickInterval, Hooks hooks = {});
    ~SerialLink();
    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    enum class OpenResult { Opened, InUse, Failed };

    // Opens the port (8N1, no flow control, input pending from before discarded) in the link's
    // thread and holds it against other programs (see SerialPortHold) until it closes. InUse when
    // another program holds it, Failed when it cannot be opened within `timeout`; `error` says why.
    OpenResult openPort(const std::string& portName, int baud, std::chrono::milliseconds timeout,
                        std::string& error);
    // Writes what is queued (for at most a few milliseconds), closes the port and ends the
    // thread. Idempotent; safe when the port already failed.
    void closePort();
    enum class Kind { Command, Frame };
    // Queues bytes for the port, in call order, from any thread; false when they were dropped: the
    // port is not open, or the queue is full. The queue holds a few hundred milliseconds of line
    // time at the port's baud rate for frames, and a little more for commands, so a stop or a close
    // still reaches an adapter behind a queue full of frames.
    bool write(std::string_view bytes, Kind kind = Kind::Command);
    // True while a frame would be refused.
    bool queueFull() const;

private:
    struct Session;

    Receiver& receiver_;
    const std::chrono::milliseconds tickInterval_;
    const Hooks hooks_;

    mutable std::mutex mutex_; // guards the two below against write() from other threads
    std::shared_ptr<Session> session_;
    std::thread thread_;
};

} // namespace travik::slcan
