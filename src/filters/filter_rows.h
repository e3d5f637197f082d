#pragma once

#include <QString>

#include <cstdint>

namespace travik {

// A standard list row: "$" and at least three uppercase hexadecimal digits ($000 ... $7FF).
QString standardRowText(int identifier);

// An extended list row: unsigned decimal, or "$" and exactly eight uppercase hexadecimal digits.
enum class ExtendedRowFormat { Decimal, Hex };
QString extendedRowText(uint32_t identifier, ExtendedRowFormat format);

} // namespace travik
