#include "bus_load_meter.h"

#include <algorithm>
#include <vector>

namespace travik {

namespace {

// Bits after the CRC that are never stuffed: CRC delimiter, ACK slot, ACK delimiter, end of
// frame (7) and the inter-frame space (3).
constexpr int kTrailerBits = 13;

class BitWriter {
public:
    void put(uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i)
            bits_.push_back(((value >> i) & 1u) != 0);
    }
    const std::vector<bool>& bits() const { return bits_; }

private:
    std::vector<bool> bits_;
};

uint32_t crc15(const std::vector<bool>& bits)
{
    uint32_t crc = 0;
    for (const bool bit : bits) {
        const bool next = bit != (((crc >> 14) & 1u) != 0);
        crc = (crc << 1) & 0x7FFF;
        if (next)
            crc ^= 0x4599;
    }
    return crc;
}

int stuffBits(const std::vector<bool>& bits)
{
    int count = 0;
    int run = 0;
    bool last = false;
    for (std::size_t i = 0; i < bits.size(); ++i) {
        if (i > 0 && bits[i] == last) {
            ++run;
        } else {
            run = 1;
            last = bits[i];
        }
        if (run == 5) {
            // The stuff bit is the complement and starts the next run.
            ++count;
            last = !last;
            run = 1;
        }
    }
    return count;
}

} // namespace

int frameBits(const BusFrame& frame)
{
    const int length = std::min<int>(frame.length, 8);
    const int dataBytes = frame.remote ? 0 : length;
    BitWriter w;
    w.put(0, 1); // start of frame
    if (frame.extended) {
        w.put((frame.id >> 18) & 0x7FF, 11);
        w.put(1, 1); // SRR
        w.put(1, 1); // IDE
        w.put(frame.id & 0x3FFFF, 18);
        w.put(frame.remote ? 1 : 0, 1);
        w.put(0, 2); // r1, r0
    } else {
        w.put(frame.id & 0x7FF, 11);
        w.put(frame.remote ? 1 : 0, 1);
        w.put(0, 2); // IDE, r0
    }
    w.put(uint32_t(length), 4);
    for (int i = 0; i < dataBytes; ++i)
        w.put(frame.data[i], 8);
    BitWriter stuffed = w;
    stuffed.put(crc15(w.bits()), 15);
    const std::vector<bool>& bits = stuffed.bits();
    return int(bits.size()) + kTrailerBits + stuffBits(bits);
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
