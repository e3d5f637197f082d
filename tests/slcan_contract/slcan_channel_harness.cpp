#include "slcan_channel_harness.h"

#include "slcan_channel.h"
#include "slcan_test_support.h"

#include <QDebug>

#include <cstdio>

namespace travik::test {

std::string frameLine(const BusFrame& frame)
{
    char text[40];
    int n = frame.extended ? std::snprintf(text, sizeof text, "%c%08X%u", frame.remote ? 'R' : 'T', frame.id,
                                           unsigned(frame.length))
                           : std::snprintf(text, sizeof text, "%c%03X%u", frame.remote ? 'r' : 't', frame.id,
                                           unsigned(frame.length));
    for (uint8_t i = 0; !frame.remote && i < frame.length && i < 8; ++i)
        n += std::snprintf(text + n, sizeof text - std::size_t(n), "%02X", unsigned(frame.data[i]));
    return std::string(text, std::size_t(n));
}

SlcanChannelHarness::SlcanChannelHarness(SlcanPersonality personality) : m_device(std::move(personality)) {}

std::unique_ptr<Channel> SlcanChannelHarness::createChannel(ClockPtr clock, std::size_t queueCapacity)
{
    if (!m_device.error().empty()) {
        qWarning("no emulated adapter: %s", m_device.error().c_str());
        return nullptr;
    }
    return std::make_unique<slcan::SlcanChannel>(m_device.portPath(), 115200, std::move(clock), queueCapacity,
                                                 patientTiming());
}

void SlcanChannelHarness::busSends(Channel& channel, const std::vector<BusFrame>& frames)
{
    // An adapter that does not acknowledge may still be working through the last O or C.
    const bool started = channel.isStarted();
    if (!waitUntil([&] { return m_device.isChannelOpen() == started; }))
        qWarning("the emulated adapter's channel did not follow the library's");
    if (!started)
        return; // a closed CAN channel puts nothing on the line
    const uint64_t expected = channel.framesSeen() + frames.size();
    for (const BusFrame& frame : frames)
        m_device.busSends(frameLine(frame));
    if (!waitUntil([&] { return channel.framesSeen() >= expected; }, 10000))
        qWarning("the channel saw %llu of the frames",
                 static_cast<unsigned long long>(channel.framesSeen() + frames.size() - expected));
}

} // namespace travik::test
