#pragma once

#include "adapter_api.h"
#include "gate_mutex.h"

namespace travik {

// The one way into the adapter library from the console: every call of the 13 functions goes through
// here, one at a time. A vendor library is not known to be safe to call from two threads, and the
// console calls it from the window and from its sending thread.
//
// Status reads the console makes for itself (pollStatus) must not steal what the user's "Get Status"
// shows: the alarm bits an adapter latches until the next read (TP, OV, WL, BO) are kept here and
// added to the next GetStatus.
class AdapterGate final : public AdapterApi {
public:
    // The status bits an adapter keeps set until the next status read.
    static constexpr uint8_t kLatchedBits = 0x1E;
    static constexpr uint8_t kTransmitPending = 0x02;
    static constexpr uint8_t kNoStatus = 0xFF;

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

    // GetStatus for the console's own use: what it answers, with its latched bits kept for the
    // next GetStatus.
    uint8_t pollStatus();

private:
    AdapterApi& library_;
    GateMutex mutex_;
    // Latched bits pollStatus saw since the last GetStatus; a new connection starts without any.
    uint8_t keptBits_ = 0;
};

} // namespace travik
