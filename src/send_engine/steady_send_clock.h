#pragma once

#include "send_clock.h"

#include <condition_variable>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#endif

namespace travik::send {

// The real clock. Linux: CLOCK_MONOTONIC; a wait for commands until shortly before each deadline,
// then clock_nanosleep(TIMER_ABSTIME) to the deadline itself. Windows: the steady clock and a
// high-resolution waitable timer (plain Sleep and condition variables wake on a 15.6 ms grain),
// waited on together with an event that wake() sets.
class SteadySendClock final : public SendClock {
public:
    SteadySendClock();
    ~SteadySendClock() override;
    SteadySendClock(const SteadySendClock&) = delete;
    SteadySendClock& operator=(const SteadySendClock&) = delete;

    int64_t now() const override;
    void sleepUntil(int64_t deadlineNs) override;
    void wake() override;
    // Linux: the thread's timer slack down to 1 ns (the default 50 µs would be added to every
    // wake-up).
    void enterSendingThread() override;
    // Urgent: Linux real-time scheduling (SCHED_FIFO) where the system grants it (CAP_SYS_NICE or
    // an RLIMIT_RTPRIO such as audio groups get), else the thread stays as it is; Windows
    // time-critical thread priority. Not urgent: the ordinary scheduling.
    void setUrgent(bool urgent) override;

private:
    bool urgent_ = false;
#ifdef _WIN32
    HANDLE timer_ = nullptr;
    HANDLE wakeEvent_ = nullptr;
    bool lowResolution_ = false;
#else
    bool realTimeRefused_ = false;
    std::mutex mutex_;
    std::condition_variable woken_;
    bool wakeRequested_ = false;
#endif
};

} // namespace travik::send
