#pragma once

#include "adapter_api.h"

#include <mutex>

namespace travik {

// The one way into the adapter library from the console: every call of the 13 functions goes through
// here, one at a time. A vendor library is not known to be safe to call from two threads, and the
// console calls it from the window and from its sending thread.
class AdapterGate final : public AdapterApi {
public:
    explicit AdapterGate(AdapterApi& library) : library_(library) {}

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

private:
    AdapterApi& library_;
    std::mutex mutex_;
};

} // namespace travik
