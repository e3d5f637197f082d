#include "number_format.h"

namespace travik {

QString formatSigned(int32_t value)
{
    return QString::number(value);
}

QString formatUnsigned(uint32_t value)
{
    return QString::number(value);
}

QString formatHex(uint32_t value, int minDigits)
{
    return QStringLiteral("%1").arg(value, minDigits, 16, QLatin1Char('0')).toUpper();
}

} // namespace travik
