#pragma once

#include "filter_block.h"

#include <cstdint>
#include <vector>

// The filter block's two layouts, the one reader and writer of its bytes: the console's filter
// dialogs and the library's acceptance filter both use it.

namespace travik {

// Standard layout: one bit per 11-bit identifier n, in byte n div 8 at bit n mod 8; 1 = hidden.
inline constexpr int kStandardIdCount = 2048;

// Identifiers outside 0-2047 have no bit: they read as visible and setting them changes nothing.
bool isHidden(const TFilterBlock& block, int identifier);
void setHidden(TFilterBlock& block, int identifier, bool hidden);

// Extended layout: the filter type in bytes 0-3, then 63 slots of 4 big-endian bytes. A slot
// holding 0x20000000 or more is empty.
inline constexpr int kExtendedSlotCount = 63;
inline constexpr uint32_t kExtendedIdLimit = 0x20000000;

enum class ExtendedFilterType { Positive, Negative };

// Negative only when bytes 0-3 are all FF; anything else reads as positive.
ExtendedFilterType readExtendedType(const TFilterBlock& block);
// The identifiers of the used slots in slot order; empty slots are skipped wherever they stand.
std::vector<uint32_t> readExtendedIds(const TFilterBlock& block);
// Writes the type as 00 00 00 00 or FF FF FF FF, the identifiers packed from slot 0 (at most 63
// of them, the rest ignored) and every remaining slot as FF FF FF FF.
void writeExtended(TFilterBlock& block, ExtendedFilterType type, const std::vector<uint32_t>& ids);

} // namespace travik
