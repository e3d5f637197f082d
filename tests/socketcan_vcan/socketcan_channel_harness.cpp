#include "socketcan_channel_harness.h"

#include "socketcan_channel.h"

#include <QDebug>

#include <linux/can.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace travik::test {

namespace {

// The peer writes blocking: the interface's queue takes what the channel's thread then reads.
can_frame toRaw(const BusFrame& frame)
{
    can_frame raw{};
    raw.can_id = frame.extended ? frame.id | CAN_EFF_FLAG : frame.id;
    if (frame.remote)
        raw.can_id |= CAN_RTR_FLAG;
    raw.len = frame.length;
    std::memcpy(raw.data, frame.data.data(), 8);
    return raw;
}

template <typename Done>
bool waitUntil(Done done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

SocketCanChannelHarness::SocketCanChannelHarness(std::string interfaceName)
    : interfaceName_(std::move(interfaceName))
{
    peer_ = socket(PF_CAN, SOCK_RAW | SOCK_CLOEXEC, CAN_RAW);
    sockaddr_can address{};
    address.can_family = AF_CAN;
    address.can_ifindex = int(if_nametoindex(interfaceName_.c_str()));
    if (peer_ < 0 || address.can_ifindex == 0
        || bind(peer_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        qWarning("no peer socket on %s: %s", interfaceName_.c_str(), std::strerror(errno));
}

SocketCanChannelHarness::~SocketCanChannelHarness()
{
    if (peer_ >= 0)
        close(peer_);
}

std::unique_ptr<Channel> SocketCanChannelHarness::createChannel(ClockPtr clock, std::size_t queueCapacity)
{
    return std::make_unique<socketcan::SocketCanChannel>(interfaceName_, std::move(clock), queueCapacity);
}

void SocketCanChannelHarness::busSends(Channel& channel, const std::vector<BusFrame>& frames)
{
    const bool started = channel.isStarted();
    const uint64_t expected = channel.framesSeen() + frames.size();
    for (const BusFrame& frame : frames) {
        const can_frame raw = toRaw(frame);
        if (write(peer_, &raw, sizeof raw) != ssize_t(sizeof raw))
            qWarning("the peer could not send on %s: %s", interfaceName_.c_str(), std::strerror(errno));
    }
    if (!started) {
        // Give the channel's thread the time to take (and drop) them.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return;
    }
    if (!waitUntil([&] { return channel.framesSeen() >= expected; }, std::chrono::seconds(10)))
        qWarning("the channel saw %llu of %zu frames",
                 static_cast<unsigned long long>(channel.framesSeen() + frames.size() - expected), frames.size());
}

} // namespace travik::test
