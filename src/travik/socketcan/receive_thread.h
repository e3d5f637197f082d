// A thread of the library's own that waits for a file descriptor to become readable and hands it
// to a callback, which it also calls every tick while nothing arrives. Stopped by stop(), by the
// destructor, and at process exit for a host that never closes the library.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace travik::socketcan {

class ReceiveThread {
public:
    // Called on the thread whenever `fd` is readable and after each quiet tick; false ends the
    // thread (the descriptor failed).
    using Readable = std::function<bool()>;
    static constexpr int kTickMilliseconds = 100;

    ReceiveThread() = default;
    ~ReceiveThread();
    ReceiveThread(const ReceiveThread&) = delete;
    ReceiveThread& operator=(const ReceiveThread&) = delete;

    // False with `error` when the thread's wake-up descriptor cannot be made.
    bool start(int fd, Readable readable, std::string& error);
    // Wakes the thread and waits for it to end. Idempotent; not from the thread itself.
    void stop();

private:
    void run(int fd);

    Readable readable_;
    std::atomic<bool> stopping_{false};
    std::mutex stopMutex_; // guards the two below in stop()
    std::thread thread_;
    int wakeFd_ = -1;
};

} // namespace travik::socketcan
