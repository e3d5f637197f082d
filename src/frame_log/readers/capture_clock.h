#pragma once

#include <cstdint>

// Wall-clock readings as microseconds since 1970-01-01 00:00 on the same clock, for the start
// times capture files note.
namespace capture_clock {

constexpr int64_t kMicrosecondsPerDay = int64_t(86400) * 1000000;

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
constexpr int64_t daysFromCivil(int64_t year, int64_t month, int64_t day)
{
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

static_assert(daysFromCivil(1970, 1, 1) == 0 && daysFromCivil(2000, 3, 1) == 11017);

// False when a field is out of range (years 1601-9999, as Windows' SYSTEMTIME allows).
constexpr bool microsecondsOf(int year, int month, int day, int hour, int minute, int second,
                              int64_t microsecond, int64_t& out)
{
    constexpr int kDaysIn[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1601 || year > 9999 || month < 1 || month > 12 || day < 1 || day > kDaysIn[month - 1] ||
        hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60 || microsecond < 0 ||
        microsecond >= 1000000)
        return false;
    out = daysFromCivil(year, month, day) * kMicrosecondsPerDay +
          ((int64_t(hour) * 60 + minute) * 60 + second) * 1000000 + microsecond;
    return true;
}

} // namespace capture_clock
