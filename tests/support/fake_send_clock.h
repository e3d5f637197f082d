// A send clock that moves only when the test says, and tells when the sending thread has done all
// that is due and sleeps again: tests of the send engine step through time without sleeping.
#pragma once

#include "send_clock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace travik::test {

class FakeSendClock final : public send::SendClock {
public:
    explicit FakeSendClock(int64_t startNs = 1'000'000'000) : now_(startNs) {}

    int64_t now() const override
    {
        std::lock_guard lock(mutex_);
        return now_;
    }

    void sleepUntil(int64_t deadlineNs) override
    {
        std::unique_lock lock(mutex_);
        sleeping_ = true;
        deadline_ = deadlineNs;
        changed_.notify_all();
        changed_.wait(lock, [&] { return wakeRequested_ || now_ >= deadline_; });
        wakeRequested_ = false;
        sleeping_ = false;
        changed_.notify_all();
    }

    void wake() override
    {
        std::lock_guard lock(mutex_);
        wakeRequested_ = true;
        changed_.notify_all();
    }

    // Moves the clock on and waits until the thread has sent what fell due.
    bool advanceNs(int64_t deltaNs)
    {
        {
            std::lock_guard lock(mutex_);
            now_ += deltaNs;
            changed_.notify_all();
        }
        return settle();
    }
    bool advanceMs(int64_t deltaMs) { return advanceNs(deltaMs * 1'000'000); }

    // Waits (bounded) until the sending thread sleeps with nothing due and no wake-up pending.
    bool settle()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10),
                                 [&] { return sleeping_ && !wakeRequested_ && deadline_ > now_; });
    }

    // The deadline the thread sleeps to (kNever: none).
    int64_t deadline() const
    {
        std::lock_guard lock(mutex_);
        return deadline_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int64_t now_;
    int64_t deadline_ = kNever;
    bool sleeping_ = false;
    bool wakeRequested_ = false;
};

} // namespace travik::test
