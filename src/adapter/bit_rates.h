#pragma once

#include <array>
#include <string>

namespace travik {

// The CAN bit rates in kbit/s that InitAnalyzer and SetBaudRate take, slowest first. The
// console offers the same list in its bit-rate drop-down.
inline constexpr std::array<int, 9> kBitRates = {10, 20, 50, 100, 125, 250, 500, 800, 1000};

constexpr bool isSupportedBitRate(int kbitPerSecond)
{
    for (int rate : kBitRates) {
        if (rate == kbitPerSecond)
            return true;
    }
    return false;
}

// "10, 20, 50, 100, 125, 250, 500, 800, 1000", for messages.
inline std::string bitRateListText()
{
    std::string text;
    for (int rate : kBitRates)
        text += (text.empty() ? "" : ", ") + std::to_string(rate);
    return text;
}

} // namespace travik
