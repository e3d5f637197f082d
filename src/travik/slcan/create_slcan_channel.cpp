#include "create_slcan_channel.h"

#include "slcan_channel.h"

namespace travik {

std::unique_ptr<Channel> createSlcanChannel(const std::string& port, int baud, ClockPtr clock)
{
    if (port.empty() || baud <= 0)
        return nullptr;
    return std::make_unique<slcan::SlcanChannel>(port, baud, std::move(clock));
}

} // namespace travik
