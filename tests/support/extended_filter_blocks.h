#pragma once

#include "filter_block.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace travik::test {

// Writes value big-endian into extended slot `slot` (bytes 4 + 4*slot onwards).
inline void putSlot(TFilterBlock& block, int slot, uint32_t value)
{
    const size_t at = 4 + 4 * static_cast<size_t>(slot);
    block[at] = static_cast<uint8_t>(value >> 24);
    block[at + 1] = static_cast<uint8_t>(value >> 16);
    block[at + 2] = static_cast<uint8_t>(value >> 8);
    block[at + 3] = static_cast<uint8_t>(value);
}

// A block whose type bytes and slots are given, from slot 0; slots not named are FF FF FF FF.
inline TFilterBlock extendedBlock(uint32_t typeBytes, const std::vector<uint32_t>& slotValues)
{
    TFilterBlock block;
    block.fill(0xFF);
    for (size_t i = 0; i < 4; ++i)
        block[i] = static_cast<uint8_t>(typeBytes >> (24 - 8 * i));
    for (size_t k = 0; k < slotValues.size(); ++k)
        putSlot(block, static_cast<int>(k), slotValues[k]);
    return block;
}

} // namespace travik::test
