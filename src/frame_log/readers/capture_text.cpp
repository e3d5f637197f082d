#include "capture_text.h"

namespace capture_text {

namespace {

// A value of 10^18 and beyond does not fit with room to round.
constexpr int kMostDigits = 18;
constexpr int kLargestExponent = 30;

} // namespace

bool parseFixed(std::string_view text, int scale, int64_t& value, bool exponent)
{
    size_t i = 0;
    const bool negative = i < text.size() && text[i] == '-';
    if (negative)
        ++i;
    const size_t intStart = i;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    const size_t intLength = i - intStart;
    if (intLength == 0)
        return false;
    size_t fracStart = i;
    size_t fracLength = 0;
    if (i < text.size() && text[i] == '.') {
        fracStart = ++i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        fracLength = i - fracStart;
    }
    int shift = scale;
    if (exponent && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        const bool down = i < text.size() && text[i] == '-';
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            ++i;
        const size_t expStart = i;
        int e = 0;
        while (i < text.size() && isDigit(text[i]) && e <= kLargestExponent)
            e = e * 10 + (text[i++] - '0');
        if (i == expStart || e > kLargestExponent)
            return false;
        shift += down ? -e : e;
    }
    if (i != text.size())
        return false;

    // The digits with the decimal point moved `shift` places right: whole units before it, the
    // first digit after it decides the rounding.
    const auto total = static_cast<int64_t>(intLength + fracLength);
    const auto digitAt = [&](int64_t k) {
        const auto index = static_cast<size_t>(k);
        return k >= total ? 0 : text[index < intLength ? intStart + index : fracStart + index - intLength] - '0';
    };
    const int64_t point = static_cast<int64_t>(intLength) + shift;
    int64_t result = 0;
    int significant = 0;
    for (int64_t k = 0; k < point; ++k) {
        const int d = digitAt(k);
        if (result == 0 && d == 0)
            continue;
        if (++significant > kMostDigits)
            return false;
        result = result * 10 + d;
    }
    if (point >= 0 && digitAt(point) >= 5)
        ++result;
    value = negative ? -result : result;
    return true;
}

std::string_view firstLine(std::string_view head)
{
    if (head.substr(0, 3) == "\xEF\xBB\xBF")
        head.remove_prefix(3);
    while (!head.empty()) {
        const size_t end = head.find('\n');
        std::string_view line = head.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        for (char c : line) {
            if (!isSpace(c))
                return line;
        }
        if (end == std::string_view::npos)
            break;
        head.remove_prefix(end + 1);
    }
    return {};
}

} // namespace capture_text
