#include "filter_rows.h"

#include "filter_layouts.h"
#include "number_format.h"

#include <QStringList>

namespace travik {

namespace {

QString dollarHex(uint32_t value, int minDigits)
{
    return QLatin1Char('$') + formatHex(value, minDigits);
}

// A list refresh writes all 2048 rows, so their texts are made once and shared.
const QStringList& standardRowTexts()
{
    static const QStringList texts = [] {
        QStringList all;
        all.reserve(kStandardIdCount);
        for (int id = 0; id < kStandardIdCount; ++id)
            all.append(dollarHex(static_cast<uint32_t>(id), 3));
        return all;
    }();
    return texts;
}

} // namespace

QString standardRowText(int identifier)
{
    if (identifier >= 0 && identifier < kStandardIdCount)
        return standardRowTexts().at(identifier);
    return dollarHex(static_cast<uint32_t>(identifier), 3);
}

QString extendedRowText(uint32_t identifier, ExtendedRowFormat format)
{
    return format == ExtendedRowFormat::Hex ? dollarHex(identifier, 8) : formatUnsigned(identifier);
}

} // namespace travik
