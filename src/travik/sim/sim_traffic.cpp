#include "sim_traffic.h"

#include "bus_load_meter.h"

#include <algorithm>
#include <limits>

namespace travik {

namespace {

constexpr int64_t kMs = 1'000'000; // ns
// Time the responder needs to answer a frame.
constexpr int64_t kResponseDelayNs = 500'000;
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

struct NodeSpec {
    uint32_t standardId;
    uint32_t extendedId;
    int64_t periodNs;
    uint8_t length;
};

// A small machine: engine, wheel speeds, speed, temperatures, a status node and a heartbeat.
// The periods are those at kReferenceKbit; at other bit rates they scale with the bit time, so
// the nodes keep the bus lightly loaded at every rate (about 16 % with standard identifiers, 20 %
// with extended ones).
constexpr int kReferenceKbit = 125;
constexpr NodeSpec kNodes[] = {
    {0x0A0, 0x0CF00400, 10 * kMs, 8},
    {0x0C1, 0x0CFE6C00, 20 * kMs, 8},
    {0x181, 0x18FF00A5, 50 * kMs, 4},
    {0x281, 0x18FEF100, 100 * kMs, 8},
    {0x385, 0x1CEBFF21, 250 * kMs, 6},
    {0x701, 0x18FEEE00, 1000 * kMs, 1},
};

constexpr uint32_t kSyntheticStandardBase = 0x600;
constexpr uint32_t kSyntheticExtendedBase = 0x1C000000;

} // namespace

SimTraffic::SimTraffic(const SimOptions& options, int bitRateKbit, bool standard)
    : options_(options), bitRateKbit_(std::max(bitRateKbit, 1)), standard_(standard),
      random_(0x9E3779B97F4A7C15ull ^ options.seed)
{
    if (options_.periodicNodes) {
        for (const NodeSpec& node : kNodes)
            nodes_.push_back({standard ? node.standardId : node.extendedId,
                              node.periodNs * kReferenceKbit / bitRateKbit_, node.length});
    }
}

uint64_t SimTraffic::nextRandom()
{
    // splitmix64: the same sequence on every platform for a given seed.
    uint64_t z = (random_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

void SimTraffic::start(int64_t nowMicroseconds)
{
    const int64_t now = nowMicroseconds * 1000;
    for (Node& node : nodes_) {
        node.dueNs = now + int64_t(nextRandom() % uint64_t(node.periodNs));
        node.next = nodeFrame(node);
    }
    syntheticNext_ = syntheticFrame();
    responses_.clear();
    syntheticDueNs_ = now;
    busFreeNs_ = now;
}

int64_t SimTraffic::durationNs(const BusFrame& frame) const
{
    return int64_t(frameBits(frame)) * 1'000'000 / bitRateKbit_;
}

BusFrame SimTraffic::nodeFrame(Node& node)
{
    BusFrame frame;
    frame.id = node.id;
    frame.extended = !standard_;
    frame.length = node.length;
    const uint64_t noise = nextRandom();
    for (int i = 0; i < node.length; ++i)
        frame.data[i] = uint8_t(noise >> (8 * i));
    // A rolling counter first, so consecutive frames of a node always differ.
    frame.data[0] = uint8_t(node.counter);
    if (node.length > 1)
        frame.data[1] = uint8_t(node.counter >> 8);
    ++node.counter;
    return frame;
}

BusFrame SimTraffic::syntheticFrame()
{
    const uint64_t r = nextRandom();
    BusFrame frame;
    frame.extended = !standard_;
    frame.id = standard_ ? kSyntheticStandardBase + uint32_t(r & 0xFF)
                         : kSyntheticExtendedBase + uint32_t(r & 0xFFFF);
    frame.length = uint8_t((r >> 16) % 9);
    const uint64_t data = nextRandom();
    for (int i = 0; i < frame.length; ++i)
        frame.data[i] = uint8_t(data >> (8 * i));
    return frame;
}

BusFrame SimTraffic::responseTo(const BusFrame& request) const
{
    BusFrame response = request;
    response.remote = false;
    response.id = (request.id + 1) & (request.extended ? kMaxExtendedId : kMaxStandardId);
    for (int i = 0; i < response.length; ++i)
        response.data[i] = uint8_t(~request.data[i]);
    return response;
}

void SimTraffic::run(int64_t untilMicroseconds, const Emit& emit)
{
    const int64_t until = untilMicroseconds * 1000;
    for (;;) {
        Source source = Source::None;
        int64_t due = kNever;
        Node* node = nullptr;
        if (!responses_.empty() && responses_.front().dueNs < due) {
            source = Source::Response;
            due = responses_.front().dueNs;
        }
        for (Node& candidate : nodes_) {
            if (candidate.dueNs < due) {
                source = Source::Node;
                due = candidate.dueNs;
                node = &candidate;
            }
        }
        if (options_.loadPercent > 0 && syntheticDueNs_ < due) {
            source = Source::Synthetic;
            due = syntheticDueNs_;
        }
        if (source == Source::None || std::max(due, busFreeNs_) > until)
            return;

        const int64_t startNs = std::max(due, busFreeNs_);
        const BusFrame frame = source == Source::Response ? responses_.front().frame
            : source == Source::Node                      ? node->next
                                                          : syntheticNext_;
        const int64_t duration = durationNs(frame);
        const int64_t endNs = startNs + duration;
        // A frame still on the wire is produced by a later run.
        if (endNs > until)
            return;
        busFreeNs_ = endNs;
        if (source == Source::Response) {
            responses_.pop_front();
        } else if (source == Source::Node) {
            node->dueNs += node->periodNs;
            node->next = nodeFrame(*node);
        } else {
            syntheticDueNs_ = startNs + duration * 100 / options_.loadPercent;
            syntheticNext_ = syntheticFrame();
        }
        ++framesProduced_;
        if (!emit(frame, endNs / 1000))
            return;
    }
}

void SimTraffic::transmit(const BusFrame& frame, int64_t nowMicroseconds)
{
    const int64_t startNs = std::max(nowMicroseconds * 1000, busFreeNs_);
    busFreeNs_ = startNs + durationNs(frame);
    if (options_.responder)
        responses_.push_back({responseTo(frame), busFreeNs_ + kResponseDelayNs});
}

int64_t SimTraffic::transmitBacklogNs(int64_t nowMicroseconds) const
{
    return std::max<int64_t>(busFreeNs_ - nowMicroseconds * 1000, 0);
}

void SimTraffic::skipTo(int64_t microseconds)
{
    const int64_t target = microseconds * 1000;
    if (target <= busFreeNs_)
        return;
    for (Node& node : nodes_) {
        if (node.dueNs < target)
            node.dueNs += ((target - node.dueNs) / node.periodNs + 1) * node.periodNs;
    }
    while (!responses_.empty() && responses_.front().dueNs < target)
        responses_.pop_front();
    syntheticDueNs_ = std::max(syntheticDueNs_, target);
    busFreeNs_ = target;
}

} // namespace travik
