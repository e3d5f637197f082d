#pragma once

#include "channel.h"
#include "port_map.h"

#include <memory>
#include <string>

namespace travik {

// The channel a port value stands for, not yet opened; nullptr with `reason` when there is none.
std::unique_ptr<Channel> createChannel(const PortSpec& portSpec, ClockPtr clock, std::string& reason);

} // namespace travik
