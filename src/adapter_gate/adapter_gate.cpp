#include "adapter_gate.h"

namespace travik {

int32_t AdapterGate::InitAnalyzer(int32_t port, int32_t bitRate, bool standard)
{
    std::lock_guard lock(mutex_);
    return library_.InitAnalyzer(port, bitRate, standard);
}

bool AdapterGate::DeInitAnalyzer()
{
    std::lock_guard lock(mutex_);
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
    return library_.GetStatus();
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
