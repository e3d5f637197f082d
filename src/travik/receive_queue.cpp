#include "receive_queue.h"

#include <algorithm>

namespace travik {

ReceiveQueue::ReceiveQueue(std::size_t capacity) : ring_(std::max<std::size_t>(capacity, 1)) {}

bool ReceiveQueue::push(const TCanFrame& record)
{
    if (full()) {
        overrun_ = true;
        return false;
    }
    ring_[(head_ + size_) % ring_.size()] = record;
    ++size_;
    return true;
}

std::size_t ReceiveQueue::pop(TCanFrame* out, std::size_t max)
{
    const std::size_t n = std::min(max, size_);
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = ring_[head_];
        head_ = (head_ + 1) % ring_.size();
    }
    size_ -= n;
    return n;
}

void ReceiveQueue::clear()
{
    head_ = 0;
    size_ = 0;
    overrun_ = false;
}

bool ReceiveQueue::takeOverrun()
{
    const bool was = overrun_;
    overrun_ = false;
    return was;
}

void ReceiveQueue::dropNewest(std::size_t count)
{
    size_ -= std::min(count, size_);
}

} // namespace travik
