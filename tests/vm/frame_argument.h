// A CAN frame as the programs of the virtual machine checks take it on their command line: ID#DATA
// in hexadecimal, as can-utils writes it (123#0AFF), at most 8 data bytes.
#pragma once

#include "travik.h"

#include <cstdlib>
#include <optional>
#include <string>

inline std::optional<TCanFrame> parseFrame(const std::string& text)
{
    const auto hash = text.find('#');
    if (hash == std::string::npos || hash == 0 || hash > 8 || (text.size() - hash - 1) % 2 != 0
        || text.size() - hash - 1 > 16)
        return std::nullopt;
    TCanFrame frame{};
    char* end = nullptr;
    const std::string id = text.substr(0, hash);
    frame.CobId = uint32_t(std::strtoul(id.c_str(), &end, 16));
    if (*end != '\0')
        return std::nullopt;
    const std::string data = text.substr(hash + 1);
    frame.NByte = uint8_t(data.size() / 2);
    for (std::size_t i = 0; i < frame.NByte; ++i) {
        const std::string byte = data.substr(2 * i, 2);
        frame.Data[i] = uint8_t(std::strtoul(byte.c_str(), &end, 16));
        if (*end != '\0')
            return std::nullopt;
    }
    return frame;
}
