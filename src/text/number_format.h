#pragma once

#include <QString>

#include <cstdint>

namespace travik {

QString formatSigned(int32_t value);
QString formatUnsigned(uint32_t value);
// Uppercase hexadecimal, zero-padded to at least minDigits, no prefix.
QString formatHex(uint32_t value, int minDigits);

} // namespace travik
