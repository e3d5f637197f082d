#pragma once

#include "identifier_set.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace travik::replay {

// How a capture is played onto the bus.
struct ReplayOptions {
    static constexpr double kSlowest = 0.1;
    static constexpr double kFastest = 10.0;

    // Capture time per real time (kSlowest to kFastest): 2 plays twice as fast.
    double speed = 1.0;
    // Each frame as soon as the adapter takes the one before; speed and gaps do not matter then.
    bool backToBack = false;
    // Pass after pass until stopped.
    bool loop = false;
    // A pause between two frames played longer than this is cut to it; 0 keeps every pause.
    int64_t maxGapUs = 0;
    // The identifier type the adapter was opened with: the adapter's frame record has no flag, so
    // a frame of the other type cannot go out as it was captured.
    bool extendedConnection = false;
    // Only these rows (ascending) when given.
    std::optional<std::vector<std::size_t>> rows;
    // Only frames with these identifiers when given.
    std::optional<IdentifierSet> identifiers;
};

} // namespace travik::replay
