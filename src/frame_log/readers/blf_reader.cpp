#include "blf_reader.h"

#include "blf_frame_object.h"
#include "capture_clock.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

using namespace blf;

namespace {

constexpr uint32_t kSignatureWindow = 0x4C4F424A; // "LOBJ" as it shifts in, byte by byte
constexpr size_t kFileHeaderStart = 8;            // "LOGG" and the header's size
constexpr size_t kFileHeaderWithStart = 72;       // to the end of its two SYSTEMTIMEs
constexpr size_t kStartTimeAt = 40;
constexpr uint32_t kLargestFileHeader = 1 << 16;
constexpr size_t kContainerHeaderBytes = 32;
constexpr int kStored = 0;
constexpr int kDeflated = 2;
constexpr size_t kChunk = 1 << 16;
// Writers pad objects with up to a few zero bytes.
constexpr uint64_t kLongestPadding = 7;

uint64_t nonzeroBytes(const uint8_t* bytes, size_t size)
{
    return static_cast<uint64_t>(size - static_cast<size_t>(std::count(bytes, bytes + size, uint8_t(0))));
}

std::string bytesNoObject(uint64_t count)
{
    return std::to_string(count) + (count == 1 ? " byte that is" : " bytes that are") + " no BLF object";
}

} // namespace

bool BlfReader::recognises(std::string_view head)
{
    return head.substr(0, 4) == "LOGG";
}

BlfReader::BlfReader() : zlib_(std::make_unique<z_stream_s>()) {}

BlfReader::~BlfReader()
{
    if (zlibReady_)
        inflateEnd(zlib_.get());
}

void BlfReader::read(std::string_view piece, std::vector<CaptureFrame>& out)
{
    consume(reinterpret_cast<const uint8_t*>(piece.data()), piece.size(), out);
}

void BlfReader::consume(const uint8_t* bytes, size_t size, std::vector<CaptureFrame>& out)
{
    while (size > 0) {
        size_t used = 0;
        switch (stage_) {
        case Stage::FileHeader: {
            const size_t wanted = header_.size() < kFileHeaderStart
                                      ? kFileHeaderStart
                                      : std::min<size_t>(u32(reinterpret_cast<const uint8_t*>(header_.data()) + 4),
                                                         kFileHeaderWithStart);
            used = collect(bytes, size, wanted);
            if (header_.size() == wanted)
                fileHeaderRead();
            break;
        }
        case Stage::ObjectHeader:
            if (header_.empty())
                headerAt_ = offset_;
            used = collect(bytes, size, kObjectHeaderBytes);
            if (header_.size() == kObjectHeaderBytes) {
                // A bad header is passed over from its second byte on: look there for the next object.
                bytes += used;
                size -= used;
                used = 0;
                objectHeaderRead(out);
            }
            break;
        case Stage::ContainerHeader:
            used = collect(bytes, size, kContainerHeaderBytes);
            if (header_.size() == kContainerHeaderBytes)
                containerHeaderRead();
            break;
        case Stage::ContainerData:
            used = static_cast<size_t>(std::min<uint64_t>(dataLeft_, size));
            if (!containerBroken_)
                containerDataRead(bytes, used, out);
            offset_ += static_cast<int64_t>(used);
            dataLeft_ -= used;
            if (dataLeft_ == 0)
                containerEnded();
            break;
        case Stage::Skip:
            used = static_cast<size_t>(std::min<uint64_t>(skipLeft_, size));
            offset_ += static_cast<int64_t>(used);
            skipLeft_ -= used;
            if (skipLeft_ == 0)
                skip(0, false);
            break;
        case Stage::Search:
            used = search(bytes, size, out);
            break;
        }
        bytes += used;
        size -= used;
    }
}

size_t BlfReader::collect(const uint8_t* bytes, size_t size, size_t wanted)
{
    const size_t used = std::min(size, wanted - header_.size());
    header_.append(reinterpret_cast<const char*>(bytes), used);
    offset_ += static_cast<int64_t>(used);
    return used;
}

void BlfReader::skip(uint64_t bytes, bool object)
{
    header_.clear();
    skipLeft_ = bytes;
    skippingObject_ = object;
    stage_ = bytes > 0 ? Stage::Skip : Stage::ObjectHeader;
}

