#pragma once

#include "capture_reader.h"

#include <array>
#include <memory>
#include <string>

struct z_stream_s;

// Vector BLF binary logs, as python-can's BLFWriter and Vector's tools write them: a "LOGG" file
// header (its start time is the capture's start, local time), then "LOBJ" objects; log containers
// (type 10) hold the other objects, zlib-compressed (method 2) or stored (method 0), and an object
// may run on from one container into the next. Read from them: CAN messages (types 1 and 86), CAN
// FD messages (100, 101: CAN FD frames are counted, classic ones inside read), error frames (2, 73,
// and 104 on CAN FD channels); every other object type is skipped and named. After damage the reader
// looks for the next "LOBJ" and goes on; a container that does not inflate is reported and passed.
class BlfReader final : public CaptureReader {
public:
    static bool recognises(std::string_view head);

    BlfReader();
    ~BlfReader() override;

    void read(std::string_view piece, std::vector<CaptureFrame>& out) override;
    void finish(std::vector<CaptureFrame>& out) override;

private:
    enum class Stage { FileHeader, ObjectHeader, ContainerHeader, ContainerData, Skip, Search };

    // The file, object by object.
    void consume(const uint8_t* bytes, size_t size, std::vector<CaptureFrame>& out);
    size_t collect(const uint8_t* bytes, size_t size, size_t wanted);
    void fileHeaderRead();
    void objectHeaderRead(std::vector<CaptureFrame>& out);
    void containerHeaderRead();
    void containerDataRead(const uint8_t* bytes, size_t size, std::vector<CaptureFrame>& out);
    void containerEnded();
    size_t search(const uint8_t* bytes, size_t size, std::vector<CaptureFrame>& out);
    void lose(size_t replayFrom, std::vector<CaptureFrame>& out);
    void skip(uint64_t bytes, bool object);

    // The objects inside the containers.
    void readInner(std::vector<CaptureFrame>& out);
    // at: the object's place in the containers' contents.
    void readFrameObject(const uint8_t* object, uint32_t size, uint32_t type, int64_t at,
                         std::vector<CaptureFrame>& out);
    void loseInner(bool reported);
    CapturePlace innerPlace(int64_t at) const;

    Stage stage_ = Stage::FileHeader;
    // Offset in the file of the next byte read.
    int64_t offset_ = 0;
    std::string header_;
    int64_t headerAt_ = 0;
    uint64_t skipLeft_ = 0;
    bool skippingObject_ = false;
    // Where the reader lost its way, and how many bytes it passed over looking for the next object.
    int64_t lostAt_ = 0;
    uint64_t lostBytes_ = 0;
    uint64_t lostNonzero_ = 0;
    uint32_t window_ = 0;

    uint32_t objectSize_ = 0;
    int64_t containerAt_ = 0;
    uint64_t dataLeft_ = 0;
    int method_ = 0;
    bool containerBroken_ = false;
    bool streamEnded_ = false;
    std::unique_ptr<z_stream_s> zlib_;
    bool zlibReady_ = false;

    // Inflated bytes not read yet; inner_[0] is byte innerBase_ of all containers' contents.
    std::vector<uint8_t> inner_;
    int64_t innerBase_ = 0;
    uint64_t innerSkip_ = 0;
    bool innerSearching_ = false;
    bool innerLostReported_ = false;
    int64_t innerLostAt_ = 0;
    uint64_t innerLostBytes_ = 0;
    uint64_t innerLostNonzero_ = 0;
    int64_t innerSkipAt_ = 0;

    // The last containers: where each lies in the file and where its contents begin.
    struct Container {
        int64_t fileAt = 0;
        int64_t contentsAt = 0;
    };
    std::array<Container, 8> containers_{};
    size_t containerCount_ = 0;
};
