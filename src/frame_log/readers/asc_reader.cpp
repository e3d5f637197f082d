#include "asc_reader.h"

#include "asc_date.h"
#include "capture_text.h"

#include <algorithm>

using namespace capture_text;

namespace {

constexpr uint32_t kLargestStandardId = 0x7FF;
constexpr uint32_t kLargestExtendedId = 0x1FFFFFFF;
constexpr uint32_t kLargestLengthCode = 15;
constexpr uint32_t kLongestFdData = 64;
// Flags of a CANFD line: a CAN FD frame (EDL), a remote frame.
constexpr uint32_t kFdFlagEdl = 0x1000;
constexpr uint32_t kFdFlagRemote = 0x10;

bool isHeaderLine(std::string_view line)
{
    Words words(line);
    const std::string_view first = words.next();
    const std::string_view second = words.next();
    return sameNoCase(first, "date") || (sameNoCase(first, "base") && (sameNoCase(second, "hex") || sameNoCase(second, "dec"))) ||
           (sameNoCase(first, "begin") && sameNoCase(second, "triggerblock"));
}

bool isDecimal(std::string_view text)
{
    uint32_t value = 0;
    return parseDecimal(text, value);
}

} // namespace

bool AscReader::recognises(std::string_view head)
{
    // The header comes first, perhaps after comments.
    constexpr int kLinesLookedAt = 8;
    for (int i = 0; i < kLinesLookedAt; ++i) {
        const std::string_view line = firstLine(head);
        if (line.empty())
            return false;
        if (isHeaderLine(line))
            return true;
        if (Words(line).next().substr(0, 2) != "//")
            return false;
        head.remove_prefix(static_cast<size_t>(line.data() + line.size() - head.data()));
    }
    return false;
}

void AscReader::readLine(std::string_view line, std::vector<CaptureFrame>& out)
{
    Words words(line);
    const std::string_view first = words.next();
    if (first.empty() || first.substr(0, 2) == "//")
        return;
    if (isDigit(first.front()))
        readEvent(first, words.rest(), line, out);
    else
        readHeader(first, words.rest(), line);
}

void AscReader::readHeader(std::string_view keyword, std::string_view rest, std::string_view line)
{
    Words words(rest);
    const std::string_view second = words.next();
    if (sameNoCase(keyword, "date")) {
        int64_t date = 0;
        if (!parseAscDate(rest, date)) {
            notUnderstood(line);
        } else if (!summary_.start.known) {
            summary_.start = {true, date, true};
        }
    } else if (sameNoCase(keyword, "base")) {
        const std::string_view timestamps = words.next();
        const std::string_view kind = words.next();
        const bool hex = sameNoCase(second, "hex");
        const bool relative = sameNoCase(kind, "relative");
        if ((!hex && !sameNoCase(second, "dec")) || !words.atEnd() ||
            !(timestamps.empty() || (sameNoCase(timestamps, "timestamps") && (relative || sameNoCase(kind, "absolute"))))) {
            notUnderstood(line);
            return;
        }
        base_ = hex ? 16 : 10;
        relative_ = relative;
    } else if (sameNoCase(keyword, "begin") && sameNoCase(second, "triggerblock")) {
        lastTime_ = 0;
        int64_t date = 0;
        if (words.atEnd())
            return;
        if (!parseAscDate(words.rest(), date)) {
            notUnderstood(line);
        } else if (!summary_.start.known || !eventsSeen_) {
            // python-can notes when the file was made in the date line and the first frame's time here.
            summary_.start = {true, date, true};
            blockOffset_ = 0;
        } else {
            blockOffset_ = date - summary_.start.microseconds;
        }
    } else if (sameNoCase(keyword, "end") && sameNoCase(second, "triggerblock")) {
        return;
    } else if (sameNoCase(keyword, "internal") || (sameNoCase(keyword, "no") && sameNoCase(second, "internal"))) {
        return; // whether internal events were logged
    } else {
        notUnderstood(line);
    }
}

void AscReader::readEvent(std::string_view timeText, std::string_view rest, std::string_view line,
                          std::vector<CaptureFrame>& out)
{
    int64_t time = 0;
    if (!parseFixed(timeText, 6, time)) {
        notUnderstood(line);
        return;
    }
    if (relative_) {
        time += lastTime_;
        lastTime_ = time;
    }
    time += blockOffset_;
    eventsSeen_ = true;

    Words words(rest);
    const std::string_view second = words.next();
    if (sameNoCase(second, "CANFD")) {
        readFd(words.rest(), time, line, out);
    } else if (isDecimal(second)) {
        readClassic(words.rest(), time, line, out);
    } else if (second == "Start" && words.next() == "of" && words.next() == "measurement") {
        return;
    } else if (second == "SV:") {
        skipped("system variable lines");
    } else if (second == "J1939TP") {
        skipped("J1939 transport protocol lines");
    } else if (second == "CAN" && isDecimal(words.next()) && startsNoCase(words.next(), "Status:")) {
        skipped("CAN controller status lines");
    } else {
        notUnderstood(line);
    }
}