void BlfReader::fileHeaderRead()
{
    const auto* header = reinterpret_cast<const uint8_t*>(header_.data());
    const uint32_t size = u32(header + 4);
    if (header_.size() == kFileHeaderStart && (header_.compare(0, 4, "LOGG") != 0 || size < kFileHeaderStart ||
                                               size > kLargestFileHeader)) {
        noteNotUnderstood({CapturePlace::Unit::Byte, 0}, "not a BLF file header");
        header_.clear();
        stage_ = Stage::Search;
        lostAt_ = offset_;
        return;
    }
    if (header_.size() < std::min<size_t>(size, kFileHeaderWithStart))
        return;
    if (header_.size() == kFileHeaderWithStart) {
        const uint8_t* t = header + kStartTimeAt;
        int64_t start = 0;
        // SYSTEMTIME: year, month, day of the week, day, hour, minute, second, millisecond.
        if (capture_clock::microsecondsOf(u16(t), u16(t + 2), u16(t + 6), u16(t + 8), u16(t + 10), u16(t + 12),
                                          int64_t(u16(t + 14)) * 1000, start))
            summary_.start = {true, start, true};
    }
    skip(size - header_.size(), false);
}

void BlfReader::lose(size_t replayFrom, std::vector<CaptureFrame>& out)
{
    const std::string replay = header_.substr(replayFrom);
    const auto* lost = reinterpret_cast<const uint8_t*>(header_.data());
    lostAt_ = headerAt_;
    lostBytes_ = replayFrom;
    lostNonzero_ = nonzeroBytes(lost, replayFrom);
    window_ = 0;
    header_.clear();
    stage_ = Stage::Search;
    offset_ -= static_cast<int64_t>(replay.size());
    consume(reinterpret_cast<const uint8_t*>(replay.data()), replay.size(), out);
}

size_t BlfReader::search(const uint8_t* bytes, size_t size, std::vector<CaptureFrame>&)
{
    for (size_t i = 0; i < size; ++i) {
        window_ = window_ << 8 | bytes[i];
        ++lostBytes_;
        if (bytes[i] != 0)
            ++lostNonzero_;
        if (window_ == kSignatureWindow) {
            // The signature's own four bytes are not lost.
            lostBytes_ -= 4;
            lostNonzero_ -= 4;
            if (lostBytes_ > kLongestPadding || lostNonzero_ > 0)
                noteNotUnderstood({CapturePlace::Unit::Byte, lostAt_}, bytesNoObject(lostBytes_));
            offset_ += static_cast<int64_t>(i + 1);
            header_.assign("LOBJ");
            headerAt_ = offset_ - 4;
            window_ = 0;
            stage_ = Stage::ObjectHeader;
            return i + 1;
        }
    }
    offset_ += static_cast<int64_t>(size);
    return size;
}

void BlfReader::objectHeaderRead(std::vector<CaptureFrame>& out)
{
    const auto* header = reinterpret_cast<const uint8_t*>(header_.data());
    objectSize_ = u32(header + 8);
    const uint32_t type = u32(header + 12);
    if (u32(header) != kObjectSignature || objectSize_ < (type == kLogContainer ? kContainerHeaderBytes : kObjectHeaderBytes)) {
        lose(1, out);
        return;
    }
    if (type == kLogContainer) {
        stage_ = Stage::ContainerHeader;
        return;
    }
    noteSkipped(kindOf(type), {CapturePlace::Unit::Byte, headerAt_});
    skip(objectSize_ - kObjectHeaderBytes + objectSize_ % 4, true);
}

void BlfReader::containerHeaderRead()
{
    method_ = u16(reinterpret_cast<const uint8_t*>(header_.data()) + kObjectHeaderBytes);
    containerAt_ = headerAt_;
    dataLeft_ = objectSize_ - kContainerHeaderBytes;
    containerBroken_ = false;
    streamEnded_ = false;
    containers_[containerCount_++ % containers_.size()] = {containerAt_, innerBase_ + static_cast<int64_t>(inner_.size())};
    const CapturePlace place{CapturePlace::Unit::Byte, containerAt_};
    if (method_ == kDeflated) {
        const int result = zlibReady_ ? inflateReset(zlib_.get()) : inflateInit(zlib_.get());
        zlibReady_ = zlibReady_ || result == Z_OK;
        if (result != Z_OK) {
            noteNotUnderstood(place, "zlib cannot start to inflate the log container");
            containerBroken_ = true;
        }
    } else if (method_ != kStored) {
        noteNotUnderstood(place, "a log container compressed by method " + std::to_string(method_) +
                                     ", which is not read");
        containerBroken_ = true;
    }
    if (containerBroken_)
        loseInner(true);
    stage_ = Stage::ContainerData;
    header_.clear();
    if (dataLeft_ == 0)
        containerEnded();
}

