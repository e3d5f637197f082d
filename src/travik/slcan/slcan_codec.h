// SLCAN (Lawicel ASCII) codec: pure functions over bytes, no I/O and no Qt.
#pragma once

#include "bus_frame.h"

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

enum class LineKind : uint8_t {
    Frame,      // t, T, r or R
    Ok,         // a bare CR
    TransmitOk, // z or Z
    Error,      // BELL
    Status,     // Fxx
    Version,    // Vhhss
    Serial,     // Nxxxx
    Other,      // any other line of plain text: skipped, but it shows that something answered
    Malformed,  // a frame, status or acknowledgement line that does not parse, or a line with
                // bytes that are no plain text: dropped
};

struct Line {
    LineKind kind = LineKind::Other;
    BusFrame frame;                     // for Frame
    std::optional<uint16_t> deviceTime; // for Frame: the device's millisecond counter, if it sends one
    uint8_t status = 0;   // for Status
    uint16_t version = 0; // for Version: hardware byte high, software byte low
    // The line as it came, without its terminator: a view into the bytes decoded, valid only while
    // the line is handed on.
    std::string_view text;
};

// The S command for a bit rate in kbit/s (the library's rates, 10 … 1000 → S0 … S8), or nothing
// for any other rate.
std::optional<char> bitRateCode(int kbitPerSecond);
std::string encodeBitRate(int kbitPerSecond); // "S6\r", or empty when the rate has no code

// "t1232AABB\r" / "T123456783010203\r" / "r7FF4\r" / "R1FFFFFFF0\r": fixed-width upper-case ids.
// Empty when the frame cannot be expressed: an identifier beyond its width, or more than 8 bytes.
std::string encodeFrame(const BusFrame& frame);

// One device line without its terminator (CR). A line ended by BELL is not passed here: the BELL
// itself is the error reply.
Line decodeLine(std::string_view line);

} // namespace travik::slcan
