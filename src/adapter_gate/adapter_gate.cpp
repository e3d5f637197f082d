#include "adapter_gate.h"

#include <mutex>

namespace travik {

int32_t AdapterGate::InitAnalyzer(int32_t port, int32_t bitRate, bool standard)
{
    std::lock_guard lock(mutex_);
    keptBits_ = 0;
    return library_.InitAnalyzer(port, bitRate, standard);
}

bool AdapterGate::DeInitAnalyzer()
{
    std::lock_guard lock(mutex_);
    keptBits_ = 0;
    return library_.DeInitAnalyzer();
}

int32_t AdapterGate::GetCanFrames(TCanFrame* frames)
{
    std::lock_guard lock(mutex_);
    return library_.GetCanFrames(frames);
}

void AdapterGate::SetCanFrame(const TCanFrame& frame)
{
    std::lock_guard lock(mutex_);
    library_.SetCanFrame(frame);
}

void AdapterGate::CanStart()
{
    std::lock_guard lock(mutex_);
    library_.CanStart();
}

void AdapterGate::CanStop()
{
    std::lock_guard lock(mutex_);
    library_.CanStop();
}

void AdapterGate::Reset()
{
    std::lock_guard lock(mutex_);
    keptBits_ = 0;
    library_.Reset();
}

void AdapterGate::SetFilter(const uint8_t* block)
{
    std::lock_guard lock(mutex_);
    library_.SetFilter(block);
}

void AdapterGate::GetFilter(uint8_t* block)
{
    std::lock_guard lock(mutex_);
    library_.GetFilter(block);
}

uint8_t AdapterGate::GetStatus()
{
    std::lock_guard lock(mutex_);
    const uint8_t status = library_.GetStatus();
    const uint8_t kept = keptBits_;
    keptBits_ = 0;
    return status == kNoStatus ? status : uint8_t(status | kept);
}

uint8_t AdapterGate::pollStatus()
{
    std::lock_guard lock(mutex_);
    const uint8_t status = library_.GetStatus();
    if (status != kNoStatus)
        keptBits_ |= status & kLatchedBits;
    return status;
}

void AdapterGate::SetBaudRate(int32_t bitRate, bool standard)
{
    std::lock_guard lock(mutex_);
    library_.SetBaudRate(bitRate, standard);
}

int32_t AdapterGate::GetBusLoad()
{
    std::lock_guard lock(mutex_);
    return library_.GetBusLoad();
}

int32_t AdapterGate::GetVersion()
{
    std::lock_guard lock(mutex_);
    return library_.GetVersion();
}

} // namespace travik
