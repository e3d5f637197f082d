#include "channel.h"

#include "bit_rates.h"

#include <algorithm>

namespace travik {

Channel::Channel(ClockPtr clock, std::size_t queueCapacity)
    : clock_(clock ? std::move(clock) : std::make_shared<SteadyClock>()), queue_(queueCapacity)
{
}

Channel::~Channel() = default;

bool Channel::isSupportedBitRate(int bitRateKbit)
{
    return travik::isSupportedBitRate(bitRateKbit);
}

bool Channel::open(int bitRateKbit, bool standard)
{
    close();
    if (!isSupportedBitRate(bitRateKbit)) {
        setError("unsupported bit rate " + std::to_string(bitRateKbit) + " kbit/s");
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        error_.clear();
        filter_ = AcceptanceFilter(AcceptanceFilter::passAll(standard), standard);
        clearRuntimeState();
    }
    failed_ = false;
    started_ = false;
    standard_ = standard;
    bitRateKbit_ = bitRateKbit;
    if (!openTransport(bitRateKbit, standard)) {
        closeTransport();
        if (errorString().empty())
            setError("the adapter could not be opened");
        return false;
    }
    openedAt_ = nowMicroseconds();
    open_ = true;
    return true;
}

void Channel::close()
{
    const bool wasOpen = open_.exchange(false);
    started_ = false;
    if (wasOpen)
        closeTransport();
    std::lock_guard lock(mutex_);
    clearRuntimeState();
}

bool Channel::reset()
{
    if (!usable())
        return false;
    const bool ok = resetTransport();
    started_ = false;
    std::lock_guard lock(mutex_);
    clearRuntimeState();
    return ok;
}

bool Channel::setBitRate(int bitRateKbit, bool standard)
{
    if (!usable() || !isSupportedBitRate(bitRateKbit))
        return false;
    if (!setBitRateTransport(bitRateKbit, standard))
        return false;
    std::lock_guard lock(mutex_);
    if (standard != standard_)
        filter_ = AcceptanceFilter(AcceptanceFilter::passAll(standard), standard);
    standard_ = standard;
    bitRateKbit_ = bitRateKbit;
    meter_.clear();
    return true;
}

bool Channel::start()
{
    if (!usable())
        return false;
    if (started_.load())
        return true;
    // An adapter may send frames right behind its answer to the start, in the same read: they
    // are taken from the moment the start goes out, and dropped again if the adapter refuses it.
    std::size_t queuedBefore = 0;
    {
        std::lock_guard lock(mutex_);
        queuedBefore = queue_.size();
        receiving_ = true;
    }
    if (!startTransport()) {
        std::lock_guard lock(mutex_);
        receiving_ = false;
        queue_.dropNewest(queue_.size() - queuedBefore);
        return false;
    }
    started_ = true;
    return true;
}

bool Channel::stop()
{
    if (!usable())
        return false;
    if (!started_.load())
        return true;
    // Traffic that was due before the stop is still received.
    poll();
    started_ = false;
    {
        std::lock_guard lock(mutex_);
        receiving_ = false;
    }
    return stopTransport();
}

bool Channel::send(const BusFrame& frame)
{
    if (!usable())
        return false;
    poll();
    const uint32_t maxId = frame.extended ? kMaxExtendedId : kMaxStandardId;
    if (!started_.load() || frame.id > maxId || frame.length > 8)
        return false;
    if (!sendTransport(frame))
        return false;
    const int bits = frameBits(frame);
    std::lock_guard lock(mutex_);
    meter_.add(nowMicroseconds(), bits);
    return true;
}

bool Channel::sendRecord(const TCanFrame& record)
{
    return send(BusFrame::fromRecord(record, !standard_));
}

int Channel::read(TCanFrame* out, int max)
{
    if (!usable() || !out || max <= 0)
        return 0;
    poll();
    std::lock_guard lock(mutex_);
    return int(queue_.pop(out, std::size_t(max)));
}

uint8_t Channel::status()
{
    if (!usable())
        return kNoStatus;
    poll();
    std::lock_guard lock(mutex_);
    uint8_t bits = uint8_t((levelFlags_ | latchedFlags_) & (kTransmitPending | kOverrun | kWarning | kBusOff));
    if (started_.load())
        bits |= kRunning;
    if (queue_.takeOverrun())
        bits |= kOverrun;
    latchedFlags_ = 0;
    return bits;
}

int32_t Channel::busLoad()
{
    if (!usable())
        return kNoBusLoad;
    poll();
    std::lock_guard lock(mutex_);
    return meter_.percent(nowMicroseconds(), bitRateKbit_);
}

void Channel::setFilter(const TFilterBlock& block)
{
    if (!usable())
        return;
    std::lock_guard lock(mutex_);
    filter_ = AcceptanceFilter(block, standard_);
}

TFilterBlock Channel::filter() const
{
    std::lock_guard lock(mutex_);
    if (!open_.load())
        return AcceptanceFilter::passAll(true);
    return filter_.block();
}

bool Channel::isOpen() const
{
    return usable();
}

std::string Channel::errorString() const
{
    std::lock_guard lock(mutex_);
    return error_;
}

std::size_t Channel::queueCapacity() const
{
    std::lock_guard lock(mutex_);
    return queue_.capacity();
}

bool Channel::setBitRateTransport(int, bool)
{
    return true;
}

bool Channel::resetTransport()
{
    return !started_.load() || stopTransport();
}

Channel::Delivery Channel::deliver(const BusFrame& frame)
{
    return deliverAt(frame, nowMicroseconds());
}

Channel::Delivery Channel::deliverAt(const BusFrame& frame, int64_t clockMicroseconds)
{
    if (!usable())
        return Delivery::Ignored;
    const int bits = frameBits(frame);
    std::lock_guard lock(mutex_);
    if (!receiving_)
        return Delivery::Ignored;
    ++framesSeen_;
    meter_.add(clockMicroseconds, bits);
    if (!filter_.passes(frame.id))
        return Delivery::Filtered;
    return queue_.push(frame.toRecord(timeStamp(clockMicroseconds))) ? Delivery::Queued
                                                                      : Delivery::Refused;
}

void Channel::setTransportFlags(uint8_t levelBits)
{
    std::lock_guard lock(mutex_);
    levelFlags_ = levelBits;
}

void Channel::latchTransportFlags(uint8_t bits)
{
    std::lock_guard lock(mutex_);
    latchedFlags_ |= bits;
}

void Channel::noteLostFrames()
{
    std::lock_guard lock(mutex_);
    queue_.setOverrun();
}

void Channel::reportFailure(const std::string& reason)
{
    std::lock_guard lock(mutex_);
    error_ = reason;
    failed_ = true;
    started_ = false;
    receiving_ = false;
}

bool Channel::queueFull() const
{
    std::lock_guard lock(mutex_);
    return queue_.full();
}

void Channel::setError(const std::string& text)
{
    std::lock_guard lock(mutex_);
    error_ = text;
}

uint32_t Channel::timeStamp(int64_t clockMicroseconds) const
{
    const int64_t sinceOpen = std::max<int64_t>(clockMicroseconds - openedAt_.load(), 0);
    return uint32_t(uint64_t(sinceOpen / 100) & 0xFFFFFFFFu);
}

void Channel::clearRuntimeState()
{
    receiving_ = false;
    queue_.clear();
    meter_.clear();
    levelFlags_ = 0;
    latchedFlags_ = 0;
}

} // namespace travik
