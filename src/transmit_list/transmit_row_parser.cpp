#include "transmit_row_parser.h"

#include "data_pairs.h"
#include "integer_text.h"
#include "number_format.h"

#include <algorithm>

namespace travik {

namespace {

constexpr int64_t kNsPerMs = 1'000'000;

TransmitRowParser::Result failure(TransmitRowParser::Field field, const QString& error)
{
    TransmitRowParser::Result result;
    result.field = field;
    result.error = TransmitRowParser::fieldName(field) + QStringLiteral(": ") + error;
    return result;
}

} // namespace

TransmitRowParser::Result TransmitRowParser::parse(const TransmitRow& row)
{
    send::PeriodicJob job;
    Field field = Field::Identifier;
    try {
        const uint32_t identifier = uint32_t(strToInt(row.identifier));
        if (identifier > kMaxIdentifier)
            return failure(field, QStringLiteral("%1 is above $1FFFFFFF, the largest 29-bit identifier")
                                      .arg(QStringLiteral("$") + formatHex(identifier, 1)));
        job.frame.CobId = identifier;

        field = Field::Data;
        const std::vector<uint8_t> bytes = parseDataPairs(row.data);
        if (bytes.size() > sizeof(job.frame.Data))
            return failure(field, QStringLiteral("%1 byte pairs, but a CAN frame holds at most 8 data bytes. "
                                                 "Shorten the data to 8 pairs")
                                      .arg(int(bytes.size())));
        std::copy(bytes.begin(), bytes.end(), job.frame.Data);
        job.frame.NByte = uint8_t(bytes.size());

        field = Field::Period;
        const int32_t period = strToInt(row.period);
        if (period < 0 || period > kMaxPeriodMs)
            return failure(field, QStringLiteral("%1 ms is outside 1 to 60000 ms (or 0, back to back)").arg(period));
        job.periodNs = int64_t(period) * kNsPerMs;

        field = Field::Count;
        const int32_t count = strToInt(row.count);
        if (count < 0)
            return failure(field, QStringLiteral("%1 is below 0 (0 sends until stopped)").arg(count));
        job.count = uint64_t(count);
    } catch (const ConversionError& error) {
        return failure(field, error.message());
    }
    Result result;
    result.job = job;
    return result;
}

QString TransmitRowParser::fieldName(Field field)
{
    switch (field) {
    case Field::Identifier:
        return QStringLiteral("identifier");
    case Field::Data:
        return QStringLiteral("data");
    case Field::Period:
        return QStringLiteral("period");
    case Field::Count:
        break;
    }
    return QStringLiteral("count");
}

} // namespace travik
