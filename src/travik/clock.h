#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

namespace travik {

// Monotonic time for channels. Injected so tests drive time by hand and never sleep.
class Clock {
public:
    virtual ~Clock() = default;
    // Microseconds since an arbitrary fixed origin; never decreases. Safe from any thread.
    virtual int64_t nowMicroseconds() const = 0;
    // The reading `ageMicroseconds` of real time ago: where an instant the system stamped (a
    // kernel receive time) falls on this clock.
    virtual int64_t microsecondsAgo(int64_t ageMicroseconds) const
    {
        return nowMicroseconds() - (ageMicroseconds > 0 ? ageMicroseconds : 0);
    }
};

using ClockPtr = std::shared_ptr<const Clock>;

class SteadyClock final : public Clock {
public:
    int64_t nowMicroseconds() const override
    {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

// A clock that moves only when told to.
class ManualClock final : public Clock {
public:
    explicit ManualClock(int64_t startMicroseconds = 1'000'000) : now_(startMicroseconds) {}

    int64_t nowMicroseconds() const override { return now_.load(); }
    // Real time does not move this clock: whatever happened up to now happened now.
    int64_t microsecondsAgo(int64_t) const override { return now_.load(); }
    void advanceMicroseconds(int64_t delta) { now_.fetch_add(delta > 0 ? delta : 0); }
    void advanceMilliseconds(int64_t delta) { advanceMicroseconds(delta * 1000); }

private:
    std::atomic<int64_t> now_;
};

} // namespace travik