void BlfReader::containerDataRead(const uint8_t* bytes, size_t size, std::vector<CaptureFrame>& out)
{
    if (method_ == kStored) {
        while (size > 0) {
            const size_t n = std::min(size, kChunk);
            inner_.insert(inner_.end(), bytes, bytes + n);
            readInner(out);
            bytes += n;
            size -= n;
        }
        return;
    }
    z_stream_s& z = *zlib_;
    while (size > 0 && !streamEnded_) {
        const auto slice = static_cast<uInt>(std::min<size_t>(size, std::numeric_limits<uInt>::max()));
        z.next_in = const_cast<Bytef*>(bytes);
        z.avail_in = slice;
        while (z.avail_in > 0 && !streamEnded_) {
            const size_t before = inner_.size();
            inner_.resize(before + kChunk);
            z.next_out = inner_.data() + before;
            z.avail_out = static_cast<uInt>(kChunk);
            const int result = inflate(&z, Z_NO_FLUSH);
            inner_.resize(before + kChunk - z.avail_out);
            if (result == Z_STREAM_END) {
                streamEnded_ = true;
            } else if (result != Z_OK) {
                // What inflated before the damage is read, however the input was split.
                readInner(out);
                noteNotUnderstood({CapturePlace::Unit::Byte, containerAt_},
                                  std::string("the log container does not inflate: ") +
                                      (z.msg != nullptr ? z.msg : "zlib error " + std::to_string(result)));
                containerBroken_ = true;
                loseInner(true);
                return;
            }
            readInner(out);
        }
        bytes += slice;
        size -= slice;
    }
}

void BlfReader::containerEnded()
{
    if (method_ == kDeflated && !containerBroken_ && !streamEnded_) {
        noteNotUnderstood({CapturePlace::Unit::Byte, containerAt_}, "the log container's compressed data ends early");
        loseInner(true);
    }
    skip(objectSize_ % 4, false);
}

void BlfReader::loseInner(bool reported)
{
    innerBase_ += static_cast<int64_t>(inner_.size());
    inner_.clear();
    innerSkip_ = 0;
    innerSearching_ = true;
    innerLostReported_ = reported;
    innerLostAt_ = innerBase_;
    innerLostBytes_ = 0;
    innerLostNonzero_ = 0;
}

CapturePlace BlfReader::innerPlace(int64_t at) const
{
    const size_t count = std::min(containerCount_, containers_.size());
    const Container* best = nullptr;
    const Container* oldest = nullptr;
    for (size_t i = 0; i < count; ++i) {
        const Container& c = containers_[i];
        if (c.contentsAt <= at && (best == nullptr || c.contentsAt > best->contentsAt))
            best = &c;
        if (oldest == nullptr || c.contentsAt < oldest->contentsAt)
            oldest = &c;
    }
    if (best == nullptr)
        best = oldest;
    if (best == nullptr)
        return {CapturePlace::Unit::Byte, 0, at};
    return {CapturePlace::Unit::Byte, best->fileAt, std::max<int64_t>(0, at - best->contentsAt)};
}

void BlfReader::readInner(std::vector<CaptureFrame>& out)
{
    const uint8_t* const data = inner_.data();
    const size_t size = inner_.size();
    size_t at = 0;
    while (at < size) {
        const size_t available = size - at;
        const uint8_t* const object = data + at;
        if (innerSkip_ > 0) {
            const auto n = static_cast<size_t>(std::min<uint64_t>(innerSkip_, available));
            at += n;
            innerSkip_ -= n;
            continue;
        }
        if (innerSearching_) {
            size_t k = 0;
            while (k + 4 <= available && u32(object + k) != kObjectSignature)
                ++k;
            const bool found = k + 4 <= available;
            innerLostBytes_ += k;
            innerLostNonzero_ += nonzeroBytes(object, k);
            at += k;
            if (!found)
                break;
            innerSearching_ = false;
            if (!innerLostReported_ && (innerLostBytes_ > kLongestPadding || innerLostNonzero_ > 0))
                noteNotUnderstood(innerPlace(innerLostAt_), bytesNoObject(innerLostBytes_));
            continue;
        }
        if (available < kObjectHeaderBytes)
            break;
        const uint32_t objectSize = u32(object + 8);
        const uint32_t type = u32(object + 12);
        const int64_t objectAt = innerBase_ + static_cast<int64_t>(at);
        if (u32(object) != kObjectSignature) {
            innerSearching_ = true;
            innerLostReported_ = false;
            innerLostAt_ = objectAt;
            innerLostBytes_ = 0;
            innerLostNonzero_ = 0;
            continue;
        }
        if (objectSize < kObjectHeaderBytes || (isFrameType(type) && objectSize > kLargestFrameObject)) {
            noteNotUnderstood(innerPlace(objectAt), "an object of type " + std::to_string(type) + " that claims " +
                                                        std::to_string(objectSize) + " bytes");
            at += 1;
            innerSearching_ = true;
            innerLostReported_ = true;
            innerLostAt_ = objectAt + 1;
            innerLostBytes_ = 0;
            innerLostNonzero_ = 0;
            continue;
        }
        if (!isFrameType(type)) {
            noteSkipped(kindOf(type), innerPlace(objectAt));
            innerSkip_ = objectSize;
            innerSkipAt_ = objectAt;
            continue;
        }
        if (available < objectSize)
            break;
        readFrameObject(object, objectSize, type, objectAt, out);
        at += objectSize;
    }
    inner_.erase(inner_.begin(), inner_.begin() + static_cast<std::ptrdiff_t>(at));
    innerBase_ += static_cast<int64_t>(at);
}

