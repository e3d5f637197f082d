/*
 * Lets the contract suite drive a SimChannel, injecting its frames directly as bus traffic.
 */
#include "sim_channel_harness.h"

#include "sim_channel.h"

namespace travik::test {

std::unique_ptr<Channel> SimChannelHarness::createChannel(ClockPtr clock, std::size_t queueCapacity)
{
    SimOptions quiet;
    quiet.periodicNodes = false;
    quiet.responder = false;
    return std::make_unique<SimChannel>(quiet, std::move(clock), queueCapacity);
}

void SimChannelHarness::busSends(Channel& channel, const std::vector<BusFrame>& frames)
{
    // The cast is unchecked: the channel must be a SimChannel, such as createChannel() returns.
    auto& sim = static_cast<SimChannel&>(channel);
    for (const BusFrame& frame : frames)
        sim.injectFromBus(frame);
}

} // namespace travik::test
