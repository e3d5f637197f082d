#include "frame_time.h"

namespace travik {

namespace {

QChar digit(uint32_t value)
{
    return QLatin1Char(static_cast<char>('0' + value));
}

} // namespace

QString formatFrameTime(uint32_t time)
{
    // Built right to left in a local buffer: the log formats this for every visible row on each
    // repaint, so the returned string is the only allocation.
    constexpr int kCapacity = 16; // "429496.729.5" at most
    QChar text[kCapacity];
    int first = kCapacity;

    const uint32_t tenths = time % 10;
    const uint32_t rest = time / 10;
    uint32_t seconds = rest / 1000;
    uint32_t milliseconds = rest % 1000;

    text[--first] = digit(tenths);
    text[--first] = QLatin1Char('.');
    for (int i = 0; i < 3; ++i) {
        text[--first] = digit(milliseconds % 10);
        milliseconds /= 10;
    }
    text[--first] = QLatin1Char('.');
    do {
        text[--first] = digit(seconds % 10);
        seconds /= 10;
    } while (seconds != 0);

    return QString(text + first, kCapacity - first);
}

} // namespace travik
