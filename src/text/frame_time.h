#pragma once

#include <QString>

#include <cstdint>

namespace travik {

// A frame time stamp (100 us units) as seconds, milliseconds and tenths: "12.345.6".
// Seconds unpadded, milliseconds always three digits; all arithmetic unsigned.
QString formatFrameTime(uint32_t time);

} // namespace travik
