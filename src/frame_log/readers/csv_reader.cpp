#include "csv_reader.h"

#include "capture_text.h"

#include <algorithm>
#include <array>

using namespace capture_text;

namespace {

constexpr std::string_view kPythonCanHeader = "timestamp,arbitration_id,extended,remote,error,dlc,data";
// The console's header from its second field on; the first is "N°", in UTF-8 as the console writes it.
constexpr std::string_view kConsoleHeader[] = {"Time", "COB-ID", "Nbyte", "B1", "B2", "B3", "B4",
                                               "B5",   "B6",     "B7",    "B8", "Data (hex)", "Type"};
constexpr size_t kConsoleFields = 14;
constexpr size_t kConsoleDataCells = 8;
constexpr uint32_t kLargestStandardId = 0x7FF;
constexpr uint32_t kLargestExtendedId = 0x1FFFFFFF;
constexpr uint32_t kLongestFdData = 64;
constexpr int64_t kEarliestUnixStart = int64_t(631152000) * 1000000;

// The fields of a line without quotes, split at commas; false when there are not exactly `count`.
template <size_t count>
bool splitFields(std::string_view line, std::array<std::string_view, count>& fields)
{
    if (static_cast<size_t>(std::count(line.begin(), line.end(), ',')) != count - 1)
        return false;
    for (std::string_view& field : fields) {
        const size_t comma = line.find(',');
        field = line.substr(0, comma);
        line.remove_prefix(comma == std::string_view::npos ? line.size() : comma + 1);
    }
    return true;
}

bool parseFlag(std::string_view text, bool& flag)
{
    flag = text == "1";
    return flag || text == "0";
}

// The fields of a line split at commas outside double quotes, each with its quotes; false when
// there are not exactly `count`.
template <size_t count>
bool splitQuotedFields(std::string_view line, std::array<std::string_view, count>& fields)
{
    size_t field = 0;
    size_t start = 0;
    bool quoted = false;
    for (size_t i = 0; i <= line.size(); ++i) {
        if (i < line.size() && line[i] == '"') {
            quoted = !quoted;
        } else if (i == line.size() || (line[i] == ',' && !quoted)) {
            if (field == count)
                return false;
            fields[field++] = line.substr(start, i - start);
            start = i + 1;
        }
    }
    return field == count && !quoted;
}

// The text of a cell: ="text" as the console writes it, "text" (or "=""text""", a quoted formula) as
// a spreadsheet saves it, or bare text. A text with quotes of its own keeps them, and is then not a
// text the console writes.
std::string_view cellText(std::string_view cell)
{
    if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"') {
        cell = cell.substr(1, cell.size() - 2);
        if (cell.size() >= 5 && cell.substr(0, 3) == "=\"\"" && cell.substr(cell.size() - 2) == "\"\"")
            return cell.substr(3, cell.size() - 5);
        return cell;
    }
    if (cell.size() >= 3 && cell.substr(0, 2) == "=\"" && cell.back() == '"')
        return cell.substr(2, cell.size() - 3);
    return cell;
}

bool isConsoleHeader(std::string_view line)
{
    std::array<std::string_view, kConsoleFields> fields;
    if (!splitQuotedFields(line, fields))
        return false;
    for (size_t i = 1; i < kConsoleFields; ++i) {
        if (cellText(fields[i]) != kConsoleHeader[i - 1])
            return false;
    }
    return true;
}

// Up to `most` decimal digits.
bool parseLongDecimal(std::string_view text, size_t most, int64_t& value)
{
    if (text.empty() || text.size() > most)
        return false;
    int64_t v = 0;
    for (char c : text) {
        if (!isDigit(c))
            return false;
        v = v * 10 + (c - '0');
    }
    value = v;
    return true;
}

