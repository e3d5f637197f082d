#pragma once

#include "travik.h"

#include <array>
#include <cstdint>

namespace travik {

// The 256-byte acceptance filter block exchanged with the library by GetFilter / SetFilter.
using TFilterBlock = std::array<uint8_t, TRAVIK_FILTER_BLOCK_SIZE>;

} // namespace travik
