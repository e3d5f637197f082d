#include "kernel_stamps.h"

namespace travik::socketcan {

std::optional<int64_t> KernelStamps::receivedAt(int64_t stampNanoseconds, int64_t wallNowNanoseconds) const
{
    int64_t age = stampNanoseconds != 0 ? (wallNowNanoseconds - stampNanoseconds) / 1000 : 0;
    if (age < 0 || age > kLongestAgeMicroseconds)
        age = 0;
    const int64_t at = clock_->microsecondsAgo(age);
    if (at < startedAt_.load())
        return std::nullopt;
    return at;
}

} // namespace travik::socketcan
