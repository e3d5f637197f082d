// A file of any kind opened by content: the probe picks a reader or says why it cannot, and the
// reader it picks copes with the rest of the file (see capture_reader_fuzz.h). The console's own
// capture file is recognised without a reader: it is opened where it lies, not read here.
#include "capture_probe.h"
#include "capture_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CaptureOpen open = openCapture(bytes);
    const bool readable = open.format != nullptr && open.format->create != nullptr;
    capture_fuzz::check(readable == (open.reader != nullptr));
    capture_fuzz::check(open.format != nullptr || !open.error.empty());
    capture_fuzz::check(open.format == nullptr || open.error.empty());
    if (!readable)
        return 0;
    return capture_fuzz::readEveryWay(data, size, [&] { return open.format->create(); });
}
