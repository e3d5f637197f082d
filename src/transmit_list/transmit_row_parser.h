#pragma once

#include "periodic_job.h"
#include "transmit_row.h"

#include <QString>

#include <optional>

namespace travik {

// Reading a transmit list row into the job the send engine runs. Every number is read with the
// strict integer text rule, the data with the Send Data pair parser; their error texts stand as
// they are, after the name of the field.
class TransmitRowParser {
public:
    enum class Field { Identifier, Data, Period, Count };

    static constexpr int32_t kMaxPeriodMs = 60000;
    static constexpr uint32_t kMaxIdentifier = 0x1FFFFFFF;

    struct Result {
        std::optional<send::PeriodicJob> job;
        // When there is no job: the first field that could not be read, and why.
        Field field = Field::Identifier;
        QString error;
    };

    static Result parse(const TransmitRow& row);
    // "identifier", "data", "period", "count".
    static QString fieldName(Field field);
};

} // namespace travik
