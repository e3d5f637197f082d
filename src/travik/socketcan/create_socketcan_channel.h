#pragma once

#include "channel.h"

#include <memory>
#include <string>

namespace travik {

// The SocketCAN interface `interfaceName` (already checked by the port map). Not yet opened.
std::unique_ptr<Channel> createSocketCanChannel(const std::string& interfaceName, ClockPtr clock);

} // namespace travik
