#pragma once

#include "bus_frame.h"

#include <array>
#include <cstdint>

namespace travik {

// Bits a frame occupies on the bus: 47 + 8n (standard) or 67 + 8n (extended) including the
// inter-frame space, plus the stuff bits its header, data and CRC need (counted on the real
// bit pattern, so they depend on the content).
int frameBits(const BusFrame& frame);

// Bits seen on the bus over the last second, as a percentage of the bit rate. The second is a
// ring of one-millisecond buckets: the memory is the same whatever the traffic, and a frame
// counts until the millisecond one second after its own has begun. Not locked.
class BusLoadMeter {
public:
    static constexpr int64_t kWindowMicroseconds = 1'000'000;
    static constexpr int64_t kBucketMicroseconds = 1'000;

    // A frame that ended at the given time. Times may come slightly out of order; a frame more
    // than a second older than the newest time seen no longer counts.
    void add(int64_t atMicroseconds, int bits);
    // 0-100, rounded; frames older than one second before now no longer count.
    int percent(int64_t nowMicroseconds, int bitRateKbit);
    void clear();

private:
    static constexpr int64_t kBuckets = kWindowMicroseconds / kBucketMicroseconds;

    static int64_t bucketOf(int64_t microseconds);
    static std::size_t slotOf(int64_t bucket);
    // Moves the ring forward so `bucket` is the newest, emptying the buckets it passes.
    void advanceTo(int64_t bucket);

    std::array<uint32_t, kBuckets> bits_{};
    int64_t newest_ = 0; // bucket number of the newest slot, valid unless empty_
    bool empty_ = true;
    int64_t bitsInWindow_ = 0;
};

} // namespace travik
