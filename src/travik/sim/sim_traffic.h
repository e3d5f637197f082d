#pragma once

#include "bus_frame.h"
#include "sim_options.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace travik {

// The simulated bus: periodic nodes, synthetic load and the responder, arbitrated onto one bus
// timeline at the bit rate. Pure and clock-free: the caller says up to which time to run.
class SimTraffic {
public:
    // Called for each frame with the clock time (µs) its transmission ended; false stops the run.
    using Emit = std::function<bool(const BusFrame&, int64_t endMicroseconds)>;

    SimTraffic(const SimOptions& options, int bitRateKbit, bool standard);

    void start(int64_t nowMicroseconds);
    // Emits, in bus order, every frame whose transmission ends at or before `until`.
    void run(int64_t untilMicroseconds, const Emit& emit);
    // Our own frame takes the bus at `now` (after whatever is on it); the responder answers it.
    void transmit(const BusFrame& frame, int64_t nowMicroseconds);
    // Our frames waiting for the bus at `now`, as bus time, in nanoseconds.
    int64_t transmitBacklogNs(int64_t nowMicroseconds) const;
    int64_t frameDurationNs(const BusFrame& frame) const { return durationNs(frame); }
    // Jumps ahead without producing the frames in between (they could not be received anyway).
    void skipTo(int64_t microseconds);

    uint64_t framesProduced() const { return framesProduced_; }
    void addProduced(uint64_t frames) { framesProduced_ += frames; }

private:
    struct Node {
        uint32_t id;
        int64_t periodNs;
        uint8_t length;
        int64_t dueNs = 0;
        uint32_t counter = 0;
        BusFrame next{};
    };
    struct Pending {
        BusFrame frame;
        int64_t dueNs;
    };
    enum class Source { None, Node, Synthetic, Response };

    uint64_t nextRandom();
    int64_t durationNs(const BusFrame& frame) const;
    BusFrame nodeFrame(Node& node);
    BusFrame syntheticFrame();
    BusFrame responseTo(const BusFrame& request) const;

    SimOptions options_;
    int bitRateKbit_;
    bool standard_;
    uint64_t random_;
    std::vector<Node> nodes_;
    std::deque<Pending> responses_;
    int64_t syntheticDueNs_ = 0;
    BusFrame syntheticNext_{};
    int64_t busFreeNs_ = 0;
    uint64_t framesProduced_ = 0;
};

} // namespace travik
