#pragma once

#include <atomic>
#include <cstdint>

namespace travik::send {

// The live figures of one periodic job or stream, for one run: the sending thread writes them, any
// thread reads them at any time without waiting. Each start of a job takes a fresh set, so a run
// that is just ending never writes into the next one's figures.
struct SendCounters {
    // Frames handed to the adapter, the refused ones included.
    std::atomic<uint64_t> sent{0};
    // Sends the adapter showed as refused (TP lit, or no adapter at all).
    std::atomic<uint64_t> refused{0};
    // Sends made a whole period or more (a stream frame: more than its allowance) after their deadline.
    std::atomic<uint64_t> late{0};
    // Deadlines passed over because a send was late (the schedule moved on instead of catching up),
    // or due but not yet sent when the job was stopped: sent + missed is the number of deadlines.
    std::atomic<uint64_t> missed{0};
    // The job sent its count and ended by itself.
    std::atomic<bool> finished{false};
};

} // namespace travik::send
