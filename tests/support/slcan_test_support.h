// Shared by the SLCAN channel tests: bounded waiting and a channel on an emulated adapter.
#pragma once

#include "emulator_waits.h"
#include "slcan_channel.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace travik::test {

// For tests about behaviour rather than time bounds: a loaded machine may take its time to start a
// thread or open a pseudo-terminal, and such a test must not fail for it.
inline slcan::SlcanTiming patientTiming()
{
    slcan::SlcanTiming timing;
    timing.open = std::chrono::milliseconds(5000);
    timing.replies = std::chrono::milliseconds(5000);
    return timing;
}

// Records received so far, after waiting (bounded) until at least `count` have come.
inline std::vector<TCanFrame> readFrames(Channel& channel, std::size_t count, int timeoutMs = 5000)
{
    std::vector<TCanFrame> all;
    std::vector<TCanFrame> buffer(TRAVIK_FRAME_BUF_LEN);
    waitUntil(
        [&] {
            const int n = channel.read(buffer.data(), int(buffer.size()));
            if (n > 0)
                all.insert(all.end(), buffer.begin(), buffer.begin() + n);
            return all.size() >= count;
        },
        timeoutMs);
    return all;
}

inline TCanFrame record(uint32_t id, std::initializer_list<uint8_t> bytes)
{
    TCanFrame frame{};
    frame.CobId = id;
    frame.NByte = uint8_t(bytes.size());
    std::copy(bytes.begin(), bytes.end(), frame.Data);
    return frame;
}

} // namespace travik::test
