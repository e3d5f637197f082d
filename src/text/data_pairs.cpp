#include "data_pairs.h"

#include "integer_text.h"

namespace travik {

namespace {

bool isBlank(QChar c)
{
    return c.unicode() <= 32;
}

} // namespace

QStringView trimBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

std::vector<uint8_t> parseDataPairs(QStringView text)
{
    std::vector<uint8_t> bytes;
    QStringView rest = trimBlanks(text);
    while (!rest.isEmpty()) {
        const QStringView pair = rest.left(2);
        // At most two hexadecimal digits, so the value always lies in 0-255.
        const int32_t value = strToInt(QStringLiteral("$") + pair.toString());
        bytes.push_back(static_cast<uint8_t>(value));
        rest = trimBlanks(rest.mid(pair.size()));
    }
    return bytes;
}

} // namespace travik
