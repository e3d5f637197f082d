#pragma once

#include <cstdint>
#include <string_view>

// Small parsers the text readers share. They take exactly the text given (no sign, space or prefix
// unless said), never allocate, and answer false rather than guess.
namespace capture_text {

inline bool isSpace(char c)
{
    return c == ' ' || c == '\t';
}

// The words of a line, split on spaces and tabs.
class Words {
public:
    explicit Words(std::string_view line) : next_(line.data()), end_(line.data() + line.size()) {}

    // The next word; empty at the end of the line.
    std::string_view next()
    {
        skipSpaces();
        const char* const start = next_;
        while (next_ < end_ && !isSpace(*next_))
            ++next_;
        return {start, static_cast<size_t>(next_ - start)};
    }
    // What is left of the line, from its next word on.
    std::string_view rest()
    {
        skipSpaces();
        return {next_, static_cast<size_t>(end_ - next_)};
    }
    bool atEnd()
    {
        skipSpaces();
        return next_ == end_;
    }

private:
    void skipSpaces()
    {
        while (next_ < end_ && isSpace(*next_))
            ++next_;
    }

    const char* next_;
    const char* end_;
};

namespace detail {

struct HexTable {
    int8_t value[256];
};

constexpr HexTable makeHexTable()
{
    HexTable table{};
    for (int c = 0; c < 256; ++c)
        table.value[c] = -1;
    for (int c = '0'; c <= '9'; ++c)
        table.value[c] = static_cast<int8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
        table.value[c] = static_cast<int8_t>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c)
        table.value[c] = static_cast<int8_t>(c - 'A' + 10);
    return table;
}

inline constexpr HexTable kHex = makeHexTable();

} // namespace detail

// A hexadecimal digit's value, or -1.
inline int hexDigit(char c)
{
    return detail::kHex.value[static_cast<unsigned char>(c)];
}

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// 1 to 8 hexadecimal digits.
inline bool parseHex(std::string_view text, uint32_t& value)
{
    if (text.empty() || text.size() > 8)
        return false;
    uint32_t v = 0;
    for (char c : text) {
        const int d = hexDigit(c);
        if (d < 0)
            return false;
        v = v << 4 | static_cast<uint32_t>(d);
    }
    value = v;
    return true;
}

// 1 to 9 decimal digits.
inline bool parseDecimal(std::string_view text, uint32_t& value)
{
    if (text.empty() || text.size() > 9)
        return false;
    uint32_t v = 0;
    for (char c : text) {
        if (!isDigit(c))
            return false;
        v = v * 10 + static_cast<uint32_t>(c - '0');
    }
    value = v;
    return true;
}

// An identifier, byte or length in base 16 (1-8 digits) or 10 (1-9 digits).
inline bool parseNumber(std::string_view text, int base, uint32_t& value)
{
    return base == 16 ? parseHex(text, value) : parseDecimal(text, value);
}

// A byte in base 16 or 10.
inline bool parseByte(std::string_view text, int base, uint8_t& value)
{
    uint32_t v = 0;
    if (text.size() > (base == 16 ? 2U : 3U) || !parseNumber(text, base, v) || v > 0xFF)
        return false;
    value = static_cast<uint8_t>(v);
    return true;
}

// A decimal fraction "[-]digits[.digits]" as an integer count of 10^-scale units, rounded to the
// nearest (half away from zero). With exponent, an "e[+-]digits" may follow, as Python writes very
// small or large floats. False when it is malformed or does not fit.
bool parseFixed(std::string_view text, int scale, int64_t& value, bool exponent = false);

inline char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool sameNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

inline bool startsNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && sameNoCase(text.substr(0, prefix.size()), prefix);
}

// The first line of head that is not blank, without its line break; empty when there is none.
std::string_view firstLine(std::string_view head);

} // namespace capture_text
