#include "bus_load_meter.h"

#include <algorithm>
#include <array>

namespace travik {

namespace {

// Bits after the CRC that are never stuffed: CRC delimiter, ACK slot, ACK delimiter, end of
// frame (7) and the inter-frame space (3).
constexpr int kTrailerBits = 13;

// The stuffed part of a frame, start of frame to CRC: at most 118 bits.
class FrameBitString {
public:
    void put(uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i)
            bits_[size_++] = uint8_t((value >> i) & 1u);
    }
    int size() const { return size_; }

    uint32_t crc15() const
    {
        uint32_t crc = 0;
        for (int i = 0; i < size_; ++i) {
            const bool next = (bits_[i] != 0) != (((crc >> 14) & 1u) != 0);
            crc = (crc << 1) & 0x7FFF;
            if (next)
                crc ^= 0x4599;
        }
        return crc;
    }

    int stuffBits() const
    {
        int count = 0;
        int run = 0;
        uint8_t last = 2;
        for (int i = 0; i < size_; ++i) {
            if (bits_[i] == last) {
                ++run;
            } else {
                run = 1;
                last = bits_[i];
            }
            if (run == 5) {
                // The stuff bit is the complement and starts the next run.
                ++count;
                last ^= 1;
                run = 1;
            }
        }
        return count;
    }

private:
    std::array<uint8_t, 128> bits_{};
    int size_ = 0;
};

} // namespace

int frameBits(const BusFrame& frame)
{
    const int length = std::min<int>(frame.length, 8);
    const int dataBytes = frame.remote ? 0 : length;
    FrameBitString bits;
    bits.put(0, 1); // start of frame
    if (frame.extended) {
        bits.put((frame.id >> 18) & 0x7FF, 11);
        bits.put(1, 1); // SRR
        bits.put(1, 1); // IDE
        bits.put(frame.id & 0x3FFFF, 18);
        bits.put(frame.remote ? 1 : 0, 1);
        bits.put(0, 2); // r1, r0
    } else {
        bits.put(frame.id & 0x7FF, 11);
        bits.put(frame.remote ? 1 : 0, 1);
        bits.put(0, 2); // IDE, r0
    }
    bits.put(uint32_t(length), 4);
    for (int i = 0; i < dataBytes; ++i)
        bits.put(frame.data[i], 8);
    bits.put(bits.crc15(), 15);
    return bits.size() + kTrailerBits + bits.stuffBits();
}

int64_t BusLoadMeter::bucketOf(int64_t microseconds)
{
    const int64_t bucket = microseconds / kBucketMicroseconds;
    return microseconds < 0 && bucket * kBucketMicroseconds != microseconds ? bucket - 1 : bucket;
}

std::size_t BusLoadMeter::slotOf(int64_t bucket)
{
    return std::size_t(((bucket % kBuckets) + kBuckets) % kBuckets);
}

void BusLoadMeter::advanceTo(int64_t bucket)
{
    if (empty_) {
        newest_ = bucket;
        empty_ = false;
        return;
    }
    if (bucket <= newest_)
        return;
    if (bucket - newest_ >= kBuckets) {
        bits_.fill(0);
        bitsInWindow_ = 0;
    } else {
        for (int64_t passed = newest_ + 1; passed <= bucket; ++passed) {
            uint32_t& slot = bits_[slotOf(passed)];
            bitsInWindow_ -= slot;
            slot = 0;
        }
    }
    newest_ = bucket;
}

void BusLoadMeter::add(int64_t atMicroseconds, int bits)
{
    const int64_t bucket = bucketOf(atMicroseconds);
    advanceTo(bucket);
    if (bits <= 0 || bucket <= newest_ - kBuckets)
        return;
    bits_[slotOf(bucket)] += uint32_t(bits);
    bitsInWindow_ += bits;
}

int BusLoadMeter::percent(int64_t nowMicroseconds, int bitRateKbit)
{
    advanceTo(bucketOf(nowMicroseconds));
    if (bitRateKbit <= 0)
        return 0;
    const int64_t bitsPerSecond = int64_t(bitRateKbit) * 1000;
    const int64_t rounded = (bitsInWindow_ * 100 + bitsPerSecond / 2) / bitsPerSecond;
    return int(std::min<int64_t>(rounded, 100));
}

void BusLoadMeter::clear()
{
    bits_.fill(0);
    empty_ = true;
    bitsInWindow_ = 0;
}

} // namespace travik