void BlfReader::readFrameObject(const uint8_t* object, uint32_t size, uint32_t type, int64_t at,
                                std::vector<CaptureFrame>& out)
{
    const blf::BlfFrameObject decoded = blf::decodeFrameObject(object, size, type);
    switch (decoded.kind) {
    case blf::BlfFrameObject::Kind::Frame: add(out, decoded.frame); break;
    case blf::BlfFrameObject::Kind::FdFrame: noteFdFrame(innerPlace(at)); break;
    case blf::BlfFrameObject::Kind::TransmitRequest: noteSkipped("transmit requests", innerPlace(at)); break;
    case blf::BlfFrameObject::Kind::NotUnderstood: noteNotUnderstood(innerPlace(at), decoded.reason); break;
    }
}

void BlfReader::finish(std::vector<CaptureFrame>&)
{
    bool truncated = true;
    switch (stage_) {
    case Stage::FileHeader:
        noteNotUnderstood({CapturePlace::Unit::Byte, 0}, offset_ == 0 ? "the file is empty" : "the file ends inside its BLF header");
        break;
    case Stage::ObjectHeader:
        truncated = !header_.empty() && (header_.size() > kLongestPadding ||
                                         nonzeroBytes(reinterpret_cast<const uint8_t*>(header_.data()), header_.size()) > 0);
        if (truncated)
            noteNotUnderstood({CapturePlace::Unit::Byte, headerAt_}, "the file ends inside an object's header");
        break;
    case Stage::ContainerHeader:
        noteNotUnderstood({CapturePlace::Unit::Byte, headerAt_}, "the file ends inside a log container's header");
        break;
    case Stage::ContainerData:
        noteNotUnderstood({CapturePlace::Unit::Byte, containerAt_},
                          "the file ends " + std::to_string(dataLeft_) + " bytes before the end of this log container");
        break;
    case Stage::Skip:
        truncated = skippingObject_;
        if (truncated)
            noteNotUnderstood({CapturePlace::Unit::Byte, headerAt_}, "the file ends inside this object");
        break;
    case Stage::Search:
        truncated = false;
        if (lostBytes_ > kLongestPadding || lostNonzero_ > 0)
            noteNotUnderstood({CapturePlace::Unit::Byte, lostAt_}, bytesNoObject(lostBytes_));
        break;
    }
    stage_ = Stage::Search;
    lostBytes_ = 0;
    lostNonzero_ = 0;
    header_.clear();
    if (truncated) {
        loseInner(true);
        return;
    }
    // What is left inside the containers: an object cut short, or bytes after a lost object.
    if (innerSkip_ > 0) {
        noteNotUnderstood(innerPlace(innerSkipAt_), "the log ends inside this object");
    } else if (innerSearching_) {
        innerLostBytes_ += inner_.size();
        innerLostNonzero_ += nonzeroBytes(inner_.data(), inner_.size());
        if (!innerLostReported_ && (innerLostBytes_ > kLongestPadding || innerLostNonzero_ > 0))
            noteNotUnderstood(innerPlace(innerLostAt_), bytesNoObject(innerLostBytes_));
    } else if (inner_.size() > kLongestPadding || nonzeroBytes(inner_.data(), inner_.size()) > 0) {
        noteNotUnderstood(innerPlace(innerBase_), "the log ends inside this object");
    }
    loseInner(true);
}
