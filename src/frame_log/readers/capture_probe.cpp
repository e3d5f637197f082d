#include "capture_probe.h"

#include "capture_text.h"

#include <algorithm>
#include <vector>

namespace {

bool looksBinary(std::string_view head)
{
    return std::any_of(head.begin(), head.end(), [](char c) { return c == '\0'; });
}

// "BLF, ASC, TRC, CSV or candump log": each format once, without its variants.
std::string formatNames()
{
    std::vector<std::string> names;
    for (const CaptureFormat& format : captureFormats()) {
        std::string name = format.name;
        name = name.substr(0, name.find(" ("));
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            text += i + 1 == names.size() ? " or " : ", ";
        text += names[i];
    }
    return text;
}

} // namespace

CaptureOpen openCapture(std::string_view head)
{
    head = head.substr(0, kCaptureProbeBytes);
    CaptureOpen open;
    if (head.empty()) {
        open.error = "The file is empty.";
        return open;
    }
    for (const CaptureFormat& format : captureFormats()) {
        if (format.recognises(head)) {
            open.format = &format;
            if (format.create != nullptr)
                open.reader = format.create();
            return open;
        }
    }
    open.error = "This is not a capture the console can read: it is not a " + formatNames() + " file";
    const std::string_view line = capture_text::firstLine(head);
    if (looksBinary(head))
        open.error += " (it holds binary data).";
    else if (line.empty())
        open.error += " (it holds only blank lines).";
    else
        open.error += " (its first line: \"" + CaptureSummary::shortened(line) + "\").";
    return open;
}

CaptureRead readCapture(std::string_view file, std::vector<CaptureFrame>& frames, const std::atomic<bool>* cancel,
                        std::atomic<int64_t>* progress, size_t pieceBytes)
{
    CaptureRead read;
    CaptureOpen open = openCapture(file);
    read.format = open.format;
    if (!open.reader) {
        read.error = open.format != nullptr
                         ? "It is the console's own capture file, which is opened where it lies rather than read in."
                         : open.error;
        return read;
    }
    pieceBytes = std::max<size_t>(pieceBytes, 1);
    read.result = CaptureRead::Result::Read;
    for (size_t at = 0; at < file.size(); at += pieceBytes) {
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
            read.result = CaptureRead::Result::Cancelled;
            break;
        }
        open.reader->read(file.substr(at, pieceBytes), frames);
        if (progress != nullptr)
            progress->store(static_cast<int64_t>(std::min(file.size(), at + pieceBytes)), std::memory_order_relaxed);
    }
    if (read.result == CaptureRead::Result::Read)
        open.reader->finish(frames);
    read.summary = open.reader->summary();
    return read;
}
