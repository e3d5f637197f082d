#pragma once

#include "channel.h"

#include <memory>
#include <string>

namespace travik {

// An SLCAN adapter on the serial port `port` (a device path such as /dev/ttyACM0, or COM7),
// talking at `baud` Bd, waiting up to `answerWaitMs` for its answers (0: the usual quarter
// second). Not yet opened.
std::unique_ptr<Channel> createSlcanChannel(const std::string& port, int baud, int answerWaitMs, ClockPtr clock);

} // namespace travik
