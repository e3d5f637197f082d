#pragma once

// The capture file: the frame log on disk, written as it grows so that a crash loses at most the
// last second. Standard library only, so its reading can be fuzzed on its own.
//
// Layout (all numbers little-endian):
//   file header, 64 bytes
//     0  magic "TRAVCAP" 0x1A
//     8  u16 version (1), u16 file header bytes (64), u16 segment header bytes (32), u16 record bytes (17)
//    16  i64 creation time, ms since 1970-01-01 UTC
//    24  u32 flags: bit 0 = closed (the console finished the capture; absent after a crash)
//    28  u32 reserved, 0
//    32  32 bytes: the writing program's name and version, NUL-padded
//   then segments, in order, each:
//     segment header, 32 bytes
//       0  magic "TSEG"
//       4  u8 extended identifiers (0/1), u8 time stamps restarted (0/1), u16 reserved, 0
//       8  i64 wall-clock start, ms since 1970-01-01 UTC
//      16  i64 record count; -1 while the segment is being written: its records run to the end of
//          the file (a partial record at the end is not a record)
//      24  8 bytes reserved, 0
//     the segment's records, 17 bytes each: the adapter's frame record as the library delivered it.
//
// A segment's count is written when the next segment begins (before that segment's header reaches
// the file) and when the capture is closed, so only the last segment can be open.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace capture_file {

constexpr char kMagic[8] = {'T', 'R', 'A', 'V', 'C', 'A', 'P', '\x1A'};
constexpr char kSegmentMagic[4] = {'T', 'S', 'E', 'G'};
constexpr uint16_t kVersion = 1;
constexpr std::size_t kFileHeaderBytes = 64;
constexpr std::size_t kSegmentHeaderBytes = 32;
constexpr std::size_t kRecordBytes = 17;
constexpr std::size_t kCreatorBytes = 32;
constexpr int64_t kOpenCount = -1;
constexpr uint32_t kClosedFlag = 0x01;

// Byte offsets of the fields that are rewritten in place.
constexpr std::size_t kFlagsOffset = 24;
constexpr std::size_t kSegmentCountOffset = 16;

struct FileHeader {
    int64_t createdAtMs = 0;
    bool closed = false;
    std::string creator;
};

struct SegmentHeader {
    bool extended = false;
    bool timeRestarted = true;
    int64_t startedAtMs = 0;
    int64_t recordCount = kOpenCount;
};

void encodeFileHeader(const FileHeader& header, unsigned char* out);
void encodeSegmentHeader(const SegmentHeader& header, unsigned char* out);
void encodeInt64(int64_t value, unsigned char* out);

// A segment as found in a file: its header, where its records start and how many whole ones the
// file holds.
struct SegmentLayout {
    SegmentHeader header;
    uint64_t recordsOffset = 0;
    // Whole records present, which is the header's count unless the file was cut short.
    uint64_t records = 0;
    // Index of the segment's first record among all the file's records.
    uint64_t firstRecord = 0;
};

struct Layout {
    bool valid = false; // the file header was read
    FileHeader header;
    std::vector<SegmentLayout> segments;
    uint64_t totalRecords = 0;
    // Why the file could not be read at all, or what of it was left out; empty when it is whole.
    std::string problem;
};

// Reads `size` bytes at `offset` into `out`; false when they cannot be read.
using ReadAt = std::function<bool(uint64_t offset, std::size_t size, unsigned char* out)>;

// Finds the header and the segments of a capture of `fileSize` bytes. Never fails outright on a
// damaged or cut file: it keeps every whole segment and record before the damage and says what it
// left out. Reads only headers, so it is quick on a file of any size.
Layout readLayout(uint64_t fileSize, const ReadAt& read);

} // namespace capture_file
