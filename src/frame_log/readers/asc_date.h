#pragma once

#include <cstdint>
#include <string_view>

// The dates of ASC "date" and "Begin Triggerblock" lines: "Tue Nov 14 10:13:20.123 PM 2023" or
// "Tue Nov 14 22:13:20 2023", English or German month names, as microseconds since 1970 on the
// recording machine's clock. False when the text is not such a date.
bool parseAscDate(std::string_view text, int64_t& microseconds);