bool AscReader::readId(std::string_view text, CaptureFrame& frame) const
{
    const bool extended = !text.empty() && (text.back() == 'x' || text.back() == 'X');
    if (extended)
        text.remove_suffix(1);
    uint32_t id = 0;
    if (!parseNumber(text, base_, id) || id > (extended ? kLargestExtendedId : kLargestStandardId))
        return false;
    frame.id = id;
    if (extended)
        frame.flags |= CaptureFrame::Extended;
    return true;
}

void AscReader::readClassic(std::string_view rest, int64_t time, std::string_view line, std::vector<CaptureFrame>& out)
{
    Words words(rest);
    const std::string_view third = words.next();
    CaptureFrame frame;
    frame.time = time;
    if (sameNoCase(third, "ErrorFrame")) {
        frame.flags = CaptureFrame::Error;
        add(out, frame);
        return;
    }
    if (startsNoCase(third, "Statistic:")) {
        skipped("bus statistics lines");
        return;
    }
    if (startsNoCase(third, "Status:")) {
        skipped("CAN controller status lines");
        return;
    }
    const std::string_view direction = words.next();
    if (direction == "TxRq") {
        skipped("transmit requests");
        return;
    }
    const std::string_view type = words.next();
    const bool remote = sameNoCase(type, "r");
    uint32_t length = 0;
    const std::string_view lengthText = words.next();
    const bool hasLength = parseNumber(lengthText, base_, length);
    if (!readId(third, frame) || !(direction == "Rx" || direction == "Tx") || !(remote || sameNoCase(type, "d")) ||
        (!remote && !hasLength) || (hasLength && length > kLargestLengthCode)) {
        notUnderstood(line);
        return;
    }
    if (direction == "Tx")
        frame.flags |= CaptureFrame::Transmitted;
    // A length code of 9-15 means eight bytes on classic CAN.
    frame.bytes = static_cast<uint8_t>(std::min<uint32_t>(length, 8));
    if (remote) {
        frame.flags |= CaptureFrame::Remote;
    } else {
        for (int i = 0; i < frame.bytes; ++i) {
            if (!parseByte(words.next(), base_, frame.data[i])) {
                notUnderstood(line);
                return;
            }
        }
    }
    add(out, frame);
}

void AscReader::readFd(std::string_view rest, int64_t time, std::string_view line, std::vector<CaptureFrame>& out)
{
    Words words(rest);
    const std::string_view channel = words.next();
    const std::string_view direction = words.next();
    const std::string_view idText = words.next();
    CaptureFrame frame;
    frame.time = time;
    if (!isDecimal(channel) || !(direction == "Rx" || direction == "Tx" || direction == "TxRq")) {
        notUnderstood(line);
        return;
    }
    if (sameNoCase(idText, "ErrorFrame")) {
        frame.flags = CaptureFrame::Error;
        add(out, frame);
        return;
    }
    // A symbolic name may stand between the identifier and the bit rate switch.
    std::string_view brs = words.next();
    if (!isDecimal(brs))
        brs = words.next();
    const std::string_view esi = words.next();
    uint32_t lengthCode = 0;
    uint32_t length = 0;
    if (!readId(idText, frame) || !(brs == "0" || brs == "1") || !(esi == "0" || esi == "1") ||
        !parseNumber(words.next(), base_, lengthCode) || lengthCode > kLargestLengthCode ||
        !parseDecimal(words.next(), length) || length > kLongestFdData) {
        notUnderstood(line);
        return;
    }
    uint8_t data[kLongestFdData];
    for (uint32_t i = 0; i < length; ++i) {
        if (!parseByte(words.next(), base_, data[i])) {
            notUnderstood(line);
            return;
        }
    }
    words.next(); // message duration
    words.next(); // message length in bits
    uint32_t flags = kFdFlagEdl;
    const std::string_view flagsText = words.next();
    if (!flagsText.empty() && !parseHex(flagsText, flags)) {
        notUnderstood(line);
        return;
    }
    if (direction == "TxRq") {
        skipped("transmit requests");
        return;
    }
    if ((flags & kFdFlagEdl) != 0 || length > 8 || lengthCode > 8) {
        noteFdFrame(here());
        return;
    }
    if (direction == "Tx")
        frame.flags |= CaptureFrame::Transmitted;
    if ((flags & kFdFlagRemote) != 0) {
        frame.flags |= CaptureFrame::Remote;
        frame.bytes = static_cast<uint8_t>(lengthCode);
    } else {
        frame.bytes = static_cast<uint8_t>(length);
        std::copy(data, data + length, frame.data);
    }
    add(out, frame);
}
