#include "identifier_set.h"

#include "integer_text.h"

#include <QRegularExpression>

#include <algorithm>

namespace travik::replay {

namespace {

std::optional<uint32_t> identifier(QStringView text)
{
    const std::optional<int32_t> value = parseInteger(text.trimmed());
    if (!value || *value < 0 || uint32_t(*value) > IdentifierSet::kLargest)
        return std::nullopt;
    return uint32_t(*value);
}

} // namespace

std::optional<IdentifierSet> IdentifierSet::parse(const QString& text, QString* error)
{
    IdentifierSet set;
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    const QStringList items = text.split(separators, Qt::SkipEmptyParts);
    for (const QString& item : items) {
        const qsizetype dash = item.indexOf(QLatin1Char('-'), 1);
        const std::optional<uint32_t> first = identifier(dash < 0 ? QStringView(item) : QStringView(item).left(dash));
        const std::optional<uint32_t> last = dash < 0 ? first : identifier(QStringView(item).mid(dash + 1));
        if (!first || !last || *last < *first) {
            if (error)
                *error = QStringLiteral("'%1' is not an identifier (0 to $1FFFFFFF, decimal or hexadecimal after $ "
                                        "or 0x) nor a range of them such as 0x1A0-0x1AF")
                             .arg(item);
            return std::nullopt;
        }
        set.ranges_.emplace_back(*first, *last);
    }
    if (set.ranges_.empty()) {
        if (error)
            *error = QStringLiteral("No identifiers are given: type them as 0x100, 0x1A0-0x1AF");
        return std::nullopt;
    }
    std::sort(set.ranges_.begin(), set.ranges_.end());
    std::vector<std::pair<uint32_t, uint32_t>> merged;
    for (const auto& range : set.ranges_) {
        if (!merged.empty() && uint64_t(range.first) <= uint64_t(merged.back().second) + 1)
            merged.back().second = std::max(merged.back().second, range.second);
        else
            merged.push_back(range);
    }
    set.ranges_ = std::move(merged);
    return set;
}

bool IdentifierSet::contains(uint32_t id) const
{
    const auto after = std::upper_bound(ranges_.begin(), ranges_.end(), id,
                                        [](uint32_t value, const auto& range) { return value < range.first; });
    return after != ranges_.begin() && id <= (after - 1)->second;
}

} // namespace travik::replay
