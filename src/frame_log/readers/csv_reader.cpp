#include "csv_reader.h"

#include "capture_text.h"

#include <algorithm>
#include <array>

using namespace capture_text;

namespace {

constexpr std::string_view kPythonCanHeader = "timestamp,arbitration_id,extended,remote,error,dlc,data";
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

void CsvReader::readLine(std::string_view line, std::vector<CaptureFrame>& out)
{
    if (Words(line).atEnd())
        return;
    if (header_) {
        header_ = false;
        if (line == kPythonCanHeader)
            return;
    }
    if (flavour_ == Flavour::PythonCan)
        readPythonCan(line, out);
}

void CsvReader::setTime(CaptureFrame& frame, int64_t time)
{
    if (!started_) {
        started_ = true;
        firstTime_ = time;
        if (time >= kEarliestUnixStart)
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