// "[-]seconds.milliseconds.tenths" or "[-]seconds.milliseconds.microseconds", in microseconds.
bool parseConsoleTime(std::string_view text, int64_t& time)
{
    constexpr size_t kMostSecondDigits = 12;
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    const size_t first = text.find('.');
    const size_t second = first == std::string_view::npos ? first : text.find('.', first + 1);
    if (second == std::string_view::npos)
        return false;
    const std::string_view fraction = text.substr(second + 1);
    int64_t seconds = 0;
    int64_t milliseconds = 0;
    int64_t rest = 0;
    if (!parseLongDecimal(text.substr(0, first), kMostSecondDigits, seconds) || second - first != 4 ||
        !parseLongDecimal(text.substr(first + 1, 3), 3, milliseconds) ||
        (fraction.size() != 1 && fraction.size() != 3) || !parseLongDecimal(fraction, 3, rest))
        return false;
    time = seconds * 1000000 + milliseconds * 1000 + (fraction.size() == 1 ? rest * 100 : rest);
    if (negative)
        time = -time;
    return true;
}

// "Standard", "Extended" or "Error", then "remote" and "Tx" where they apply.
bool parseConsoleType(std::string_view text, uint8_t& flags)
{
    Words words(text);
    const std::string_view base = words.next();
    if (sameNoCase(base, "Extended"))
        flags = CaptureFrame::Extended;
    else if (sameNoCase(base, "Error"))
        flags = CaptureFrame::Error;
    else if (sameNoCase(base, "Standard"))
        flags = 0;
    else
        return false;
    std::string_view word = words.next();
    if (sameNoCase(word, "remote")) {
        flags |= CaptureFrame::Remote;
        word = words.next();
    }
    if (sameNoCase(word, "Tx")) {
        flags |= CaptureFrame::Transmitted;
        word = words.next();
    }
    return word.empty() && (flags & (CaptureFrame::Error | CaptureFrame::Remote)) !=
                               (CaptureFrame::Error | CaptureFrame::Remote);
}

// "0A FF": the bytes in hexadecimal, separated by single spaces.
bool parseSpacedHex(std::string_view text, const uint8_t* data, size_t bytes)
{
    if (text.size() != (bytes == 0 ? 0 : bytes * 3 - 1))
        return false;
    for (size_t b = 0; b < bytes; ++b) {
        const int high = hexDigit(text[3 * b]);
        const int low = hexDigit(text[3 * b + 1]);
        if (high < 0 || low < 0 || data[b] != (high << 4 | low) || (b + 1 < bytes && text[3 * b + 2] != ' '))
            return false;
    }
    return true;
}

int base64Digit(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    return c == '+' ? 62 : c == '/' ? 63 : -1;
}

// Standard base64 with padding; at most `room` bytes.
bool decodeBase64(std::string_view text, uint8_t* out, size_t room, size_t& length)
{
    length = 0;
    if (text.size() % 4 != 0)
        return false;
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        const int padding = last ? (text[i + 3] == '=') + (text[i + 2] == '=' && text[i + 3] == '=') : 0;
        uint32_t group = 0;
        for (int k = 0; k < 4; ++k) {
            const int digit = k >= 4 - padding ? 0 : base64Digit(text[i + static_cast<size_t>(k)]);
            if (digit < 0)
                return false;
            group = group << 6 | static_cast<uint32_t>(digit);
        }
        const size_t bytes = 3 - static_cast<size_t>(padding);
        if (length + bytes > room)
            return false;
        for (size_t k = 0; k < bytes; ++k)
            out[length++] = static_cast<uint8_t>(group >> (16 - 8 * k));
    }
    return true;
}

} // namespace

bool CsvReader::recognisesPythonCan(std::string_view head)
{
    return firstLine(head) == kPythonCanHeader;
}

bool CsvReader::recognisesConsole(std::string_view head)
{
    return isConsoleHeader(firstLine(head));
}

