#pragma once

#include "travik.h"

#include <array>
#include <cstdint>

namespace travik {

// A CAN frame as it travels on the bus, with the identifier type the 17-byte record leaves out.
struct BusFrame {
    uint32_t id = 0;
    bool extended = false;
    bool remote = false;
    uint8_t length = 0; // data bytes, 0-8 (for a remote frame: the requested length, no data)
    std::array<uint8_t, 8> data{};

    static BusFrame fromRecord(const TCanFrame& record, bool extended);
    // The record the library hands out; Time is set by the receive queue.
    TCanFrame toRecord(uint32_t time) const;

    friend bool operator==(const BusFrame&, const BusFrame&) = default;
};

inline constexpr uint32_t kMaxStandardId = 0x7FF;
inline constexpr uint32_t kMaxExtendedId = 0x1FFFFFFF;

} // namespace travik
