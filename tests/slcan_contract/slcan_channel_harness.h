#pragma once

#include "channel_harness.h"
#include "slcan_device_emulator.h"

namespace travik::test {

// The SLCAN channel on an emulated adapter: the emulator is the rest of the bus.
class SlcanChannelHarness final : public ChannelHarness {
public:
    explicit SlcanChannelHarness(SlcanPersonality personality);

    std::unique_ptr<Channel> createChannel(ClockPtr clock, std::size_t queueCapacity) override;
    void busSends(Channel& channel, const std::vector<BusFrame>& frames) override;

private:
    SlcanDeviceEmulator m_device;
};

// The frame line a device sends for a frame, written here independently of the library's codec.
std::string frameLine(const BusFrame& frame);

} // namespace travik::test
