#pragma once

#include "travik.h"

#include <cstdint>

namespace travik::send {

// One cyclic job: a frame, how often, how many times.
struct PeriodicJob {
    TCanFrame frame{};
    // Nanoseconds between deadlines; 0 sends back to back, as fast as the adapter takes the frames.
    int64_t periodNs = 0;
    // Frames to send before the job ends by itself; 0 sends until stopped.
    uint64_t count = 0;
};

} // namespace travik::send
