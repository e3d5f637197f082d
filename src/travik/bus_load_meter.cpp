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

void BusLoadMeter::add(int64_t atMicroseconds, int bits)
{
    entries_.push_back({atMicroseconds, bits});
    bitsInWindow_ += bits;
}

void BusLoadMeter::expire(int64_t nowMicroseconds)
{
    const int64_t oldest = nowMicroseconds - kWindowMicroseconds;
    while (!entries_.empty() && entries_.front().at <= oldest) {
        bitsInWindow_ -= entries_.front().bits;
        entries_.pop_front();
    }
}

int BusLoadMeter::percent(int64_t nowMicroseconds, int bitRateKbit)
{
    expire(nowMicroseconds);
    if (bitRateKbit <= 0)
        return 0;
    const int64_t bitsPerSecond = int64_t(bitRateKbit) * 1000;
    const int64_t rounded = (bitsInWindow_ * 100 + bitsPerSecond / 2) / bitsPerSecond;
    return int(std::min<int64_t>(rounded, 100));
}

void BusLoadMeter::clear()
{
    entries_.clear();
    bitsInWindow_ = 0;
}

} // namespace travik
