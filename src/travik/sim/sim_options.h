#pragma once

#include <cstdint>

namespace travik {

struct SimOptions {
    int loadPercent = 0; // synthetic traffic, percent of the bit rate (100 = saturated bus)
    uint32_t seed = 1;
    bool periodicNodes = true; // the handful of simulated nodes sending cyclically
    bool responder = true;     // a node answering every frame the library sends
};

} // namespace travik
