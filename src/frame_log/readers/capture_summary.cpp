#include "capture_summary.h"

namespace {

constexpr size_t kShownTextBytes = 60;

std::string counted(int64_t count, const char* one, const char* many)
{
    return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

} // namespace

std::string CapturePlace::text() const
{
    if (unit == Unit::Line)
        return "line " + std::to_string(at);
    if (inner < 0)
        return "byte " + std::to_string(at);
    return "byte " + std::to_string(inner) + " of the log container at byte " + std::to_string(at);
}

std::string CaptureSummary::shortened(std::string_view text)
{
    const bool cut = text.size() > kShownTextBytes;
    size_t length = cut ? kShownTextBytes : text.size();
    // Never cut a UTF-8 sequence in two.
    while (cut && length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    std::string shown(text.substr(0, length));
    for (char& c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            c = '?';
    }
    if (cut)
        shown += "\u2026";
    return shown;
}

std::vector<std::string> CaptureSummary::describe() const
{
    std::vector<std::string> lines;
    std::string read = counted(frames, "frame", "frames") + " read";
    if (errorFrames > 0)
        read += ", " + counted(errorFrames, "of them an error frame", "of them error frames");
    lines.push_back(read);
    if (notUnderstood > 0) {
        const bool text = firstNotUnderstood.unit == CapturePlace::Unit::Line;
        lines.push_back(counted(notUnderstood, text ? "line" : "object", text ? "lines" : "objects") +
                        " not understood, first at " + firstNotUnderstood.text() + ": " +
                        firstNotUnderstoodText);
    }
    if (fdFrames > 0)
        lines.push_back(counted(fdFrames, "CAN FD frame", "CAN FD frames") + " not shown, first at " +
                        firstFdFrame.text() + ": the console shows classic CAN frames only");
    for (const CaptureSkipped& s : skipped)
        lines.push_back(s.kind + " skipped: " + std::to_string(s.count) + ", first at " + s.first.text());
    return lines;
}
