#include "integer_text.h"

namespace travik {

ConversionError::ConversionError(QString rejectedText)
    : rejected_(std::move(rejectedText)),
      message_(QStringLiteral("'%1' is not a valid integer value").arg(rejected_)),
      what_(message_.toUtf8())
{
}

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

std::optional<int32_t> parseInteger(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }

    bool hex = false;
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    if (i == n)
        return std::nullopt;

    if (hex) {
        uint32_t value = 0;
        for (; i < n; ++i) {
            const int d = hexDigit(text[i]);
            if (d < 0 || value > 0x0FFFFFFFu)
                return std::nullopt;
            value = (value << 4) | static_cast<uint32_t>(d);
        }
        // Negation works on the 32-bit pattern, so "-$80000000" stays the smallest int32.
        return static_cast<int32_t>(negative ? 0u - value : value);
    }

    const uint64_t limit = negative ? 2147483648ull : 2147483647ull;
    uint64_t value = 0;
    for (; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (u < u'0' || u > u'9')
            return std::nullopt;
        value = value * 10 + (u - u'0');
        if (value > limit)
            return std::nullopt;
    }
    return static_cast<int32_t>(negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value));
}

int32_t strToIntDef(QStringView text, int32_t defaultValue)
{
    return parseInteger(text).value_or(defaultValue);
}

int32_t strToInt(const QString& text)
{
    if (const auto value = parseInteger(text))
        return *value;
    throw ConversionError(text);
}

} // namespace travik
