#include "trc_reader.h"

#include "capture_clock.h"
#include "capture_text.h"

#include <algorithm>

using namespace capture_text;

namespace {

constexpr uint32_t kLargestStandardId = 0x7FF;
constexpr uint32_t kLargestExtendedId = 0x1FFFFFFF;
constexpr size_t kStandardIdDigits = 4;
constexpr uint32_t kLargestLengthCode = 15;
// A TRC line has at most a dozen columns and 64 data bytes.
constexpr int kMostWords = 96;
// ;$STARTTIME counts days from 1899-12-30; read with ten decimals.
constexpr int kDayDecimals = 10;
constexpr int64_t kDayUnits = 10000000000;
constexpr int64_t kStartEpochDays = capture_clock::daysFromCivil(1899, 12, 30);

bool isMessageNumber(std::string_view word)
{
    uint32_t number = 0;
    return word.size() >= 2 && word.back() == ')' && parseDecimal(word.substr(0, word.size() - 1), number);
}

int splitWords(std::string_view line, std::string_view* words)
{
    Words reader(line);
    int count = 0;
    for (std::string_view word = reader.next(); !word.empty() && count < kMostWords; word = reader.next())
        words[count++] = word;
    return reader.atEnd() ? count : -1;
}

bool readId(std::string_view text, CaptureFrame& frame)
{
    uint32_t id = 0;
    const bool extended = text.size() > kStandardIdDigits;
    if (!parseHex(text, id) || id > (extended ? kLargestExtendedId : kLargestStandardId))
        return false;
    frame.id = id;
    if (extended)
        frame.flags |= CaptureFrame::Extended;
    return true;
}

bool readData(const std::string_view* words, int count, int first, CaptureFrame& frame)
{
    if (first < 0 || first + frame.bytes > count)
        return false;
    for (int i = 0; i < frame.bytes; ++i) {
        if (words[first + i].size() != 2 || !parseByte(words[first + i], 16, frame.data[i]))
            return false;
    }
    return true;
}

bool readLengthCode(std::string_view text, CaptureFrame& frame)
{
    uint32_t code = 0;
    if (!parseDecimal(text, code) || code > kLargestLengthCode)
        return false;
    frame.bytes = static_cast<uint8_t>(std::min<uint32_t>(code, 8));
    return true;
}

} // namespace

bool TrcReader::recognises(std::string_view head)
{
    bool comments = false;
    while (true) {
        const std::string_view line = firstLine(head);
        if (line.empty())
            return comments;
        if (line.front() != ';')
            return comments && isMessageNumber(Words(line).next());
        if (line.substr(0, 13) == ";$FILEVERSION")
            return true;
        comments = true;
        head.remove_prefix(static_cast<size_t>(line.data() + line.size() - head.data()));
    }
}

void TrcReader::readLine(std::string_view line, std::vector<CaptureFrame>& out)
{
    if (Words(line).atEnd())
        return;
    if (line.front() == ';')
        readHeader(line);
    else if (version_ >= 20)
        readVersion2(line, out);
    else if (version_ <= 11)
        readVersion1(line, out);
    else
        skipped("TRC " + versionText_ + " messages (this version is not read)");
}

void TrcReader::readHeader(std::string_view line)
{
    const size_t equals = line.find('=');
    const std::string_view key = line.substr(0, equals);
    const std::string_view value = equals == std::string_view::npos ? std::string_view() : Words(line.substr(equals + 1)).next();
    if (key == ";$FILEVERSION") {
        static constexpr std::string_view kVersions[] = {"1.0", "1.1", "1.2", "1.3", "2.0", "2.1"};
        const auto* known = std::find(std::begin(kVersions), std::end(kVersions), value);
        if (known == std::end(kVersions)) {
            notUnderstood(line);
            return;
        }
        versionText_ = std::string(value);
        version_ = (value[0] - '0') * 10 + (value[2] - '0');
        // The columns a version has unless a ;$COLUMNS line says otherwise.
        if (!columns_.given)
            setColumns(version_ == 20 ? "N,O,T,I,d,l,D" : "N,O,T,B,I,d,R,L,D");
    } else if (key == ";$STARTTIME") {
        int64_t days = 0;
        if (!parseFixed(value, kDayDecimals, days) || days < 0) {
            notUnderstood(line);
            return;
        }
        const int64_t whole = days / kDayUnits;
        const int64_t fraction = days % kDayUnits;
        summary_.start = {true,
                          (whole + kStartEpochDays) * capture_clock::kMicrosecondsPerDay +
                              fraction * (capture_clock::kMicrosecondsPerDay / 1000000) / (kDayUnits / 1000000),
                          true};
    } else if (key == ";$COLUMNS") {
        setColumns(value);
        columns_.given = true;
    }
}

