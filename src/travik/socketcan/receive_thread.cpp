#include "receive_thread.h"

#include "stopped_at_exit.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace travik::socketcan {

namespace {

using RunningThreads = StoppedAtExit<ReceiveThread, &ReceiveThread::stop>;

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
    RunningThreads::track(this, true);
    thread_ = std::thread([this, fd] { run(fd); });
    return true;
}

// The exit-time stop and a host thread may stop the same thread at once: one joins it, the other
// waits for that, and neither leaves before the exit-time stop is done with it.
void ReceiveThread::stop()
{
    {
        std::lock_guard lock(stopMutex_);
        if (thread_.joinable()) {
            stopping_ = true;
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
            thread_.join();
        }
        if (wakeFd_ >= 0) {
            close(wakeFd_);
            wakeFd_ = -1;
        }
    }
    RunningThreads::track(this, false);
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
