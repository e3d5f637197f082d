#pragma once

#include "adapter_api.h"

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace travik::test {

// A scripted stand-in for the adapter library: records every call and answers what the test
// chose. Defaults: Init -> 5, DeInit -> true, no frames, status 0xE1, bus load 101, version 0.
class FakeAdapter : public AdapterApi {
public:
    struct Call {
        std::string name;
        std::vector<int64_t> args;
    };

    // Answers, changeable at any time.
    int32_t initResult = 5;
    bool deInitResult = true;
    uint8_t status = 0xE1;
    int32_t busLoad = 101;
    int32_t version = 0;
    std::array<uint8_t, TRAVIK_FILTER_BLOCK_SIZE> filter{};

    // Each GetCanFrames answers the next scripted read: the frames to write and the count to
    // return (normally frames.size(); a test may lie about it). An empty script answers 0.
    struct Read {
        std::vector<TCanFrame> frames;
        int32_t count;
    };
    std::deque<Read> reads;
    void queueRead(std::vector<TCanFrame> frames);
    void queueRead(std::vector<TCanFrame> frames, int32_t count);

    // Recorded.
    std::vector<Call> calls;
    std::vector<TCanFrame> sentFrames;
    std::vector<std::array<uint8_t, TRAVIK_FILTER_BLOCK_SIZE>> filtersSet;
    int count(const std::string& name) const;
    const Call* last(const std::string& name) const;

    int32_t InitAnalyzer(int32_t port, int32_t bitRate, bool standard) override;
    bool DeInitAnalyzer() override;
    int32_t GetCanFrames(TCanFrame* frames) override;
    void SetCanFrame(const TCanFrame& frame) override;
    void CanStart() override;
    void CanStop() override;
    void Reset() override;
    void SetFilter(const uint8_t* block) override;
    void GetFilter(uint8_t* block) override;
    uint8_t GetStatus() override;
    void SetBaudRate(int32_t bitRate, bool standard) override;
    int32_t GetBusLoad() override;
    int32_t GetVersion() override;
};

// A frame record from its parts.
TCanFrame makeFrame(uint32_t cobId, std::vector<uint8_t> data, uint32_t time = 0);

} // namespace travik::test
