#pragma once

#include "capture_formats.h"

#include <atomic>
#include <cstdint>
#include <string>

// How much of a file's beginning the formats look at to recognise it.
constexpr size_t kCaptureProbeBytes = 64 * 1024;

// The reader for a file, chosen by its content.
struct CaptureOpen {
    // Null when no format recognises the file; error then says so. A format without a reader (the
    // console's own capture file) comes without one and without an error.
    const CaptureFormat* format = nullptr;
    std::unique_ptr<CaptureReader> reader;
    std::string error;
};

// head: the file's first bytes (up to kCaptureProbeBytes, fewer for a shorter file).
CaptureOpen openCapture(std::string_view head);

struct CaptureRead {
    enum class Result { Read, Cancelled, NotRecognised };
    Result result = Result::NotRecognised;
    const CaptureFormat* format = nullptr;
    CaptureSummary summary;
    // Why the file was not read.
    std::string error;
};

// Reads a whole file held in memory (read or mapped), piece by piece: progress, when given, counts the
// bytes read so far, and a set cancel stops the reading between two pieces. Appends to frames.
CaptureRead readCapture(std::string_view file, std::vector<CaptureFrame>& frames,
                        const std::atomic<bool>* cancel = nullptr, std::atomic<int64_t>* progress = nullptr,
                        size_t pieceBytes = 1 << 20);
