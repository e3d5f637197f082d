#include "bus_frame.h"

#include <algorithm>
#include <cstring>

namespace travik {

BusFrame BusFrame::fromRecord(const TCanFrame& record, bool extended)
{
    BusFrame frame;
    frame.id = record.CobId;
    frame.extended = extended;
    frame.length = record.NByte;
    std::memcpy(frame.data.data(), record.Data, sizeof record.Data);
    return frame;
}

TCanFrame BusFrame::toRecord(uint32_t time) const
{
    TCanFrame record{};
    record.CobId = id;
    record.NByte = std::min<uint8_t>(length, 8);
    if (!remote)
        std::memcpy(record.Data, data.data(), record.NByte);
    record.Time = time;
    return record;
}

} // namespace travik
