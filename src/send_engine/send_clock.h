#pragma once

#include <cstdint>
#include <limits>

namespace travik::send {

// Time for the send engine: a steady clock in nanoseconds and a sleep to an absolute deadline on
// it. Absolute deadlines are what keep periods from drifting: a late wake-up never moves the next
// deadline. Tests substitute a clock that moves only when told.
class SendClock {
public:
    static constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

    virtual ~SendClock() = default;

    // Nanoseconds since a fixed origin; never decreases. Safe from any thread.
    virtual int64_t now() const = 0;
    // Returns once the clock has reached deadlineNs (kNever: no deadline), or earlier when wake()
    // was called since the last return. Called by the sending thread only.
    virtual void sleepUntil(int64_t deadlineNs) = 0;
    // Cuts the current or the next sleepUntil short. Safe from any thread.
    virtual void wake() = 0;
    // Called once on the sending thread before it sleeps for the first time.
    virtual void enterSendingThread() {}
    // Called on the sending thread: whether its deadlines should come before other work on the
    // machine (false while it sends back to back, a loop that must not starve the machine).
    virtual void setUrgent(bool) {}
};

} // namespace travik::send
