#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Where in a file something was: a line of a text format, or a byte of a binary one. An object
// inside a compressed BLF log container is at byte `inner` of the container's inflated contents,
// the container at byte `at` of the file.
struct CapturePlace {
    enum class Unit : uint8_t { Line, Byte };
    Unit unit = Unit::Line;
    int64_t at = 0;
    int64_t inner = -1;

    std::string text() const;
    bool operator==(const CapturePlace&) const = default;
};

// The file's own clock at the capture's start, when the file gives it.
struct CaptureStart {
    bool known = false;
    // Microseconds since 1970-01-01 00:00 on the file's clock.
    int64_t microseconds = 0;
    // ASC, BLF and TRC files give the recording machine's local time without a zone; candump logs
    // and python-can's CSV give Unix time (UTC).
    bool localTime = false;

    bool operator==(const CaptureStart&) const = default;
};

// Things of one kind that a reader understood but does not turn into frames.
struct CaptureSkipped {
    // A plural noun: "bus statistics lines", "BLF application text objects".
    std::string kind;
    int64_t count = 0;
    CapturePlace first;

    bool operator==(const CaptureSkipped&) const = default;
};

// What a reader made of a file besides its frames: nothing it passed over goes unreported.
struct CaptureSummary {
    // Frames read, error frames among them (each also a frame, flagged).
    int64_t frames = 0;
    int64_t errorFrames = 0;
    // Lines or objects the reader does not understand, and the first one.
    int64_t notUnderstood = 0;
    CapturePlace firstNotUnderstood;
    // The first one's text, shortened, or for a binary object what is wrong with it.
    std::string firstNotUnderstoodText;
    // CAN FD frames: the console shows classic frames only, so they are counted, not shown.
    int64_t fdFrames = 0;
    CapturePlace firstFdFrame;
    std::vector<CaptureSkipped> skipped;
    CaptureStart start;

    // For the user, one sentence a line: "12 lines not understood, first at line 40: …".
    std::vector<std::string> describe() const;

    // A line or reason cut to a length a message shows, control characters replaced.
    static std::string shortened(std::string_view text);

    bool operator==(const CaptureSummary&) const = default;
};
