#include "capture_file_format.h"

#include <algorithm>
#include <cstring>

namespace capture_file {

namespace {

void put16(unsigned char* out, uint16_t value)
{
    out[0] = static_cast<unsigned char>(value);
    out[1] = static_cast<unsigned char>(value >> 8);
}

void put32(unsigned char* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint16_t get16(const unsigned char* in)
{
    return static_cast<uint16_t>(in[0] | (in[1] << 8));
}

uint32_t get32(const unsigned char* in)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | in[i];
    return value;
}

int64_t get64(const unsigned char* in)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | in[i];
    return static_cast<int64_t>(value);
}

std::string offsetText(uint64_t offset)
{
    return "offset " + std::to_string(offset);
}

} // namespace

void encodeInt64(int64_t value, unsigned char* out)
{
    const auto bits = static_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<unsigned char>(bits >> (8 * i));
}

void encodeFileHeader(const FileHeader& header, unsigned char* out)
{
    std::memset(out, 0, kFileHeaderBytes);
    std::memcpy(out, kMagic, sizeof kMagic);
    put16(out + 8, kVersion);
    put16(out + 10, kFileHeaderBytes);
    put16(out + 12, kSegmentHeaderBytes);
    put16(out + 14, kRecordBytes);
    encodeInt64(header.createdAtMs, out + 16);
    put32(out + kFlagsOffset, header.closed ? kClosedFlag : 0);
    std::memcpy(out + 32, header.creator.data(), std::min(header.creator.size(), kCreatorBytes));
}

void encodeSegmentHeader(const SegmentHeader& header, unsigned char* out)
{
    std::memset(out, 0, kSegmentHeaderBytes);
    std::memcpy(out, kSegmentMagic, sizeof kSegmentMagic);
    out[4] = header.extended ? 1 : 0;
    out[5] = header.timeRestarted ? 1 : 0;
    encodeInt64(header.startedAtMs, out + 8);
    encodeInt64(header.recordCount, out + kSegmentCountOffset);
}

Layout readLayout(uint64_t fileSize, const ReadAt& read)
{
    Layout layout;
    unsigned char head[kFileHeaderBytes] = {};
    const auto headBytes = static_cast<std::size_t>(std::min<uint64_t>(fileSize, kFileHeaderBytes));
    if (headBytes > 0 && !read(0, headBytes, head)) {
        layout.problem = "The file could not be read";
        return layout;
    }
    const bool magicSeen =
        headBytes > 0 && std::memcmp(head, kMagic, std::min(headBytes, sizeof kMagic)) == 0;
    if (magicSeen && headBytes < kFileHeaderBytes) {
        layout.problem = "The capture's header is cut short (" + std::to_string(fileSize) + " bytes)";
        return layout;
    }
    if (!magicSeen) {
        layout.problem = "This is not a travik capture file";
        return layout;
    }
    const uint16_t version = get16(head + 8);
    if (version > kVersion) {
        layout.problem = "The capture was written by a newer version of the console (file version " +
                         std::to_string(version) + "); update the console to open it";
        return layout;
    }
    if (version == 0 || get16(head + 10) != kFileHeaderBytes || get16(head + 12) != kSegmentHeaderBytes ||
        get16(head + 14) != kRecordBytes) {
        layout.problem = "The capture's header is damaged";
        return layout;
    }
    layout.valid = true;
    layout.header.createdAtMs = get64(head + 16);
    layout.header.closed = (get32(head + kFlagsOffset) & kClosedFlag) != 0;
    const char* creator = reinterpret_cast<const char*>(head + 32);
    layout.header.creator.assign(creator, strnlen(creator, kCreatorBytes));

    uint64_t offset = kFileHeaderBytes;
    while (offset < fileSize) {
        const uint64_t left = fileSize - offset;
        unsigned char bytes[kSegmentHeaderBytes];
        if (left < kSegmentHeaderBytes) {
            layout.problem = "The last " + std::to_string(left) + " bytes are a cut segment header";
            break;
        }
        if (!read(offset, kSegmentHeaderBytes, bytes)) {
            layout.problem = "The file could not be read at " + offsetText(offset);
            break;
        }
        if (std::memcmp(bytes, kSegmentMagic, sizeof kSegmentMagic) != 0) {
            layout.problem = "The " + std::to_string(left) + " bytes from " + offsetText(offset) +
                             " are not capture data and were left out";
            break;
        }
        SegmentLayout segment;
        segment.header.extended = bytes[4] != 0;
        segment.header.timeRestarted = bytes[5] != 0;
        segment.header.startedAtMs = get64(bytes + 8);
        segment.header.recordCount = get64(bytes + kSegmentCountOffset);
        segment.recordsOffset = offset + kSegmentHeaderBytes;
        segment.firstRecord = layout.totalRecords;
        const uint64_t room = fileSize - segment.recordsOffset;
        const uint64_t present = room / kRecordBytes;
        const int64_t count = segment.header.recordCount;
        if (count < kOpenCount) {
            layout.problem = "The segment header at " + offsetText(offset) + " is damaged";
            break;
        }
        if (count == kOpenCount || static_cast<uint64_t>(count) > present) {
            // The segment being written when the capture ended, or a file cut short.
            segment.records = present;
            layout.segments.push_back(segment);
            layout.totalRecords += present;
            const uint64_t partial = room % kRecordBytes;
            if (count != kOpenCount)
                layout.problem = "The capture is cut short: its last segment holds " +
                                 std::to_string(present) + " of " + std::to_string(count) + " records";
            else if (partial != 0)
                layout.problem =
                    "The last " + std::to_string(partial) + " bytes are a cut record and were left out";
            break;
        }
        segment.records = static_cast<uint64_t>(count);
        layout.segments.push_back(segment);
        layout.totalRecords += segment.records;
        offset = segment.recordsOffset + segment.records * kRecordBytes;
    }
    return layout;
}

} // namespace capture_file
