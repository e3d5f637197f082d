#include "send_engine.h"

#include "steady_send_clock.h"

namespace travik::send {

SendEngine::SendEngine(AdapterGate& gate, std::shared_ptr<SendClock> clock)
    : gate_(gate), clock_(clock ? std::move(clock) : std::make_shared<SteadySendClock>())
{
    thread_ = std::thread([this] { run(); });
}

SendEngine::~SendEngine()
{
    quit_.store(true);
    clock_->wake();
    thread_.join();
}

int64_t SendEngine::now() const
{
    return clock_->now();
}

void SendEngine::start(Key key, const PeriodicJob& job, std::shared_ptr<SendCounters> counters)
{
    start({Start{key, job, std::move(counters)}});
}

void SendEngine::start(const std::vector<Start>& jobs)
{
    {
        std::lock_guard lock(mutex_);
        const int64_t startNs = clock_->now();
        for (const Start& job : jobs)
            schedule_.start(job.key, job.job, job.counters, startNs);
    }
    clock_->wake();
}

bool SendEngine::update(Key key, const PeriodicJob& job)
{
    bool running = false;
    {
        std::lock_guard lock(mutex_);
        running = schedule_.update(key, job, clock_->now());
    }
    clock_->wake();
    return running;
}

void SendEngine::stop(Key key)
{
    std::lock_guard send(sendMutex_);
    std::lock_guard lock(mutex_);
    schedule_.stop(key, clock_->now());
}

void SendEngine::stopAll()
{
    std::lock_guard send(sendMutex_);
    std::lock_guard lock(mutex_);
    schedule_.stopAll(clock_->now());
    stream_.reset();
    streamCounters_.reset();
}

bool SendEngine::isRunning(Key key) const
{
    std::lock_guard lock(mutex_);
    return schedule_.isRunning(key);
}

void SendEngine::startStream(std::shared_ptr<SendCounters> counters, const StreamOptions& options)
{
    {
        std::lock_guard send(sendMutex_);
        std::lock_guard lock(mutex_);
        stream_.emplace(options);
        stream_->begin(clock_->now());
        streamCounters_ = std::move(counters);
    }
    clock_->wake();
}

std::size_t SendEngine::feedStream(const TimedFrame* frames, std::size_t count)
{
    std::size_t taken = 0;
    {
        std::lock_guard lock(mutex_);
        if (!stream_)
            return 0;
        taken = stream_->feed(frames, count);
    }
    if (taken > 0)
        clock_->wake();
    return taken;
}

std::size_t SendEngine::streamSpace() const
{
    std::lock_guard lock(mutex_);
    return stream_ ? stream_->space() : 0;
}

std::size_t SendEngine::streamPending() const
{
    std::lock_guard lock(mutex_);
    return stream_ ? stream_->pending() : 0;
}

void SendEngine::pauseStream()
{
    std::lock_guard send(sendMutex_);
    std::lock_guard lock(mutex_);
    if (stream_)
        stream_->pause(clock_->now());
}

void SendEngine::resumeStream()
{
    {
        std::lock_guard lock(mutex_);
        if (stream_)
            stream_->resume(clock_->now());
    }
    clock_->wake();
}

bool SendEngine::setStreamSpeed(double speed)
{
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        changed = stream_ && stream_->setSpeed(speed, clock_->now());
    }
    clock_->wake();
    return changed;
}

void SendEngine::stopStream()
{
    std::lock_guard send(sendMutex_);
    std::lock_guard lock(mutex_);
    stream_.reset();
    streamCounters_.reset();
}

void SendEngine::run()
{
    clock_->enterSendingThread();
    while (!quit_.load()) {
        std::optional<int64_t> due;
        bool backToBack = false;
        {
            std::lock_guard lock(mutex_);
            due = nextDueLocked();
            backToBack = schedule_.hasBackToBack() || (stream_ && stream_->isBackToBack());
        }
        clock_->setUrgent(due.has_value() && !backToBack);
        if (!due || *due > clock_->now()) {
            clock_->sleepUntil(due.value_or(SendClock::kNever));
            continue;
        }
        sendOne();
    }
}

std::optional<int64_t> SendEngine::nextDueLocked() const
{
    std::optional<int64_t> due = schedule_.nextDue();
    if (stream_) {
        if (const std::optional<int64_t> streamDue = stream_->nextDue())
            due = due ? std::min(*due, *streamDue) : *streamDue;
    }
    return due;
}

std::optional<SendEngine::Item> SendEngine::takeDueLocked(int64_t nowNs, bool& moreDue)
{
    std::optional<Item> item;
    const std::optional<int64_t> periodicDue = schedule_.nextPeriodicDue();
    const std::optional<int64_t> streamDue = stream_ ? stream_->nextDue() : std::nullopt;
    if (streamDue && *streamDue <= nowNs && (!periodicDue || *streamDue < *periodicDue)) {
        const std::optional<FrameStream::Take> take = stream_->takeDue(nowNs);
        streamCounters_->sent.fetch_add(1, std::memory_order_relaxed);
        if (take->late)
            streamCounters_->late.fetch_add(1, std::memory_order_relaxed);
        item = Item{take->frame, streamCounters_, std::nullopt, stream_->isBackToBack()};
    } else if (std::optional<PeriodicSchedule::Send> send = schedule_.takeDue(nowNs)) {
        item = Item{send->frame, std::move(send->counters), std::nullopt};
        if (send->backToBack)
            item->backToBack = send->key;
    }
    const std::optional<int64_t> nextPeriodic = schedule_.nextPeriodicDue();
    const std::optional<int64_t> nextStream = stream_ ? stream_->nextDue() : std::nullopt;
    moreDue = (nextPeriodic && *nextPeriodic <= nowNs) || (nextStream && *nextStream <= nowNs);
    return item;
}

void SendEngine::sendOne()
{
    std::lock_guard send(sendMutex_);
    bool moreDue = false;
    std::optional<Item> item;
    {
        std::lock_guard lock(mutex_);
        item = takeDueLocked(clock_->now(), moreDue);
    }
    if (!item)
        return;
    gate_.SetCanFrame(item->frame);
    unconfirmed_.push_back(item->counters);
    if (item->backToBack || item->backToBackStream || suspect_ || !moreDue)
        readStatus(*item);
}

void SendEngine::readStatus(const Item& item)
{
    const uint8_t status = gate_.pollStatus();
    bool refused = false;
    if (status == AdapterGate::kNoStatus) {
        for (const auto& counters : unconfirmed_)
            counters->refused.fetch_add(1, std::memory_order_relaxed);
        refused = true;
        suspect_ = false;
    } else if (status & AdapterGate::kTransmitPending) {
        unconfirmed_.back()->refused.fetch_add(1, std::memory_order_relaxed);
        refused = true;
        suspect_ = true;
    } else {
        suspect_ = false;
    }
    unconfirmed_.clear();
    if (refused && item.backToBack) {
        std::lock_guard lock(mutex_);
        schedule_.backOff(*item.backToBack, clock_->now());
    }
    if (refused && item.backToBackStream) {
        std::lock_guard lock(mutex_);
        if (stream_)
            stream_->backOff(clock_->now() + PeriodicSchedule::kBackOffNs);
    }
}

} // namespace travik::send
