#pragma once

#include <cstddef>
#include <cstdint>

// One frame of a capture another tool wrote, as a capture window holds it. Captures run to tens of
// millions of frames, so the record stays within 24 bytes. Unlike the adapter's 17-byte record it
// keeps the extended and remote flags the file gives, and marks error frames and frames the
// recording node sent.
struct CaptureFrame {
    enum Flag : uint8_t {
        Extended = 0x01,    // a 29-bit identifier
        Remote = 0x02,      // a remote frame: bytes is the length it asks for, data stays zero
        Error = 0x04,       // an error frame: id holds the error class bits the file gives (0 when it
                            // gives none), data the detail bytes it gives
        Transmitted = 0x08, // the file marks the frame as sent (Tx) rather than received
    };

    // Microseconds since the capture's start (CaptureSummary::start); negative when a file's clock
    // steps back before its first frame.
    int64_t time = 0;
    uint32_t id = 0;
    uint8_t flags = 0;
    // Data bytes, 0-8.
    uint8_t bytes = 0;
    uint8_t data[8] = {};

    bool has(Flag flag) const { return (flags & flag) != 0; }
    bool operator==(const CaptureFrame&) const = default;
};

static_assert(sizeof(CaptureFrame) == 24, "a capture frame is 24 bytes");
static_assert(offsetof(CaptureFrame, id) == 8 && offsetof(CaptureFrame, flags) == 12 &&
                  offsetof(CaptureFrame, bytes) == 13 && offsetof(CaptureFrame, data) == 14,
              "capture frame layout");
