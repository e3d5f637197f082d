// Pairs the adapter's replies with the commands waiting for them. Pure bookkeeping: no I/O, no
// clock of its own, no lock (the channel holds its lock around every call).
#pragma once

#include "slcan_codec.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace travik::slcan {

// What a line written to the adapter waits for.
enum class Awaiting : uint8_t {
    Command,  // a CR, or a BELL when refused
    Transmit, // z/Z (or a CR on adapters that acknowledge frames so), or a BELL when refused
    Status,   // Fxx, or a BELL from an adapter without F
};

class ReplyMatcher {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    struct Pending {
        uint64_t ticket = 0;
        Awaiting what = Awaiting::Command;
        TimePoint sentAt;
    };
    // One waiting entry settled: `reply` is what answered it, or empty when its reply was lost.
    struct Outcome {
        Pending pending;
        std::optional<LineKind> reply;
    };

    // Registers a line just written; its ticket numbers it (1, 2, 3 ... in writing order).
    uint64_t expect(Awaiting what, TimePoint sentAt);

    // Settles the entries one reply line accounts for, oldest first; empty when it answers nothing
    // waiting (an unsolicited Fxx, a late reply to a forgotten entry, a line that is no reply).
    //
    // The adapter answers in the order it was asked, but may drop a reply. A reply therefore goes
    // to the oldest entry that can take it, and the older entries it passes over are settled as
    // lost. Which entries can take which reply:
    // - z/Z only a frame, Fxx only an F;
    // - a CR a command, or a frame unless this adapter has acknowledged a frame with z/Z;
    // - a BELL a command or a frame, or an F unless this adapter has answered an F with Fxx
    //   (F is only asked while the CAN channel is open, where such an adapter never refuses it).
    // So a CR or BELL meant for a command is not swallowed by a frame or an F whose own reply
    // was lost.
    std::vector<Outcome> take(LineKind reply);

    // Settles as lost the oldest entries written more than `lifetime` before `now`, stopping at the
    // first one that is younger or whose ticket is `keepFrom` or later.
    std::vector<Outcome> expire(TimePoint now, std::chrono::steady_clock::duration lifetime,
                                uint64_t keepFrom);

    // Drops the entries with tickets first..last without settling them.
    void forget(uint64_t first, uint64_t last);

    bool isAwaiting(Awaiting what) const;
    std::size_t size() const { return m_pending.size(); }
    uint64_t lastTicket() const { return m_lastTicket; }
    // A new connection: nothing waits, and nothing is known about the adapter's manners.
    void clear();

private:
    bool canTake(const Pending& pending, LineKind reply) const;

    std::deque<Pending> m_pending;
    uint64_t m_lastTicket = 0;
    bool m_framesAckedWithLetter = false;
    bool m_statusAnsweredWithFlags = false;
};

} // namespace travik::slcan
