// A file of any kind opened by content: the probe picks a reader or says why it cannot, and the
// reader it picks copes with the rest of the file (see capture_reader_fuzz.h).
#include "capture_probe.h"
#include "capture_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CaptureOpen open = openCapture(bytes);
    capture_fuzz::check((open.format != nullptr) == (open.reader != nullptr));
    capture_fuzz::check(open.reader != nullptr || !open.error.empty());
    if (open.format == nullptr)
        return 0;
    return capture_fuzz::readEveryWay(data, size, [&] { return open.format->create(); });
}
