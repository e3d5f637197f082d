#include "serial_port_hold.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#endif

namespace travik::slcan {

std::string SerialPortHold::lockFileName(const std::string& devicePath)
{
    std::string name = devicePath.rfind("/dev/", 0) == 0 ? devicePath.substr(5) : devicePath;
    for (char& c : name) {
        if (c == '/')
            c = '_';
    }
    return "LCK.." + name;
}

#ifdef _WIN32

SerialPortHold::~SerialPortHold() = default;

bool SerialPortHold::lockName(const std::string&, std::string&)
{
    return true;
}

bool SerialPortHold::lockDescriptor(int, std::string&)
{
    return true;
}

void SerialPortHold::release()
{
}

std::string SerialPortHold::busyReason(int)
{
    return {};
}

#else

namespace {

constexpr const char* kLockDirectory = "/var/lock";
// A lock file without a readable pid may be one another program is just writing.
constexpr time_t kUnreadableLockGraceSeconds = 2;

struct Holder {
    pid_t pid = 0; // 0: the file names no pid
    time_t modified = 0;
};

// The program a lock file names; nothing when there is no lock file.
std::optional<Holder> readHolder(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno == ENOENT ? std::nullopt : std::optional<Holder>(Holder{});
    char text[64] = {};
    const ssize_t size = ::read(fd, text, sizeof text - 1);
    struct stat status {};
    Holder holder;
    if (::fstat(fd, &status) == 0)
        holder.modified = status.st_mtime;
    ::close(fd);
    if (size > 0) {
        char* end = nullptr;
        const long pid = std::strtol(text, &end, 10);
        if (end != text && pid > 0 && pid <= INT_MAX)
            holder.pid = pid_t(pid);
    }
    return holder;
}

bool isAlive(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

std::string describe(pid_t pid)
{
    std::string text = "in use by process " + std::to_string(pid);
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    if (std::getline(comm, name) && !name.empty())
        text += " (" + name + ")";
    return text;
}

// Writes the lock file whole under another name and links it into place, so no other program
// ever reads it half-written. False with errno set when it could not be made.
bool createLockFile(const std::string& path)
{
    static std::atomic<unsigned> serial{0};
    const std::string temporary = std::string(kLockDirectory) + "/LTMP." + std::to_string(::getpid()) + "."
        + std::to_string(serial++);
    const auto create = [&temporary] {
        return ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    };
    int fd = create();
    if (fd < 0 && errno == EEXIST && ::unlink(temporary.c_str()) == 0)
        fd = create(); // left by a process of the same pid that was killed
    if (fd < 0)
        return false;
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%10d\n", int(::getpid()));
    const bool written = ::fchmod(fd, 0644) == 0 && ::write(fd, text, std::size_t(length)) == length;
    ::close(fd);
    const bool linked = written && ::link(temporary.c_str(), path.c_str()) == 0;
    const int linkError = errno;
    ::unlink(temporary.c_str());
    errno = linkError;
    return linked;
}

} // namespace

SerialPortHold::~SerialPortHold()
{
    release();
}

bool SerialPortHold::lockName(const std::string& portName, std::string& reason)
{
    char resolved[PATH_MAX];
    // A port that does not resolve cannot be opened either; the open says why.
    if (!::realpath(portName.c_str(), resolved))
        return true;
    const std::string path = std::string(kLockDirectory) + "/" + lockFileName(resolved);
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (const std::optional<Holder> holder = readHolder(path)) {
            if (holder->pid == ::getpid()) {
                // Left by a connection of this program that is gone; one that is still open holds
                // the flock, which then refuses this one.
                ownStaleLock_ = path;
                return true;
            }
            if (holder->pid != 0 && isAlive(holder->pid)) {
                reason = describe(holder->pid);
                return false;
            }
            if (holder->pid == 0 && std::time(nullptr) - holder->modified < kUnreadableLockGraceSeconds) {
                reason = "in use by another program (its lock file " + path + " is being written)";
                return false;
            }
            // Stale: its program is gone.
            if (::unlink(path.c_str()) != 0 && errno != ENOENT)
                return true; // not ours to remove here; the flock and TIOCEXCL still protect the port
            continue;
        }
        if (createLockFile(path)) {
            lockFile_ = path;
            return true;
        }
        if (errno != EEXIST)
            return true; // no writable lock directory: the flock and TIOCEXCL still protect the port
    }
    return true;
}

bool SerialPortHold::lockDescriptor(int fd, std::string& reason)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        reason = "in use by another program (or another connection of this one)";
        return false;
    }
    ::ioctl(fd, TIOCEXCL);
    fd_ = fd;
    if (!ownStaleLock_.empty())
        lockFile_ = std::move(ownStaleLock_);
    ownStaleLock_.clear();
    return true;
}

void SerialPortHold::release()
{
    if (fd_ >= 0) {
        ::ioctl(fd_, TIOCNXCL);
        ::flock(fd_, LOCK_UN);
        fd_ = -1;
    }
    if (!lockFile_.empty()) {
        const std::optional<Holder> holder = readHolder(lockFile_);
        if (holder && holder->pid == ::getpid())
            ::unlink(lockFile_.c_str());
        lockFile_.clear();
    }
    ownStaleLock_.clear();
}

std::string SerialPortHold::busyReason(int openErrno)
{
    return openErrno == EBUSY ? "in use by another program" : std::string();
}

#endif

} // namespace travik::slcan
