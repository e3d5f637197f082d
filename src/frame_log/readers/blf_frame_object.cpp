#include "blf_frame_object.h"

#include <algorithm>
#include <limits>

namespace blf {

namespace {

enum ObjectType : uint32_t {
    CanMessage = 1,
    CanError = 2,
    CanErrorExt = 73,
    CanMessage2 = 86,
    CanFdMessage = 100,
    CanFdMessage64 = 101,
    CanFdError64 = 104,
};

constexpr uint32_t kTenMicroseconds = 1; // else nanoseconds
constexpr uint32_t kExtendedBit = 0x80000000;
constexpr uint32_t kIdBits = 0x1FFFFFFF;
constexpr uint32_t kLargestStandardId = 0x7FF;
constexpr uint8_t kRemoteFlag = 0x80;
constexpr uint8_t kDirectionBits = 0x0F;
constexpr uint8_t kTransmitted = 1;
constexpr uint8_t kTransmitRequest = 2;
constexpr uint8_t kFdEdl = 0x01;
constexpr uint32_t kFd64Edl = 0x1000;
constexpr uint32_t kFd64Remote = 0x10;

using Kind = BlfFrameObject::Kind;

BlfFrameObject notUnderstood(uint32_t type, const std::string& what)
{
    return {Kind::NotUnderstood, {}, "a CAN object of type " + std::to_string(type) + what};
}

// A classic frame: identifier with the extended bit, length code, direction, remote flag, data.
BlfFrameObject classic(CaptureFrame frame, uint32_t type, uint32_t id, uint8_t lengthCode, uint8_t direction,
                       bool remote, const uint8_t* data)
{
    if (direction == kTransmitRequest)
        return {Kind::TransmitRequest, frame, {}};
    frame.id = id & kIdBits;
    if ((id & kExtendedBit) != 0)
        frame.flags |= CaptureFrame::Extended;
    else if (frame.id > kLargestStandardId)
        return notUnderstood(type, " with a standard identifier above 7FF");
    if (direction == kTransmitted)
        frame.flags |= CaptureFrame::Transmitted;
    frame.bytes = std::min<uint8_t>(lengthCode, 8);
    if (remote)
        frame.flags |= CaptureFrame::Remote;
    else
        std::copy(data, data + frame.bytes, frame.data);
    return {Kind::Frame, frame, {}};
}

} // namespace

bool isFrameType(uint32_t type)
{
    return type == CanMessage || type == CanError || type == CanErrorExt || type == CanMessage2 ||
           type == CanFdMessage || type == CanFdMessage64 || type == CanFdError64;
}

std::string kindOf(uint32_t type)
{
    switch (type) {
    case 3: return "BLF CAN overload frames";
    case 4: return "BLF CAN driver statistics";
    case 5: return "BLF application triggers";
    case 31:
    case 74: return "BLF CAN driver errors";
    case 65: return "BLF application texts";
    case 72: return "BLF system variables";
    case 92: return "BLF event comments";
    case 96: return "BLF global markers";
    default: return "BLF objects of type " + std::to_string(type);
    }
}

BlfFrameObject decodeFrameObject(const uint8_t* object, uint32_t size, uint32_t type)
{
    // Header version 1: flags u32, client index u16, object version u16, time stamp u64; version 2:
    // flags u32, time stamp status u8, reserved u8, object version u16, time stamp u64, original u64.
    const uint16_t headerVersion = u16(object + 6);
    const size_t headerBytes = headerVersion == 1 ? 32 : headerVersion == 2 ? 40 : 0;
    if (headerBytes == 0 || size < headerBytes)
        return notUnderstood(type, " with a header of version " + std::to_string(headerVersion));
    const uint64_t stamp = u64(object + 24);
    CaptureFrame frame;
    if (u32(object + 16) == kTenMicroseconds) {
        if (stamp > uint64_t(std::numeric_limits<int64_t>::max() / 10))
            return notUnderstood(type, " with a time stamp out of range");
        frame.time = static_cast<int64_t>(stamp * 10);
    } else {
        frame.time = static_cast<int64_t>(stamp / 1000 + (stamp % 1000 >= 500 ? 1 : 0));
    }
    const uint8_t* const p = object + headerBytes;
    const size_t n = size - headerBytes;
    const auto tooShort = [&] { return notUnderstood(type, " of only " + std::to_string(size) + " bytes"); };

    switch (type) {
    case CanMessage:
    case CanMessage2:
        // channel u16, flags u8, length code u8, id u32, data[8]
        if (n < 16)
            return tooShort();
        return classic(frame, type, u32(p + 4), p[3], p[2] & kDirectionBits, (p[2] & kRemoteFlag) != 0, p + 8);
    case CanFdMessage:
        // channel u16, flags u8, length code u8, id u32, frame length u32, bit count u8, FD flags u8,
        // valid bytes u8, 5 reserved, data[64]
        if (n < 28)
            return tooShort();
        if ((p[13] & kFdEdl) != 0)
            return {Kind::FdFrame, frame, {}};
        return classic(frame, type, u32(p + 4), p[3], p[2] & kDirectionBits, (p[2] & kRemoteFlag) != 0, p + 20);
    case CanFdMessage64: {
        // channel u8, length code u8, valid bytes u8, tx count u8, id u32, frame length u32, flags u32,
        // 4 bit rate and timing words, bit count u16, direction u8, ext data offset u8, crc u32, data
        if (n < 40)
            return tooShort();
        const uint32_t flags = u32(p + 12);
        if ((flags & kFd64Edl) != 0)
            return {Kind::FdFrame, frame, {}};
        const bool remote = (flags & kFd64Remote) != 0;
        if (!remote && n < 40 + std::min<size_t>(p[1], 8))
            return tooShort();
        return classic(frame, type, u32(p + 4), p[1], p[34], remote, p + 40);
    }
    case CanErrorExt:
        // channel u16, length u16, flags u32, ecc u8, position u8, length code u8, reserved, frame
        // length u32, id u32, extended flags u16, reserved u16, data[8]
        if (n < 32)
            return tooShort();
        frame.flags = CaptureFrame::Error;
        frame.id = u32(p + 16) & kIdBits;
        if ((u32(p + 16) & kExtendedBit) != 0)
            frame.flags |= CaptureFrame::Extended;
        frame.bytes = std::min<uint8_t>(p[10], 8);
        std::copy(p + 24, p + 24 + frame.bytes, frame.data);
        return {Kind::Frame, frame, {}};
    default: // CanError, CanFdError64: their detail is not read
        frame.flags = CaptureFrame::Error;
        return {Kind::Frame, frame, {}};
    }
}

} // namespace blf
