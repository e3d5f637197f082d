#include "fake_adapter.h"

#include <algorithm>
#include <cstring>

namespace travik::test {

void FakeAdapter::queueRead(std::vector<TCanFrame> frames)
{
    const auto n = static_cast<int32_t>(frames.size());
    reads.push_back({std::move(frames), n});
}

void FakeAdapter::queueRead(std::vector<TCanFrame> frames, int32_t count)
{
    reads.push_back({std::move(frames), count});
}

int FakeAdapter::count(const std::string& name) const
{
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.name == name; }));
}

const FakeAdapter::Call* FakeAdapter::last(const std::string& name) const
{
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
        if (it->name == name)
            return &*it;
    return nullptr;
}

int32_t FakeAdapter::InitAnalyzer(int32_t port, int32_t bitRate, bool standard)
{
    calls.push_back({"InitAnalyzer", {port, bitRate, standard}});
    return initResult;
}

bool FakeAdapter::DeInitAnalyzer()
{
    calls.push_back({"DeInitAnalyzer", {}});
    return deInitResult;
}

int32_t FakeAdapter::GetCanFrames(TCanFrame* frames)
{
    calls.push_back({"GetCanFrames", {}});
    if (reads.empty())
        return 0;
    Read read = std::move(reads.front());
    reads.pop_front();
    const size_t n = std::min<size_t>(read.frames.size(), TRAVIK_FRAME_BUF_LEN);
    if (n > 0)
        std::memcpy(frames, read.frames.data(), n * sizeof(TCanFrame));
    return read.count;
}

void FakeAdapter::SetCanFrame(const TCanFrame& frame)
{
    calls.push_back({"SetCanFrame", {frame.CobId, frame.NByte}});
    sentFrames.push_back(frame);
}

void FakeAdapter::CanStart()
{
    calls.push_back({"CanStart", {}});
}

void FakeAdapter::CanStop()
{
    calls.push_back({"CanStop", {}});
}

void FakeAdapter::Reset()
{
    calls.push_back({"Reset", {}});
}

void FakeAdapter::SetFilter(const uint8_t* block)
{
    calls.push_back({"SetFilter", {}});
    std::array<uint8_t, TRAVIK_FILTER_BLOCK_SIZE> copy{};
    std::memcpy(copy.data(), block, copy.size());
    filtersSet.push_back(copy);
}

void FakeAdapter::GetFilter(uint8_t* block)
{
    calls.push_back({"GetFilter", {}});
    std::memcpy(block, filter.data(), filter.size());
}

uint8_t FakeAdapter::GetStatus()
{
    calls.push_back({"GetStatus", {}});
    return status;
}

void FakeAdapter::SetBaudRate(int32_t bitRate, bool standard)
{
    calls.push_back({"SetBaudRate", {bitRate, standard}});
}

int32_t FakeAdapter::GetBusLoad()
{
    calls.push_back({"GetBusLoad", {}});
    return busLoad;
}

int32_t FakeAdapter::GetVersion()
{
    calls.push_back({"GetVersion", {}});
    return version;
}

TCanFrame makeFrame(uint32_t cobId, std::vector<uint8_t> data, uint32_t time)
{
    TCanFrame frame{};
    frame.CobId = cobId;
    frame.NByte = static_cast<uint8_t>(data.size());
    if (!data.empty())
        std::memcpy(frame.Data, data.data(), std::min<size_t>(data.size(), sizeof(frame.Data)));
    frame.Time = time;
    return frame;
}

} // namespace travik::test
