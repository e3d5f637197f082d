#include "replay_controller.h"

#include <QTimer>

#include <algorithm>

namespace travik::replay {

ReplayController::ReplayController(send::SendEngine& engine, QObject* parent)
    : QObject(parent), engine_(engine), timer_(new QTimer(this)), batch_(kBatch)
{
    timer_->setInterval(kPollMs);
    connect(timer_, &QTimer::timeout, this, &ReplayController::poll);
}

ReplayController::~ReplayController()
{
    stop();
}

void ReplayController::start(std::unique_ptr<ReplaySchedule> schedule, double speed, bool backToBack)
{
    stop();
    schedule_ = std::move(schedule);
    counters_ = std::make_shared<send::SendCounters>();
    batchStart_ = batchEnd_ = 0;
    streamOptions_ = {};
    streamOptions_.speed = speed;
    streamOptions_.backToBack = backToBack;
    streamOptions_.lateAfterNs = kCatchUpNs;
    running_ = true;
    paused_ = false;
    engine_.startStream(counters_, streamOptions_);
    poll();
    if (running_)
        timer_->start();
}

void ReplayController::poll()
{
    if (!running_)
        return;
    for (;;) {
        if (batchStart_ == batchEnd_) {
            batchStart_ = 0;
            batchEnd_ = schedule_->fill(batch_.data(), std::min(kBatch, engine_.streamSpace()));
            if (batchEnd_ == 0)
                break;
        }
        const std::size_t fed = engine_.feedStream(batch_.data() + batchStart_, batchEnd_ - batchStart_);
        batchStart_ += fed;
        if (fed == 0 || batchStart_ < batchEnd_)
            break;
    }
    if (schedule_->done() && batchStart_ == batchEnd_ && engine_.streamPending() == 0) {
        // Waits for the last send under way, so the figures are final.
        engine_.stopStream();
        running_ = false;
        timer_->stop();
        emit finished();
    }
}

void ReplayController::pause()
{
    if (!running_ || paused_)
        return;
    engine_.pauseStream();
    paused_ = true;
}

void ReplayController::resume()
{
    if (!running_ || !paused_)
        return;
    engine_.resumeStream();
    paused_ = false;
}

void ReplayController::stop()
{
    if (!running_)
        return;
    engine_.stopStream();
    running_ = false;
    paused_ = false;
    timer_->stop();
}

bool ReplayController::setSpeed(double speed)
{
    streamOptions_.speed = speed;
    return !running_ || engine_.setStreamSpeed(speed);
}

ReplayController::Progress ReplayController::progress() const
{
    Progress progress;
    if (counters_) {
        progress.sent = counters_->sent.load(std::memory_order_relaxed);
        progress.refused = counters_->refused.load(std::memory_order_relaxed);
        progress.late = counters_->late.load(std::memory_order_relaxed);
    }
    if (schedule_) {
        progress.skips = schedule_->skips();
        progress.pass = schedule_->pass();
        // The schedule runs ahead of the bus by the frames queued; they count once sent.
        const std::size_t queued = (batchEnd_ - batchStart_) + (running_ ? engine_.streamPending() : 0);
        progress.rowsDone = schedule_->rowsDone() - std::min(schedule_->rowsDone(), queued);
        progress.rowsPerPass = schedule_->rowsPerPass();
    }
    return progress;
}

std::size_t ReplayController::capacity() const
{
    return streamOptions_.capacity + kBatch;
}

} // namespace travik::replay
