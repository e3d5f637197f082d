#include "sim_channel.h"

namespace travik {

SimChannel::SimChannel(const SimOptions& options, ClockPtr clock, std::size_t queueCapacity)
    : Channel(std::move(clock), queueCapacity), options_(options)
{
}

SimChannel::~SimChannel()
{
    close();
}

void SimChannel::injectFromBus(const BusFrame& frame)
{
    poll();
    deliver(frame);
}

bool SimChannel::openTransport(int bitRateKbit, bool standard)
{
    traffic_ = std::make_unique<SimTraffic>(options_, bitRateKbit, standard);
    running_ = false;
    return true;
}

void SimChannel::closeTransport()
{
    running_ = false;
}

bool SimChannel::startTransport()
{
    traffic_->start(nowMicroseconds());
    running_ = true;
    return true;
}

bool SimChannel::stopTransport()
{
    running_ = false;
    return true;
}

void SimChannel::setSendObserver(SendObserver observer)
{
    sendObserver_ = std::move(observer);
}

bool SimChannel::sendTransport(const BusFrame& frame)
{
    const int64_t now = nowMicroseconds();
    if (traffic_->transmitBacklogNs(now) >= kTransmitBufferFrames * traffic_->frameDurationNs(frame)) {
        latchTransportFlags(kTransmitPending);
        return false;
    }
    traffic_->transmit(frame, now);
    if (sendObserver_)
        sendObserver_(frame, now);
    return true;
}

bool SimChannel::setBitRateTransport(int bitRateKbit, bool standard)
{
    poll();
    const uint64_t produced = traffic_->framesProduced();
    traffic_ = std::make_unique<SimTraffic>(options_, bitRateKbit, standard);
    traffic_->addProduced(produced);
    if (running_)
        traffic_->start(nowMicroseconds());
    return true;
}

bool SimChannel::resetTransport()
{
    running_ = false;
    return true;
}

void SimChannel::poll()
{
    if (!running_ || !traffic_)
        return;
    const int64_t now = nowMicroseconds();
    // With the queue full and more than a second still to produce, the frames in between can
    // only be refused: skip them (the overrun is already visible) and keep the last second for
    // the bus load.
    bool skip = false;
    const auto emit = [&](const BusFrame& frame, int64_t endMicroseconds) {
        if (deliverAt(frame, endMicroseconds) == Delivery::Refused
            && now - endMicroseconds > BusLoadMeter::kWindowMicroseconds) {
            skip = true;
            return false;
        }
        return true;
    };
    traffic_->run(now, emit);
    if (skip) {
        noteLostFrames();
        traffic_->skipTo(now - BusLoadMeter::kWindowMicroseconds);
        traffic_->run(now, emit);
    }
}

} // namespace travik
