#pragma once

#include "capture_reader.h"

#include <memory>
#include <span>
#include <string_view>

// One format the console reads: its name for the user (variants of one format in parentheses:
// "CSV (python-can)"), a test on the file's first bytes (never the file's name), and a maker of its
// reader; null for the console's own capture file, which is not read into memory (capture_formats.cpp).
struct CaptureFormat {
    const char* name;
    bool (*recognises)(std::string_view head);
    std::unique_ptr<CaptureReader> (*create)();
};

// Every format, in the order they are tried: the most certain signs first.
std::span<const CaptureFormat> captureFormats();
