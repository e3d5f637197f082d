#include "candump_reader.h"

#include "capture_text.h"

using namespace capture_text;

namespace {

constexpr uint32_t kErrorFlag = 0x20000000;
constexpr uint32_t kFlagBits = 0xE0000000;
constexpr uint32_t kLargestStandardId = 0x7FF;
constexpr size_t kStandardIdDigits = 3;
constexpr size_t kLongestFdData = 64;
// Before 1990 a time is a counter from some other zero, not Unix time.
constexpr int64_t kEarliestUnixStart = int64_t(631152000) * 1000000;

enum class Kind { Frame, Fd, Malformed };

// "(seconds.fraction)" in microseconds.
bool parseTime(std::string_view word, int64_t& time)
{
    return word.size() > 2 && word.front() == '(' && word.back() == ')' &&
           parseFixed(word.substr(1, word.size() - 2), 6, time);
}

// Hex byte pairs, optionally separated by dots as can-utils allows; at most `most` bytes.
bool parseData(std::string_view text, size_t most, uint8_t* data, size_t& count)
{
    count = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '.' && count > 0 && i + 1 < text.size()) {
            ++i;
            continue;
        }
        if (i + 1 >= text.size() || count == most)
            return false;
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        if (data != nullptr)
            data[count] = static_cast<uint8_t>(high << 4 | low);
        ++count;
        i += 2;
    }
    return true;
}

// What follows '#': data, R[length], or #flags data for CAN FD; a length code of 9-15 after eight
// bytes ("_F") only says eight bytes were sent.
Kind parsePayload(std::string_view text, CaptureFrame& frame)
{
    if (!text.empty() && text.front() == '#') {
        size_t count = 0;
        return text.size() >= 2 && hexDigit(text[1]) >= 0 && parseData(text.substr(2), kLongestFdData, nullptr, count)
                   ? Kind::Fd
                   : Kind::Malformed;
    }
    if (!text.empty() && (text.front() == 'R' || text.front() == 'r')) {
        frame.flags |= CaptureFrame::Remote;
        text.remove_prefix(1);
        if (!text.empty() && text.front() >= '0' && text.front() <= '8') {
            frame.bytes = static_cast<uint8_t>(text.front() - '0');
            text.remove_prefix(1);
        }
        return text.empty() ? Kind::Frame : Kind::Malformed;
    }
    const size_t lengthCode = text.size() >= 2 && text[text.size() - 2] == '_' ? 2 : 0;
    size_t count = 0;
    if (!parseData(text.substr(0, text.size() - lengthCode), 8, frame.data, count))
        return Kind::Malformed;
    if (lengthCode != 0 && (count != 8 || hexDigit(text.back()) < 9))
        return Kind::Malformed;
    frame.bytes = static_cast<uint8_t>(count);
    return Kind::Frame;
}

} // namespace

bool CandumpReader::recognises(std::string_view head)
{
    Words words(firstLine(head));
    int64_t time = 0;
    if (!parseTime(words.next(), time) || words.next().empty())
        return false;
    const std::string_view frame = words.next();
    const size_t hash = frame.find('#');
    uint32_t id = 0;
    return hash != std::string_view::npos && parseHex(frame.substr(0, hash), id);
}

void CandumpReader::readLine(std::string_view line, std::vector<CaptureFrame>& out)
{
    Words words(line);
    if (words.atEnd())
        return;
    int64_t time = 0;
    const bool timed = parseTime(words.next(), time);
    const std::string_view interface = words.next();
    const std::string_view text = words.next();
    const std::string_view direction = words.next();
    const bool sent = sameNoCase(direction, "T");
    const size_t hash = text.find('#');
    uint32_t id = 0;
    if (!timed || interface.empty() || hash == std::string_view::npos ||
        !(direction.empty() || sent || sameNoCase(direction, "R")) || !words.atEnd() ||
        !parseHex(text.substr(0, hash), id)) {
        notUnderstood(line);
        return;
    }
    CaptureFrame frame;
    if (hash > kStandardIdDigits) {
        if ((id & kFlagBits & ~kErrorFlag) != 0) {
            notUnderstood(line);
            return;
        }
        frame.flags = (id & kErrorFlag) != 0 ? CaptureFrame::Error : CaptureFrame::Extended;
        id &= ~kFlagBits;
    } else if (id > kLargestStandardId) {
        notUnderstood(line);
        return;
    }
    if (sent)
        frame.flags |= CaptureFrame::Transmitted;
    frame.id = id;
    const Kind kind = parsePayload(text.substr(hash + 1), frame);
    if (kind == Kind::Malformed || (kind == Kind::Frame && frame.has(CaptureFrame::Error) &&
                                    frame.has(CaptureFrame::Remote))) {
        notUnderstood(line);
        return;
    }
    if (!started_) {
        started_ = true;
        firstTime_ = time;
        if (time >= kEarliestUnixStart)
            summary_.start = {true, time, false};
    }
    if (kind == Kind::Fd) {
        noteFdFrame(here());
        return;
    }
    frame.time = time - firstTime_;
    add(out, frame);
}
