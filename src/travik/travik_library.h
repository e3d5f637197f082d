#pragma once

#include "adapter_api.h"
#include "channel.h"
#include "port_map.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace travik {

// libtravik behind its 13 C functions: one connection at a time, on the channel the port map
// picks. Every call is safe in any order, before InitAnalyzer and after DeInitAnalyzer (no
// frames, status 255, bus load 101, commands ignored), and with null pointers.
class TravikLibrary final : public AdapterApi {
public:
    using Environment = std::function<std::optional<std::string>(const std::string& name)>;
    using ChannelFactory =
        std::function<std::unique_ptr<Channel>(const PortSpec& portSpec, ClockPtr clock, std::string& reason)>;
    using Report = std::function<void(const std::string& message)>;

    // major * 100 + minor: 100 is libtravik 1.0.
    static const int32_t kVersion;

    TravikLibrary(Environment environment, ClockPtr clock, ChannelFactory factory = {},
                  Report report = {});
    ~TravikLibrary() override;

    // The process environment and the steady clock; failures of InitAnalyzer go to stderr.
    static std::unique_ptr<TravikLibrary> createForProcess();
    static Environment processEnvironment();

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

    // Why the last InitAnalyzer failed; empty after a success.
    std::string lastError() const;
    // The open channel, or nullptr (benchmarks read the simulator's figures through it).
    Channel* channel() { return channel_.get(); }

private:
    int32_t fail(int32_t result, int32_t port, const std::string& why);

    Environment environment_;
    ClockPtr clock_;
    ChannelFactory factory_;
    Report report_;
    mutable std::mutex mutex_;
    std::unique_ptr<Channel> channel_;
    std::string lastError_;
};

} // namespace travik
