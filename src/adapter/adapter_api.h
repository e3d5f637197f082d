#pragma once

#include "travik.h"

#include <cstdint>

namespace travik {

// The 13 adapter functions as the console calls them. The loaded library implements it; widget
// tests substitute a scripted fake.
class AdapterApi {
public:
    virtual ~AdapterApi() = default;

    virtual int32_t InitAnalyzer(int32_t port, int32_t bitRate, bool standard) = 0;
    virtual bool DeInitAnalyzer() = 0;
    // Writes at most TRAVIK_FRAME_BUF_LEN records into frames.
    virtual int32_t GetCanFrames(TCanFrame* frames) = 0;
    virtual void SetCanFrame(const TCanFrame& frame) = 0;
    virtual void CanStart() = 0;
    virtual void CanStop() = 0;
    virtual void Reset() = 0;
    virtual void SetFilter(const uint8_t* block) = 0;
    virtual void GetFilter(uint8_t* block) = 0;
    virtual uint8_t GetStatus() = 0;
    virtual void SetBaudRate(int32_t bitRate, bool standard) = 0;
    virtual int32_t GetBusLoad() = 0;
    virtual int32_t GetVersion() = 0;
};

} // namespace travik