void TrcReader::setColumns(std::string_view letters)
{
    columns_ = Columns();
    int index = 0;
    for (size_t i = 0; i < letters.size(); i += 2, ++index) {
        if (i + 1 < letters.size() && letters[i + 1] != ',')
            break;
        switch (letters[i]) {
        case 'O': columns_.offset = index; break;
        case 'T': columns_.type = index; break;
        case 'I': columns_.id = index; break;
        case 'd': columns_.direction = index; break;
        case 'l': columns_.length = index; break;
        case 'L': columns_.lengthCode = index; break;
        case 'D': columns_.data = index; break;
        default: break;
        }
    }
}

void TrcReader::readVersion1(std::string_view line, std::vector<CaptureFrame>& out)
{
    std::string_view words[kMostWords];
    const int count = splitWords(line, words);
    int next = 2;
    CaptureFrame frame;
    if (count < 4 || !isMessageNumber(words[0]) || !parseFixed(words[1], 3, frame.time)) {
        notUnderstood(line);
        return;
    }
    if (version_ == 11) {
        const std::string_view type = words[next++];
        if (type == "Warng") {
            skipped("bus status lines");
            return;
        }
        if (type == "Error")
            frame.flags |= CaptureFrame::Error;
        else if (type == "Tx")
            frame.flags |= CaptureFrame::Transmitted;
        else if (type != "Rx") {
            notUnderstood(line);
            return;
        }
    }
    const std::string_view idText = words[next++];
    if (idText == "FFFFFFFF") {
        skipped("bus status lines");
        return;
    }
    if (next >= count || !readId(idText, frame) || !readLengthCode(words[next++], frame)) {
        notUnderstood(line);
        return;
    }
    if (next < count && words[next] == "RTR") {
        frame.flags |= CaptureFrame::Remote;
        ++next;
    } else if (next < count && words[next] == "ERROR") {
        frame.flags |= CaptureFrame::Error;
        ++next;
    }
    if (frame.has(CaptureFrame::Error))
        frame.flags &= static_cast<uint8_t>(~CaptureFrame::Extended);
    if (!frame.has(CaptureFrame::Remote) && !readData(words, count, next, frame)) {
        notUnderstood(line);
        return;
    }
    add(out, frame);
}

void TrcReader::readVersion2(std::string_view line, std::vector<CaptureFrame>& out)
{
    std::string_view words[kMostWords];
    const int count = splitWords(line, words);
    const Columns& c = columns_;
    CaptureFrame frame;
    if (c.type < 0 || c.offset < 0 || std::max(c.type, c.offset) >= count ||
        !parseFixed(words[c.offset], 3, frame.time)) {
        notUnderstood(line);
        return;
    }
    const std::string_view type = words[c.type];
    if (type == "FD" || type == "FB" || type == "FE" || type == "BI") {
        noteFdFrame(here());
        return;
    }
    if (type == "ER") {
        // Its columns differ from a frame's; its detail bytes are not read.
        frame.flags = CaptureFrame::Error;
        add(out, frame);
        return;
    }
    if (type == "ST" || type == "EC" || type == "EV") {
        skipped(type == "ST" ? "hardware status lines" : type == "EC" ? "error counter lines" : "event lines");
        return;
    }
    const bool remote = type == "RR";
    uint32_t length = 0;
    const bool lengthRead = c.length >= 0 ? c.length < count && parseDecimal(words[c.length], length) && length <= 8
                                          : c.lengthCode >= 0 && c.lengthCode < count &&
                                                readLengthCode(words[c.lengthCode], frame);
    if (c.length >= 0)
        frame.bytes = static_cast<uint8_t>(length);
    const std::string_view direction = c.direction >= 0 && c.direction < count ? words[c.direction] : "Rx";
    if (!(remote || type == "DT") || !lengthRead || c.id < 0 || c.id >= count || !readId(words[c.id], frame) ||
        !(direction == "Rx" || direction == "Tx") || (!remote && !readData(words, count, c.data, frame))) {
        notUnderstood(line);
        return;
    }
    if (remote)
        frame.flags |= CaptureFrame::Remote;
    if (direction == "Tx")
        frame.flags |= CaptureFrame::Transmitted;
    add(out, frame);
}
