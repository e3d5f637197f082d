#pragma once

#include "travik.h"

#include <cstddef>
#include <vector>

namespace travik {

// Bounded FIFO of received records. Not locked: the channel holds its lock around every call.
// A full queue refuses the newest record and remembers that it did (the overrun flag).
class ReceiveQueue {
public:
    explicit ReceiveQueue(std::size_t capacity);

    // False when the queue was full: the record is dropped and the overrun flag is set.
    bool push(const TCanFrame& record);
    // Moves up to max records, oldest first, to out; returns how many.
    std::size_t pop(TCanFrame* out, std::size_t max);
    // Forgets the `count` most recent records (all, when there are fewer).
    void dropNewest(std::size_t count);
    void clear();

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return ring_.size(); }
    bool full() const { return size_ == ring_.size(); }

    bool overrun() const { return overrun_; }
    void setOverrun() { overrun_ = true; }
    // Reads the overrun flag and clears it.
    bool takeOverrun();

private:
    std::vector<TCanFrame> ring_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
    bool overrun_ = false;
};

} // namespace travik
