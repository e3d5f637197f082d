#include "create_slcan_channel.h"

#include "slcan_channel.h"

namespace travik {

std::unique_ptr<Channel> createSlcanChannel(const std::string& port, int baud, int answerWaitMs, ClockPtr clock)
{
    if (port.empty() || baud <= 0 || answerWaitMs < 0)
        return nullptr;
    slcan::SlcanTiming timing;
    if (answerWaitMs > 0) {
        timing.open = std::chrono::milliseconds(answerWaitMs);
        timing.replies = std::chrono::milliseconds(answerWaitMs);
    }
    return std::make_unique<slcan::SlcanChannel>(port, baud, std::move(clock), Channel::kDefaultQueueCapacity,
                                                 timing);
}

} // namespace travik
