#pragma once

#include "capture_frame.h"

#include <cstdint>
#include <string>

// The layout of BLF objects (little-endian), and what one CAN object inside the log containers
// holds. Pure decoding: where the object lies and what to report is the BlfReader's business.
namespace blf {

constexpr uint32_t kObjectSignature = 0x4A424F4C; // "LOBJ"
constexpr size_t kObjectHeaderBytes = 16;         // signature, header size and version, object size, type
constexpr uint32_t kLogContainer = 10;
// Larger than any CAN object; a CAN object that claims more is damaged.
constexpr uint32_t kLargestFrameObject = 1024;

inline uint16_t u16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline uint32_t u32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint64_t u64(const uint8_t* p)
{
    return uint64_t(u32(p)) | uint64_t(u32(p + 4)) << 32;
}

// Object types that hold a CAN frame, an error frame or a CAN FD frame.
bool isFrameType(uint32_t type);
// A plural noun for objects of another type: "BLF global markers", "BLF objects of type 200".
std::string kindOf(uint32_t type);

struct BlfFrameObject {
    enum class Kind { Frame, FdFrame, TransmitRequest, NotUnderstood };
    Kind kind = Kind::NotUnderstood;
    CaptureFrame frame;
    // What is wrong with an object not understood.
    std::string reason;
};

// A whole object of a frame type, `size` bytes from its signature on.
BlfFrameObject decodeFrameObject(const uint8_t* object, uint32_t size, uint32_t type);

} // namespace blf
