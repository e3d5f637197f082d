#pragma once

#include "channel_harness.h"

#include <string>

namespace travik::test {

// The SocketCAN channel on a virtual interface (vcan); a second CAN_RAW socket on the same
// interface is the rest of the bus.
class SocketCanChannelHarness final : public ChannelHarness {
public:
    explicit SocketCanChannelHarness(std::string interfaceName);
    ~SocketCanChannelHarness() override;

    std::unique_ptr<Channel> createChannel(ClockPtr clock, std::size_t queueCapacity) override;
    void busSends(Channel& channel, const std::vector<BusFrame>& frames) override;

private:
    std::string interfaceName_;
    int peer_ = -1;
};

} // namespace travik::test
