#include "create_socketcan_channel.h"

#include "socketcan_channel.h"

namespace travik {

std::unique_ptr<Channel> createSocketCanChannel(const std::string& interfaceName, ClockPtr clock)
{
    return std::make_unique<socketcan::SocketCanChannel>(interfaceName, std::move(clock));
}

} // namespace travik
