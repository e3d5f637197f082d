#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace travik {

// A blank is any character with code 32 or below.
QStringView trimBlanks(QStringView text);

// The data text of a frame to send: blanks trimmed at both ends, then cut into pairs of characters
// from the left (the last one possibly single), blanks trimmed again after each pair, and every
// pair read strictly as "$" + pair, so "11 22", "1122" and "11   22" give the same two bytes.
// A pair that is not hexadecimal throws ConversionError naming "$" + pair. Returns every byte
// read, however many; the caller decides what fits in a frame.
std::vector<uint8_t> parseDataPairs(QStringView text);

} // namespace travik
