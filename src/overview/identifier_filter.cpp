#include "identifier_filter.h"

#include "data_pairs.h"
#include "integer_text.h"

#include <QStringList>

#include <algorithm>

namespace {

bool contains(const std::vector<IdentifierFilter::Range>& ranges, uint32_t id)
{
    return std::any_of(ranges.begin(), ranges.end(),
                       [id](const IdentifierFilter::Range& range) { return id >= range.first && id <= range.last; });
}

bool hasHexPrefix(QStringView number)
{
    return number.startsWith(u'$') || number.startsWith(u'x') || number.startsWith(u'X')
        || number.startsWith(QLatin1String("0x")) || number.startsWith(QLatin1String("0X"));
}

// An identifier as its 32-bit pattern: the rule reads values from 0x80000000 up as negative.
std::optional<uint32_t> readIdentifier(QStringView number)
{
    const std::optional<int32_t> value = hasHexPrefix(number)
        ? travik::parseInteger(number)
        : travik::parseInteger(QString(QStringLiteral("$") + number.toString()));
    if (!value)
        return std::nullopt;
    return static_cast<uint32_t>(*value);
}

} // namespace

QString IdentifierFilter::Error::message() const
{
    return QStringLiteral("Cannot read '%1' in the identifier filter: %2").arg(piece, reason);
}

bool IdentifierFilter::accepts(uint32_t id) const
{
    return (shown_.empty() || contains(shown_, id)) && !contains(hidden_, id);
}

std::optional<IdentifierFilter> IdentifierFilter::parse(QStringView text, Error* error)
{
    const auto fail = [error](QStringView piece, const QString& reason) -> std::optional<IdentifierFilter> {
        if (error)
            *error = {piece.toString(), reason};
        return std::nullopt;
    };

    IdentifierFilter filter;
    const QStringList pieces = text.toString().split(QLatin1Char(','));
    for (const QString& typed : pieces) {
        const QStringView piece = travik::trimBlanks(typed);
        if (piece.isEmpty())
            continue;
        QStringView body = piece;
        const bool leftOut = body.startsWith(u'!');
        if (leftOut)
            body = travik::trimBlanks(body.mid(1));
        if (body.isEmpty())
            return fail(piece, QStringLiteral("'!' names no identifier to leave out"));

        const QStringList ends = body.toString().split(QLatin1Char('-'));
        if (ends.size() > 2)
            return fail(piece, QStringLiteral("a range has one '-', between its first and last identifier"));
        Range range{};
        for (int end = 0; end < ends.size(); ++end) {
            const QStringView number = travik::trimBlanks(ends[end]);
            if (number.isEmpty())
                return fail(piece, end == 0 ? QStringLiteral("the range has no first identifier")
                                            : QStringLiteral("the range has no last identifier"));
            const std::optional<uint32_t> id = readIdentifier(number);
            if (!id)
                return fail(piece, number == piece
                                       ? QStringLiteral("it is not a hexadecimal identifier")
                                       : QStringLiteral("'%1' is not a hexadecimal identifier").arg(number.toString()));
            (end == 0 ? range.first : range.last) = *id;
        }
        if (ends.size() == 1)
            range.last = range.first;
        if (range.last < range.first)
            return fail(piece, QStringLiteral("the range runs backwards; write the lower identifier first"));
        (leftOut ? filter.hidden_ : filter.shown_).push_back(range);
    }
    return filter;
}
