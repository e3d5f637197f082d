#pragma once

#include "adapter_gate.h"
#include "frame_stream.h"
#include "periodic_job.h"
#include "periodic_schedule.h"
#include "send_clock.h"
#include "send_counters.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace travik::send {

// Sends frames on time from a thread of its own, through the adapter gate (SetCanFrame of whatever
// library is loaded), against absolute deadlines on a steady clock. Two kinds of work:
// - periodic jobs (a frame, a period, a count) under keys the caller chooses: the transmit list;
// - one stream of one-shot frames at offsets, fed a bounded number at a time, with a speed factor,
//   pause and resume: a capture replayed.
// Every call returns at once: the caller never waits for a deadline, and the thread only writes
// the jobs' atomic counters, never waits for a reader. While it has deadlines to keep (and no job
// sends back to back) it asks its clock for urgency: real-time scheduling where the system grants
// it, so that a busy machine delays a deadline as little as possible.
//
// Refusals: SetCanFrame's result means nothing (a vendor library leaves it undefined); an adapter
// shows a refused or pending frame as TP in its status. The thread reads the status (through the
// gate, which keeps the latched bits for the user's next Get Status) once after the frames due at
// one instant, and after every frame while sending back to back or while the last read showed TP.
// A TP counts one refusal on the job that sent last; no status at all (no adapter) counts every
// frame since the last read. A refused frame is never sent again; a back-to-back job (or stream)
// waits PeriodicSchedule::kBackOffNs before its next one.
class SendEngine {
public:
    using Key = PeriodicSchedule::Key;

    // The steady clock by default.
    explicit SendEngine(AdapterGate& gate, std::shared_ptr<SendClock> clock = nullptr);
    ~SendEngine();
    SendEngine(const SendEngine&) = delete;
    SendEngine& operator=(const SendEngine&) = delete;

    // The engine's clock, in nanoseconds.
    int64_t now() const;

    struct Start {
        Key key = 0;
        PeriodicJob job;
        // The run's figures: give a fresh set per start.
        std::shared_ptr<SendCounters> counters;
    };

    // Starts (or restarts) a periodic job; its first frame is due at once.
    void start(Key key, const PeriodicJob& job, std::shared_ptr<SendCounters> counters);
    // Starts several at one instant: they run in step, their first frames due together.
    void start(const std::vector<Start>& jobs);
    // The job's next send takes the new frame, period and count (PeriodicSchedule::update).
    bool update(Key key, const PeriodicJob& job);
    // Once these return, no frame of the job (of any job, of the stream) is sent any more. They
    // wait at most for a send already under way.
    void stop(Key key);
    void stopAll();
    bool isRunning(Key key) const;

    // The stream: offset 0 is due at once. Starting one ends the one before.
    void startStream(std::shared_ptr<SendCounters> counters, const StreamOptions& options = {});
    // Takes as many frames as fit (FrameStream::feed); call again as streamSpace() grows.
    std::size_t feedStream(const TimedFrame* frames, std::size_t count);
    std::size_t streamSpace() const;
    std::size_t streamPending() const;
    void pauseStream();
    void resumeStream();
    bool setStreamSpeed(double speed);
    void stopStream();

private:
    struct Item {
        TCanFrame frame{};
        std::shared_ptr<SendCounters> counters;
        std::optional<Key> backToBack; // the job's key when it sends back to back
        bool backToBackStream = false;
    };

    void run();
    std::optional<int64_t> nextDueLocked() const;
    // Takes the item due first; moreDue tells whether something with a deadline is due as well.
    std::optional<Item> takeDueLocked(int64_t nowNs, bool& moreDue);
    void sendOne();
    void readStatus(const Item& item);

    AdapterGate& gate_;
    const std::shared_ptr<SendClock> clock_;

    // Held from taking an item to reading the status after it, so stop() returns only once no
    // send of a stopped job is under way.
    std::mutex sendMutex_;
    mutable std::mutex mutex_; // guards the schedule and the stream
    PeriodicSchedule schedule_;
    std::optional<FrameStream> stream_;
    std::shared_ptr<SendCounters> streamCounters_;
    std::atomic<bool> quit_{false};

    // The sending thread's own.
    std::vector<std::shared_ptr<SendCounters>> unconfirmed_; // sent since the last status read
    bool suspect_ = false;                                  // the last status read showed TP

    std::thread thread_;
};

} // namespace travik::send
