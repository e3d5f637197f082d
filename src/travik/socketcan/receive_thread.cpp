#include "receive_thread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>

namespace travik::socketcan {

namespace {

// Threads that run. A host may end without closing the library (the console never does), and a
// std::thread still running when the process ends aborts it: the threads are stopped at exit.
// The list is created when the first thread starts, after the host's objects that own channels,
// so it is destroyed first.
struct RunningThreads {
    std::mutex mutex;
    std::set<ReceiveThread*> threads;

    ~RunningThreads();
};

std::atomic<bool> g_exiting{false};

RunningThreads& runningThreads()
{
    static RunningThreads instance;
    return instance;
}

RunningThreads::~RunningThreads()
{
    g_exiting = true;
    std::lock_guard lock(mutex);
    for (ReceiveThread* thread : threads)
        thread->stop();
    threads.clear();
}

void track(ReceiveThread* thread, bool running)
{
    if (g_exiting)
        return;
    RunningThreads& all = runningThreads();
    std::lock_guard lock(all.mutex);
    if (running)
        all.threads.insert(thread);
    else
        all.threads.erase(thread);
}

} // namespace

ReceiveThread::~ReceiveThread()
{
    stop();
}

bool ReceiveThread::start(int fd, Readable readable, std::string& error)
{
    stop();
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        error = std::string("cannot create the receive thread's wake-up descriptor: ") + std::strerror(errno);
        return false;
    }
    readable_ = std::move(readable);
    stopping_ = false;
    track(this, true);
    thread_ = std::thread([this, fd] { run(fd); });
    return true;
}

void ReceiveThread::stop()
{
    if (thread_.joinable()) {
        stopping_ = true;
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
        thread_.join();
    }
    if (wakeFd_ >= 0) {
        close(wakeFd_);
        wakeFd_ = -1;
        track(this, false);
    }
}

void ReceiveThread::run(int fd)
{
    pollfd watched[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    while (!stopping_.load()) {
        const int ready = poll(watched, 2, kTickMilliseconds);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (stopping_.load() || (watched[1].revents & POLLIN))
            return;
        if (watched[0].revents & POLLNVAL)
            return;
        if (!readable_())
            return;
    }
}

} // namespace travik::socketcan
