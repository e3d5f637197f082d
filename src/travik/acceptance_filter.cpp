#include "filter_block_layout.h"

#include <algorithm>

namespace travik {

namespace {

constexpr int kTypeBytes = 4;
constexpr int kSlots = 63;
constexpr uint32_t kFirstEmptySlotValue = 0x20000000;

uint32_t readBigEndian(const FilterBlock& block, int offset)
{
    return (uint32_t(block[offset]) << 24) | (uint32_t(block[offset + 1]) << 16)
        | (uint32_t(block[offset + 2]) << 8) | uint32_t(block[offset + 3]);
}

} // namespace

AcceptanceFilter::AcceptanceFilter(const FilterBlock& block, bool standard)
    : block_(block), standard_(standard)
{
    if (standard)
        return;
    negative_ = std::all_of(block.begin(), block.begin() + kTypeBytes,
                            [](uint8_t b) { return b == 0xFF; });
    for (int slot = 0; slot < kSlots; ++slot) {
        const uint32_t id = readBigEndian(block, kTypeBytes + 4 * slot);
        if (id < kFirstEmptySlotValue)
            listed_[listedCount_++] = id;
    }
    std::sort(listed_.begin(), listed_.begin() + listedCount_);
}

FilterBlock AcceptanceFilter::passAll(bool standard)
{
    FilterBlock block;
    block.fill(standard ? 0x00 : 0xFF);
    return block;
}

bool AcceptanceFilter::passes(uint32_t id) const
{
    if (standard_) {
        if (id > 0x7FF)
            return true;
        return (block_[id / 8] & (1u << (id % 8))) == 0;
    }
    const bool listed = std::binary_search(listed_.begin(), listed_.begin() + listedCount_, id);
    return negative_ ? !listed : listed;
}

} // namespace travik
