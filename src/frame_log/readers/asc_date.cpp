#include "asc_date.h"

#include "capture_clock.h"
#include "capture_text.h"

using namespace capture_text;

namespace {

constexpr int64_t kMinuteWithLeapSecond = 61 * 1000000;

int monthOf(std::string_view name)
{
    static constexpr std::string_view kEnglish[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                    "jul", "aug", "sep", "oct", "nov", "dec"};
    for (int m = 0; m < 12; ++m) {
        if (sameNoCase(name, kEnglish[m]))
            return m + 1;
    }
    struct German {
        std::string_view name;
        int month;
    };
    static constexpr German kGerman[] = {{"M\xC3\xA4r", 3}, {"Mrz", 3}, {"Mai", 5}, {"Okt", 10}, {"Dez", 12}};
    for (const German& g : kGerman) {
        if (sameNoCase(name, g.name))
            return g.month;
    }
    return 0;
}

} // namespace

bool parseAscDate(std::string_view text, int64_t& microseconds)
{
    Words words(text);
    words.next(); // the day of the week
    const int month = monthOf(words.next());
    uint32_t day = 0;
    if (month == 0 || !parseDecimal(words.next(), day))
        return false;
    const std::string_view clock = words.next();
    std::string_view yearText = words.next();
    int pm = -1;
    if (sameNoCase(yearText, "am") || sameNoCase(yearText, "pm")) {
        pm = sameNoCase(yearText, "pm") ? 1 : 0;
        yearText = words.next();
    }
    uint32_t year = 0;
    if (!words.atEnd() || !parseDecimal(yearText, year))
        return false;

    const size_t colon1 = clock.find(':');
    const size_t colon2 = clock.find(':', colon1 == std::string_view::npos ? colon1 : colon1 + 1);
    uint32_t hour = 0;
    uint32_t minute = 0;
    int64_t second = 0;
    if (colon2 == std::string_view::npos || !parseDecimal(clock.substr(0, colon1), hour) ||
        !parseDecimal(clock.substr(colon1 + 1, colon2 - colon1 - 1), minute) ||
        !parseFixed(clock.substr(colon2 + 1), 6, second) || second < 0 || second >= kMinuteWithLeapSecond)
        return false;
    if (pm >= 0) {
        if (hour > 12)
            return false;
        hour = hour % 12 + (pm == 1 ? 12 : 0);
    }
    return capture_clock::microsecondsOf(static_cast<int>(year), month, static_cast<int>(day), static_cast<int>(hour),
                                         static_cast<int>(minute), static_cast<int>(second / 1000000),
                                         second % 1000000, microseconds);
}
