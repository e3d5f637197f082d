#pragma once

#include "channel_harness.h"

namespace travik::test {

// The simulated adapter with its own nodes and responder switched off: the bus carries only
// what the contract suite puts on it.
class SimChannelHarness final : public ChannelHarness {
public:
    std::unique_ptr<Channel> createChannel(ClockPtr clock, std::size_t queueCapacity) override;
    void busSends(Channel& channel, const std::vector<BusFrame>& frames) override;
};

} // namespace travik::test