void CsvReader::readLine(std::string_view line, std::vector<CaptureFrame>& out)
{
    if (Words(line).atEnd())
        return;
    if (header_) {
        header_ = false;
        if (flavour_ == Flavour::PythonCan ? line == kPythonCanHeader : isConsoleHeader(line))
            return;
    }
    if (flavour_ == Flavour::PythonCan)
        readPythonCan(line, out);
    else
        readConsole(line, out);
}

void CsvReader::setTime(CaptureFrame& frame, int64_t time)
{
    if (!started_) {
        started_ = true;
        firstTime_ = time;
        if (flavour_ == Flavour::PythonCan && time >= kEarliestUnixStart)
            summary_.start = {true, time, false};
    }
    frame.time = time - firstTime_;
}

void CsvReader::readPythonCan(std::string_view line, std::vector<CaptureFrame>& out)
{
    std::array<std::string_view, 7> fields;
    int64_t time = 0;
    bool extended = false;
    bool remote = false;
    bool error = false;
    uint32_t id = 0;
    uint32_t length = 0;
    uint8_t data[kLongestFdData];
    size_t dataBytes = 0;
    const bool read = splitFields(line, fields) && parseFixed(fields[0], 6, time, true) &&
                      parseFlag(fields[2], extended) && parseFlag(fields[3], remote) && parseFlag(fields[4], error) &&
                      parseDecimal(fields[5], length) && length <= kLongestFdData &&
                      decodeBase64(fields[6], data, sizeof data, dataBytes);
    std::string_view idText = fields[1];
    if (idText.substr(0, 2) == "0x" || idText.substr(0, 2) == "0X")
        idText.remove_prefix(2);
    if (!read || !parseHex(idText, id) || id > (extended || error ? kLargestExtendedId : kLargestStandardId) ||
        (remote ? dataBytes != 0 : dataBytes != length)) {
        notUnderstood(line);
        return;
    }
    CaptureFrame frame;
    setTime(frame, time);
    if (length > 8) {
        noteFdFrame(here());
        return;
    }
    frame.id = id;
    frame.flags = static_cast<uint8_t>((extended ? CaptureFrame::Extended : 0) | (remote ? CaptureFrame::Remote : 0) |
                                       (error ? CaptureFrame::Error : 0));
    frame.bytes = static_cast<uint8_t>(length);
    if (!remote)
        std::copy(data, data + dataBytes, frame.data);
    add(out, frame);
}

void CsvReader::readConsole(std::string_view line, std::vector<CaptureFrame>& out)
{
    std::array<std::string_view, kConsoleFields> fields;
    int64_t number = 0;
    int64_t time = 0;
    uint32_t id = 0;
    uint32_t length = 0;
    CaptureFrame frame;
    bool read = splitQuotedFields(line, fields) && parseLongDecimal(cellText(fields[0]), 19, number) &&
                parseConsoleTime(cellText(fields[1]), time) && parseHex(cellText(fields[2]), id) &&
                parseDecimal(cellText(fields[3]), length) && length <= kConsoleDataCells &&
                parseConsoleType(cellText(fields[13]), frame.flags);
    const bool remote = frame.has(CaptureFrame::Remote);
    const size_t bytes = remote || !read ? 0 : length;
    for (size_t b = 0; read && b < kConsoleDataCells; ++b) {
        const std::string_view cell = cellText(fields[4 + b]);
        uint32_t value = 0;
        read = b < bytes ? parseDecimal(cell, value) && value <= 0xFF : cell.empty();
        frame.data[b] = static_cast<uint8_t>(value);
    }
    const bool wide = frame.has(CaptureFrame::Extended) || frame.has(CaptureFrame::Error);
    if (!read || id > (wide ? kLargestExtendedId : kLargestStandardId) ||
        !parseSpacedHex(cellText(fields[12]), frame.data, bytes)) {
        notUnderstood(line);
        return;
    }
    setTime(frame, time);
    frame.id = id;
    frame.bytes = static_cast<uint8_t>(length);
    add(out, frame);
}
