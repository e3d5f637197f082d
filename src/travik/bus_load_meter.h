#pragma once

#include "bus_frame.h"

#include <cstdint>
#include <deque>

namespace travik {

// Bits a frame occupies on the bus: 47 + 8n (standard) or 67 + 8n (extended) including the
// inter-frame space, plus the stuff bits its header, data and CRC need (counted on the real
// bit pattern, so they depend on the content).
int frameBits(const BusFrame& frame);

// Bits seen on the bus over the last second, as a percentage of the bit rate. Not locked.
class BusLoadMeter {
public:
    static constexpr int64_t kWindowMicroseconds = 1'000'000;

    void add(int64_t atMicroseconds, int bits);
    // 0-100, rounded; frames older than one second before now no longer count.
    int percent(int64_t nowMicroseconds, int bitRateKbit);
    void clear();

private:
    void expire(int64_t nowMicroseconds);

    struct Entry {
        int64_t at;
        int bits;
    };
    std::deque<Entry> entries_;
    int64_t bitsInWindow_ = 0;
};

} // namespace travik
