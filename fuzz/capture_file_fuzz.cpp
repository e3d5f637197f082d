// The capture file's layout on arbitrary bytes: it must never crash or read outside the file, and
// every segment it keeps must lie whole inside the file, in order.
#include "capture_file_format.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const capture_file::Layout layout =
        capture_file::readLayout(size, [&](uint64_t offset, std::size_t length, unsigned char* out) {
            check(offset <= size && length <= size - offset);
            std::memcpy(out, data + offset, length);
            return true;
        });
    uint64_t records = 0;
    uint64_t end = capture_file::kFileHeaderBytes;
    for (const capture_file::SegmentLayout& segment : layout.segments) {
        check(layout.valid);
        check(segment.firstRecord == records);
        check(segment.recordsOffset >= end + capture_file::kSegmentHeaderBytes);
        check(segment.recordsOffset + segment.records * capture_file::kRecordBytes <= size);
        records += segment.records;
        end = segment.recordsOffset + segment.records * capture_file::kRecordBytes;
    }
    check(records == layout.totalRecords);
    return 0;
}
