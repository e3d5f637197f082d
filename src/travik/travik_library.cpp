#include "travik_library.h"

#include "bit_rates.h"
#include "channel_factory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace travik {

const int32_t TravikLibrary::kVersion = TRAVIK_LIBRARY_VERSION;

TravikLibrary::TravikLibrary(Environment environment, ClockPtr clock, ChannelFactory factory,
                             Report report)
    : environment_(std::move(environment)), clock_(std::move(clock)), factory_(std::move(factory)),
      report_(std::move(report))
{
    if (!factory_)
        factory_ = createChannel;
    if (!clock_)
        clock_ = std::make_shared<SteadyClock>();
}

TravikLibrary::~TravikLibrary()
{
    if (channel_)
        channel_->close();
}

std::unique_ptr<TravikLibrary> TravikLibrary::createForProcess()
{
    return std::make_unique<TravikLibrary>(processEnvironment(), std::make_shared<SteadyClock>(),
                                           ChannelFactory(), [](const std::string& message) {
                                               std::fprintf(stderr, "libtravik: %s\n", message.c_str());
                                           });
}

TravikLibrary::Environment TravikLibrary::processEnvironment()
{
    return [](const std::string& name) -> std::optional<std::string> {
        if (const char* value = std::getenv(name.c_str()))
            return std::string(value);
        return std::nullopt;
    };
}

int32_t TravikLibrary::fail(int32_t result, int32_t port, const std::string& why)
{
    lastError_ = (port >= 0 && port < kPortCount ? "Com" + std::to_string(port + 1) + ": " : std::string())
        + why;
    if (report_)
        report_(lastError_);
    return result;
}

int32_t TravikLibrary::InitAnalyzer(int32_t port, int32_t bitRate, bool standard)
{
    std::lock_guard lock(mutex_);
    if (channel_) {
        channel_->close();
        channel_.reset();
    }
    lastError_.clear();
    if (port < 0 || port >= kPortCount)
        return fail(-2, port, "port index " + std::to_string(port) + " is outside Com1-Com10");
    const std::string variable = portVariableName(port);
    PortSpec portSpec = parsePortValue(environment_ ? environment_(variable) : std::nullopt, port);
    if (portSpec.kind == PortSpec::Kind::Invalid)
        return fail(-2, port, variable + ": " + portSpec.problem);
    applyAnswerWait(portSpec, environment_ ? environment_(kAnswerWaitVariable) : std::nullopt);
    if (portSpec.kind == PortSpec::Kind::Invalid)
        return fail(-2, port, portSpec.problem);
    if (!Channel::isSupportedBitRate(bitRate))
        return fail(-1, port, "bit rate " + std::to_string(bitRate)
                        + " kbit/s is not one of " + bitRateListText());
    std::string reason;
    std::unique_ptr<Channel> channel = factory_(portSpec, clock_, reason);
    if (!channel)
        return fail(0, port, reason);
    if (!channel->open(bitRate, standard))
        return fail(0, port, channel->errorString());
    channel_ = std::move(channel);
    return 1;
}

bool TravikLibrary::DeInitAnalyzer()
{
    std::lock_guard lock(mutex_);
    if (channel_) {
        channel_->close();
        channel_.reset();
    }
    return true;
}

int32_t TravikLibrary::GetCanFrames(TCanFrame* frames)
{
    std::lock_guard lock(mutex_);
    if (!channel_ || !frames)
        return 0;
    return channel_->read(frames, TRAVIK_FRAME_BUF_LEN);
}

void TravikLibrary::SetCanFrame(const TCanFrame& frame)
{
    std::lock_guard lock(mutex_);
    if (channel_)
        channel_->sendRecord(frame);
}

void TravikLibrary::CanStart()
{
    std::lock_guard lock(mutex_);
    if (channel_)
        channel_->start();
}

void TravikLibrary::CanStop()
{
    std::lock_guard lock(mutex_);
    if (channel_)
        channel_->stop();
}

void TravikLibrary::Reset()
{
    std::lock_guard lock(mutex_);
    if (channel_)
        channel_->reset();
}

void TravikLibrary::SetFilter(const uint8_t* block)
{
    std::lock_guard lock(mutex_);
    if (!channel_ || !block)
        return;
    TFilterBlock copy;
    std::memcpy(copy.data(), block, copy.size());
    channel_->setFilter(copy);
}

void TravikLibrary::GetFilter(uint8_t* block)
{
    std::lock_guard lock(mutex_);
    if (!channel_ || !block || !channel_->isOpen())
        return;
    const TFilterBlock current = channel_->filter();
    std::memcpy(block, current.data(), current.size());
}

uint8_t TravikLibrary::GetStatus()
{
    std::lock_guard lock(mutex_);
    return channel_ ? channel_->status() : Channel::kNoStatus;
}

void TravikLibrary::SetBaudRate(int32_t bitRate, bool standard)
{
    std::lock_guard lock(mutex_);
    if (channel_)
        channel_->setBitRate(bitRate, standard);
}

int32_t TravikLibrary::GetBusLoad()
{
    std::lock_guard lock(mutex_);
    return channel_ ? channel_->busLoad() : Channel::kNoBusLoad;
}

int32_t TravikLibrary::GetVersion()
{
    return kVersion;
}

std::string TravikLibrary::lastError() const
{
    std::lock_guard lock(mutex_);
    return lastError_;
}

} // namespace travik
