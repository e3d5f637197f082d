#pragma once

#include "travik.h"

#include <array>
#include <cstdint>

namespace travik {

// The 256-byte acceptance filter block (same bytes as the console's TFilterBlock).
using FilterBlock = std::array<uint8_t, TRAVIK_FILTER_BLOCK_SIZE>;

// Which identifiers pass a filter block, read in the layout of the connection's identifier type:
// - standard: a mask over identifiers 0-2047, bit n%8 of byte n/8 set = identifier n hidden;
//   identifiers the mask cannot name (an extended frame on a standard connection) pass;
// - extended: bytes 0-3 all FF = negative list (the listed identifiers are dropped), anything
//   else = positive list (only the listed identifiers pass); 63 big-endian slots from byte 4,
//   a slot of 0x20000000 or more is empty. An empty positive list passes nothing; an empty
//   negative list passes everything.
class AcceptanceFilter {
public:
    AcceptanceFilter() = default;
    AcceptanceFilter(const FilterBlock& block, bool standard);

    // The block a freshly opened connection starts with: everything passes, and each filter
    // dialog shows it that way (standard: nothing hidden; extended: negative list, no entries).
    static FilterBlock passAll(bool standard);

    bool passes(uint32_t id) const;
    const FilterBlock& block() const { return block_; }
    bool isStandard() const { return standard_; }

private:
    FilterBlock block_ = passAll(true);
    bool standard_ = true;
    bool negative_ = true;
    std::array<uint32_t, 63> listed_{};
    int listedCount_ = 0;
};

} // namespace travik
