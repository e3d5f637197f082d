#include "steady_send_clock.h"

#include <chrono>

#ifdef _WIN32
#include <mmsystem.h>
#else
#include <cerrno>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#endif

namespace travik::send {

#ifdef _WIN32

namespace {

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

} // namespace

SteadySendClock::SteadySendClock()
{
    timer_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (!timer_) {
        // Before Windows 10 1803 there is no high-resolution timer: ask for the 1 ms system grain
        // and take an ordinary one.
        timeBeginPeriod(1);
        timer_ = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
        lowResolution_ = true;
    }
    wakeEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

SteadySendClock::~SteadySendClock()
{
    if (timer_)
        CloseHandle(timer_);
    if (wakeEvent_)
        CloseHandle(wakeEvent_);
    if (lowResolution_)
        timeEndPeriod(1);
}

int64_t SteadySendClock::now() const
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SteadySendClock::sleepUntil(int64_t deadlineNs)
{
    if (deadlineNs == kNever || !timer_) {
        const int64_t remainingMs = deadlineNs == kNever ? -1 : (deadlineNs - now()) / 1'000'000;
        WaitForSingleObject(wakeEvent_, remainingMs < 0 ? INFINITE : DWORD(remainingMs));
        return;
    }
    for (;;) {
        const int64_t remaining = deadlineNs - now();
        if (remaining <= 0)
            return;
        // Relative due time in 100 ns units: the steady clock, not the wall clock, sets the deadline.
        LARGE_INTEGER due;
        due.QuadPart = -((remaining + 99) / 100);
        if (!SetWaitableTimerEx(timer_, &due, 0, nullptr, nullptr, nullptr, 0))
            return;
        const HANDLE handles[2] = {wakeEvent_, timer_};
        if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) != WAIT_OBJECT_0 + 1)
            return; // woken, or the wait failed
    }
}

void SteadySendClock::wake()
{
    SetEvent(wakeEvent_);
}

void SteadySendClock::enterSendingThread()
{
}

void SteadySendClock::setUrgent(bool urgent)
{
    if (urgent == urgent_)
        return;
    urgent_ = urgent;
    SetThreadPriority(GetCurrentThread(), urgent ? THREAD_PRIORITY_TIME_CRITICAL : THREAD_PRIORITY_NORMAL);
}

#else

namespace {

// Commands are taken until this long before a deadline; the rest is one absolute sleep that
// nothing cuts short, so the wake-up comes as close to the deadline as the kernel's timers allow.
// A command that comes in that last stretch is taken right after the send.
constexpr int64_t kApproachNs = 2'000'000;
constexpr int kRealTimePriority = 10;
constexpr int64_t kNsPerSecond = 1'000'000'000;

} // namespace

SteadySendClock::SteadySendClock() = default;
SteadySendClock::~SteadySendClock() = default;

int64_t SteadySendClock::now() const
{
    // The clock clock_nanosleep sleeps on; std::chrono::steady_clock reads the same one.
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return int64_t(time.tv_sec) * kNsPerSecond + time.tv_nsec;
}

void SteadySendClock::sleepUntil(int64_t deadlineNs)
{
    {
        std::unique_lock lock(mutex_);
        const int64_t approach = deadlineNs == kNever ? kNever : deadlineNs - kApproachNs;
        for (;;) {
            if (wakeRequested_) {
                wakeRequested_ = false;
                return;
            }
            if (approach == kNever) {
                woken_.wait(lock);
                continue;
            }
            if (now() >= approach)
                break;
            woken_.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(approach)));
        }
    }
    timespec deadline{};
    deadline.tv_sec = time_t(deadlineNs / kNsPerSecond);
    deadline.tv_nsec = long(deadlineNs % kNsPerSecond);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

void SteadySendClock::wake()
{
    {
        std::lock_guard lock(mutex_);
        wakeRequested_ = true;
    }
    woken_.notify_one();
}

void SteadySendClock::enterSendingThread()
{
#ifdef __linux__
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
}

void SteadySendClock::setUrgent(bool urgent)
{
    if (urgent == urgent_ || (urgent && realTimeRefused_))
        return;
    sched_param param{};
    int policy = SCHED_OTHER;
    if (urgent) {
        // Low among real-time priorities: ahead of every ordinary thread, behind the system's own.
        policy = SCHED_FIFO;
        param.sched_priority = kRealTimePriority;
        rlimit limit{};
        if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur > 0
            && limit.rlim_cur < rlim_t(kRealTimePriority))
            param.sched_priority = int(limit.rlim_cur);
    }
    if (pthread_setschedparam(pthread_self(), policy, &param) != 0) {
        realTimeRefused_ = urgent;
        return;
    }
    urgent_ = urgent;
}

#endif

} // namespace travik::send
