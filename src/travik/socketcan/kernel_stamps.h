// Where the kernel's receive stamps fall on the channel's clock, and which frames came before the
// channel started. The kernel stamps a frame with the system's wall clock (CLOCK_REALTIME), which
// steps when NTP or a user sets the time; compared with a start mark of that clock, every frame
// after a step back would count as older than the start and vanish. So the start mark is taken on
// the channel's own clock, which never steps, and a stamp is carried over to it by the frame's age:
// the difference of two wall-clock readings moments apart, untouched by a step unless one falls
// between them.
#pragma once

#include "clock.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>

namespace travik::socketcan {

class KernelStamps {
public:
    // Longer than any frame waits in a socket: an age beyond it, or below zero, means the wall
    // clock stepped between the stamp and its reading, and the frame counts as received now.
    static constexpr int64_t kLongestAgeMicroseconds = 10'000'000;

    explicit KernelStamps(ClockPtr clock) : clock_(std::move(clock)) {}

    // The channel starts now: frames stamped before are not taken. Any thread.
    void markStart() { startedAt_ = clock_->nowMicroseconds(); }
    // The channel clock's reading for a frame the kernel stamped at `stampNanoseconds` (0: it gave
    // none) and the receive thread read when the wall clock showed `wallNowNanoseconds`; nothing
    // when the frame came before the start.
    std::optional<int64_t> receivedAt(int64_t stampNanoseconds, int64_t wallNowNanoseconds) const;

private:
    const ClockPtr clock_;
    std::atomic<int64_t> startedAt_{std::numeric_limits<int64_t>::min()};
};

} // namespace travik::socketcan
