#pragma once

#include <cstdint>
#include <cstring>

// Numbers spelled as ASCII digits straight into a char buffer, from small precomputed tables: the
// frame log formats its cells and writes its files through these. Each writer returns the end of
// what it wrote; the caller's buffer must have room (20 chars for a decimal, 8 for a hex number).
namespace travik::digits {

namespace detail {

struct Tables {
    char decimalPairs[200]; // "00" "01" ... "99"
    char hexPairs[512];     // "00" "01" ... "FF"
};

constexpr Tables makeTables()
{
    Tables tables{};
    constexpr char hex[] = "0123456789ABCDEF";
    for (int i = 0; i < 100; ++i) {
        tables.decimalPairs[2 * i] = static_cast<char>('0' + i / 10);
        tables.decimalPairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    for (int i = 0; i < 256; ++i) {
        tables.hexPairs[2 * i] = hex[i >> 4];
        tables.hexPairs[2 * i + 1] = hex[i & 0xF];
    }
    return tables;
}

inline constexpr Tables kTables = makeTables();

} // namespace detail

// Unsigned decimal, no padding.
inline char* writeDecimal(char* out, uint64_t value)
{
    char text[20];
    char* const end = text + sizeof text;
    char* first = end;
    while (value >= 100) {
        first -= 2;
        std::memcpy(first, detail::kTables.decimalPairs + 2 * (value % 100), 2);
        value /= 100;
    }
    if (value >= 10) {
        first -= 2;
        std::memcpy(first, detail::kTables.decimalPairs + 2 * value, 2);
    } else {
        *--first = static_cast<char>('0' + value);
    }
    const auto length = static_cast<size_t>(end - first);
    std::memcpy(out, first, length);
    return out + length;
}

// Exactly `count` decimal digits of value (value < 10^count), zero-padded.
inline char* writeDecimalPadded(char* out, uint64_t value, int count)
{
    for (int i = count - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + count;
}

// Two uppercase hexadecimal digits.
inline char* writeHexByte(char* out, uint8_t value)
{
    std::memcpy(out, detail::kTables.hexPairs + 2 * value, 2);
    return out + 2;
}

// Uppercase hexadecimal, zero-padded to at least minDigits (at most 8), no prefix.
inline char* writeHex(char* out, uint32_t value, int minDigits)
{
    int digits = 1;
    while (digits < 8 && (value >> (4 * digits)) != 0)
        ++digits;
    if (digits < minDigits)
        digits = minDigits;
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = detail::kTables.hexPairs[2 * (value & 0xF) + 1];
        value >>= 4;
    }
    return out + digits;
}

// A frame time (100 us units) as seconds, milliseconds and tenths: "12.345.6". Seconds unpadded,
// milliseconds always three digits; all arithmetic unsigned. At most 12 chars for a 32-bit stamp,
// 25 for a longer time.
inline char* writeFrameTime(char* out, uint64_t time)
{
    const uint64_t rest = time / 10;
    out = writeDecimal(out, rest / 1000);
    *out++ = '.';
    out = writeDecimalPadded(out, rest % 1000, 3);
    *out++ = '.';
    *out++ = static_cast<char>('0' + time % 10);
    return out;
}

} // namespace travik::digits
