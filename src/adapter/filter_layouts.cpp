#include "filter_layouts.h"

#include <algorithm>
#include <cstddef>

namespace travik {

namespace {

constexpr size_t kTypeBytes = 4;

bool hasBit(int identifier)
{
    return identifier >= 0 && identifier < kStandardIdCount;
}

uint8_t bitOf(int identifier)
{
    return static_cast<uint8_t>(1u << (identifier % 8));
}

size_t slotOffset(int slot)
{
    return kTypeBytes + 4 * static_cast<size_t>(slot);
}

} // namespace

bool isHidden(const TFilterBlock& block, int identifier)
{
    return hasBit(identifier) && (block[static_cast<size_t>(identifier / 8)] & bitOf(identifier)) != 0;
}

void setHidden(TFilterBlock& block, int identifier, bool hidden)
{
    if (!hasBit(identifier))
        return;
    uint8_t& byte = block[static_cast<size_t>(identifier / 8)];
    byte = static_cast<uint8_t>(hidden ? byte | bitOf(identifier) : byte & ~bitOf(identifier));
}

ExtendedFilterType readExtendedType(const TFilterBlock& block)
{
    const bool allFF = std::all_of(block.begin(), block.begin() + kTypeBytes, [](uint8_t b) { return b == 0xFF; });
    return allFF ? ExtendedFilterType::Negative : ExtendedFilterType::Positive;
}

std::vector<uint32_t> readExtendedIds(const TFilterBlock& block)
{
    std::vector<uint32_t> ids;
    for (int slot = 0; slot < kExtendedSlotCount; ++slot) {
        const size_t at = slotOffset(slot);
        const uint32_t value = uint32_t{block[at]} << 24 | uint32_t{block[at + 1]} << 16 |
                               uint32_t{block[at + 2]} << 8 | uint32_t{block[at + 3]};
        if (value < kExtendedIdLimit)
            ids.push_back(value);
    }
    return ids;
}

void writeExtended(TFilterBlock& block, ExtendedFilterType type, const std::vector<uint32_t>& ids)
{
    const uint8_t typeByte = type == ExtendedFilterType::Negative ? 0xFF : 0x00;
    std::fill(block.begin(), block.begin() + kTypeBytes, typeByte);
    std::fill(block.begin() + kTypeBytes, block.end(), uint8_t{0xFF});
    const size_t used = std::min(ids.size(), static_cast<size_t>(kExtendedSlotCount));
    for (size_t k = 0; k < used; ++k) {
        const size_t at = slotOffset(static_cast<int>(k));
        block[at] = static_cast<uint8_t>(ids[k] >> 24);
        block[at + 1] = static_cast<uint8_t>(ids[k] >> 16);
        block[at + 2] = static_cast<uint8_t>(ids[k] >> 8);
        block[at + 3] = static_cast<uint8_t>(ids[k]);
    }
}

} // namespace travik
