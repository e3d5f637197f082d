#include "slcan_codec.h"

#include "bit_rates.h"

#include <algorithm>

namespace travik::slcan {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Hex digit values of both cases; -1 marks every other byte.
constexpr std::array<int8_t, 256> makeHexTable()
{
    std::array<int8_t, 256> table{};
    for (auto& v : table)
        v = -1;
    for (int i = 0; i < 10; ++i)
        table[static_cast<std::size_t>('0' + i)] = static_cast<int8_t>(i);
    for (int i = 0; i < 6; ++i) {
        table[static_cast<std::size_t>('A' + i)] = static_cast<int8_t>(10 + i);
        table[static_cast<std::size_t>('a' + i)] = static_cast<int8_t>(10 + i);
    }
    return table;
}
constexpr std::array<int8_t, 256> kHexValue = makeHexTable();

// Reads `count` hex digits at `text`; false if any is not a hex digit.
bool readHex(const char* text, std::size_t count, uint32_t& value)
{
    uint32_t result = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int8_t digit = kHexValue[static_cast<unsigned char>(text[i])];
        if (digit < 0)
            return false;
        result = (result << 4) | static_cast<uint32_t>(digit);
    }
    value = result;
    return true;
}

void appendHex(std::string& out, uint32_t value, int digits)
{
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out.push_back(kHexDigits[(value >> shift) & 0xF]);
}

bool isAsciiAlphanumeric(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

Line malformed()
{
    Line line;
    line.kind = LineKind::Malformed;
    return line;
}

Line decodeFrame(std::string_view text)
{
    Line line;
    line.kind = LineKind::Frame;
    BusFrame& frame = line.frame;
    const char type = text[0];
    frame.extended = type == 'T' || type == 'R';
    frame.remote = type == 'r' || type == 'R';
    const std::size_t idDigits = frame.extended ? 8 : 3;
    const std::size_t head = 1 + idDigits + 1;
    if (text.size() < head)
        return malformed();
    uint32_t id = 0;
    if (!readHex(text.data() + 1, idDigits, id) || id > (frame.extended ? kMaxExtendedId : kMaxStandardId))
        return malformed();
    const char dlc = text[head - 1];
    if (dlc < '0' || dlc > '8')
        return malformed();
    frame.id = id;
    frame.length = static_cast<uint8_t>(dlc - '0');
    const std::size_t dataDigits = frame.remote ? 0 : 2u * frame.length;
    const std::size_t rest = text.size() - head;
    if (rest != dataDigits && rest != dataDigits + 4)
        return malformed();
    for (std::size_t i = 0; i < dataDigits / 2; ++i) {
        uint32_t byte = 0;
        if (!readHex(text.data() + head + 2 * i, 2, byte))
            return malformed();
        frame.data[i] = static_cast<uint8_t>(byte);
    }
    if (rest == dataDigits + 4) {
        uint32_t stamp = 0;
        if (!readHex(text.data() + head + dataDigits, 4, stamp))
            return malformed();
        line.deviceTime = static_cast<uint16_t>(stamp);
    }
    return line;
}

} // namespace

std::optional<char> bitRateCode(int kbitPerSecond)
{
    // The Lawicel table S0-S8 holds exactly the library's rates, in the same order.
    for (std::size_t i = 0; i < kBitRates.size(); ++i) {
        if (kBitRates[i] == kbitPerSecond)
            return static_cast<char>('0' + i);
    }
    return std::nullopt;
}

std::string encodeBitRate(int kbitPerSecond)
{
    const std::optional<char> code = bitRateCode(kbitPerSecond);
    if (!code)
        return {};
    return std::string{'S', *code, kCr};
}

std::string encodeFrame(const BusFrame& frame)
{
    if (frame.length > 8 || frame.id > (frame.extended ? kMaxExtendedId : kMaxStandardId))
        return {};
    std::string out;
    out.reserve(32);
    if (frame.remote)
        out.push_back(frame.extended ? 'R' : 'r');
    else
        out.push_back(frame.extended ? 'T' : 't');
    appendHex(out, frame.id, frame.extended ? 8 : 3);
    out.push_back(static_cast<char>('0' + frame.length));
    if (!frame.remote) {
        for (uint8_t i = 0; i < frame.length; ++i)
            appendHex(out, frame.data[i], 2);
    }
    out.push_back(kCr);
    return out;
}

namespace {

Line decodeText(std::string_view text)
{
    Line line;
    if (text.empty()) {
        line.kind = LineKind::Ok;
        return line;
    }
    switch (text[0]) {
    case 't':
    case 'T':
    case 'r':
    case 'R':
        return decodeFrame(text);
    default:
        break;
    }
    // Every other line an adapter sends is plain text; other bytes mean the line was garbled.
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; }))
        return malformed();
    switch (text[0]) {
    case 'z':
    case 'Z':
        // "zt…"/"ZT…" transmit events of some firmwares are not acknowledgements: skipped as Other.
        if (text.size() == 1)
            line.kind = LineKind::TransmitOk;
        return line;
    case 'F': {
        uint32_t flags = 0;
        if (text.size() != 3 || !readHex(text.data() + 1, 2, flags))
            return malformed();
        line.kind = LineKind::Status;
        line.status = static_cast<uint8_t>(flags);
        return line;
    }
    case 'V': {
        uint32_t version = 0;
        if (text.size() == 5 && readHex(text.data() + 1, 4, version)) {
            line.kind = LineKind::Version;
            line.version = static_cast<uint16_t>(version);
        }
        return line;
    }
    case 'N':
        if (text.size() == 5 && std::all_of(text.begin() + 1, text.end(), isAsciiAlphanumeric))
            line.kind = LineKind::Serial;
        return line;
    default:
        return line;
    }
}

} // namespace

Line decodeLine(std::string_view text)
{
    Line line = decodeText(text);
    line.text = text;
    return line;
}

} // namespace travik::slcan
