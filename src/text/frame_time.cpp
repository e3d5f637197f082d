#include "frame_time.h"

#include "ascii_digits.h"

namespace travik {

QString formatFrameTime(uint32_t time)
{
    char text[16]; // "429496.729.5" at most
    const char* end = digits::writeFrameTime(text, time);
    return QString::fromLatin1(text, static_cast<int>(end - text));
}

} // namespace travik
