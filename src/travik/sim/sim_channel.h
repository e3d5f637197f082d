#pragma once

#include "channel.h"
#include "sim_options.h"
#include "sim_traffic.h"

#include <functional>
#include <memory>

namespace travik {

// The simulated adapter: a bus with a few periodic nodes, optional synthetic load and a node
// answering every frame sent. No thread: the frames due since the last call are produced when
// the library is asked, from the injected clock, so a run is reproducible for a given seed.
//
// Like an adapter, it holds a few sent frames while the bus is busy: a frame sent while
// kTransmitBufferFrames wait already is refused and lights TP until the next status read.
class SimChannel final : public Channel {
public:
    static constexpr int kTransmitBufferFrames = 16;

    // Told of every frame the adapter takes from the host, with the clock time it took it.
    using SendObserver = std::function<void(const BusFrame& frame, int64_t clockMicroseconds)>;

    explicit SimChannel(const SimOptions& options, ClockPtr clock,
                        std::size_t queueCapacity = kDefaultQueueCapacity);
    ~SimChannel() override;

    // Another node on the bus sends this frame now (for tests).
    void injectFromBus(const BusFrame& frame);

    // Frames the simulated nodes have put on the bus since open (not counting our own sends).
    uint64_t framesOnBus() const { return traffic_ ? traffic_->framesProduced() : 0; }
    const SimOptions& options() const { return options_; }
    // For benchmarks: the observer runs in the sending thread, inside the send.
    void setSendObserver(SendObserver observer);

protected:
    bool openTransport(int bitRateKbit, bool standard) override;
    void closeTransport() override;
    bool startTransport() override;
    bool stopTransport() override;
    bool sendTransport(const BusFrame& frame) override;
    bool setBitRateTransport(int bitRateKbit, bool standard) override;
    bool resetTransport() override;
    void poll() override;

private:
    SimOptions options_;
    std::unique_ptr<SimTraffic> traffic_;
    bool running_ = false;
    SendObserver sendObserver_;
};

} // namespace travik
