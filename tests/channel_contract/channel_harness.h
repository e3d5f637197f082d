#pragma once

#include "bus_frame.h"
#include "channel.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace travik::test {

// What the channel contract suite needs from one kind of channel: build it, and be the rest of
// the bus. The suite owns the clock (a ManualClock) and never sleeps.
class ChannelHarness {
public:
    virtual ~ChannelHarness() = default;

    // The channel under test, not yet opened, on the given clock and with a receive queue of
    // `queueCapacity` frames.
    virtual std::unique_ptr<Channel> createChannel(ClockPtr clock, std::size_t queueCapacity) = 0;

    // Another node puts these frames on the bus, in order, now. Returns once the channel has had
    // them: for a started channel when framesSeen() has grown by their number; for a stopped one
    // after whatever short settle time the transport needs.
    virtual void busSends(Channel& channel, const std::vector<BusFrame>& frames) = 0;
};

} // namespace travik::test
