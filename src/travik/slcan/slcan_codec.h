// SLCAN (Lawicel ASCII) codec: pure functions over bytes, no I/O and no Qt.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace travik::slcan {

constexpr char kCr = '\r';
constexpr char kBell = '\a';

// Longer device lines are dropped: the longest frame line is 30 characters, but some firmwares answer
// V with a free-text version (a commit hash and a repository address), which must still be read.
constexpr std::size_t kMaxLineLength = 128;

constexpr uint32_t kMaxStandardId = 0x7FF;
constexpr uint32_t kMaxExtendedId = 0x1FFFFFFF;

struct Frame {
    uint32_t id = 0;
    bool extended = false;
    bool remote = false;
    uint8_t length = 0; // data bytes, or the requested length of a remote frame
    std::array<uint8_t, 8> data{};
    std::optional<uint16_t> timestamp; // the device's millisecond counter, when it sends one
};

enum class LineKind : uint8_t {
    Frame,      // t, T, r or R
    Ok,         // a bare CR
    TransmitOk, // z or Z
    Error,      // BELL
    Status,     // Fxx
    Version,    // Vhhss
    Other,      // any other well-terminated line: skipped, but it shows that something answered
    Malformed,  // a frame, status or acknowledgement line that does not parse: dropped
};

struct Line {
    LineKind kind = LineKind::Other;
    Frame frame;          // for Frame
    uint8_t status = 0;   // for Status
    uint16_t version = 0; // for Version: hardware byte high, software byte low
};

// The S command for a bit rate in kbit/s (the library's rates, 10 … 1000 → S0 … S8), or nothing
// for any other rate.
std::optional<char> bitRateCode(int kbitPerSecond);
std::string encodeBitRate(int kbitPerSecond); // "S6\r", or empty when the rate has no code

// "t1232AABB\r" / "T123456783010203\r" / "r7FF4\r" / "R1FFFFFFF0\r": fixed-width upper-case ids.
// Empty when the frame cannot be expressed: an identifier beyond its width, or more than 8 bytes.
std::string encodeFrame(const Frame& frame);

// One device line without its terminator (CR). A line ended by BELL is not passed here: the BELL
// itself is the error reply.
Line decodeLine(std::string_view line);

} // namespace travik::slcan
