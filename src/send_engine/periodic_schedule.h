#pragma once

#include "periodic_job.h"
#include "send_counters.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>

namespace travik::send {

// The cyclic jobs' schedule: absolute deadlines, no clock and no thread of its own. Each periodic
// job's next deadline is its last one plus its period, whenever the send actually happened, so
// periods never drift. A send a whole period or more late goes out once, counts as late, and the
// job moves on to its first deadline still ahead: missed deadlines are never made up in a burst,
// and a job never sends twice at one instant.
// Back-to-back jobs (period 0) are due whenever nothing periodic is, taking turns.
class PeriodicSchedule {
public:
    using Key = uint64_t;

    // A back-to-back job whose frame the adapter refused waits this long before its next one, so a
    // full transmit queue is not hammered in a loop.
    static constexpr int64_t kBackOffNs = 1'000'000;

    struct Send {
        Key key = 0;
        TCanFrame frame{};
        bool backToBack = false;
        std::shared_ptr<SendCounters> counters;
    };

    // Starts (or restarts) the job under key; its first frame is due at startNs.
    void start(Key key, const PeriodicJob& job, std::shared_ptr<SendCounters> counters, int64_t startNs);
    // The job's next send uses the new frame and count; a new period counts from its last deadline
    // (from nowNs when that has passed, or when it goes to or from back to back). A count the job
    // has reached ends it. False when the key is not running.
    bool update(Key key, const PeriodicJob& job, int64_t nowNs);
    // Deadlines of a periodic job that were due by nowNs but not yet sent count as missed, so that
    // sent + missed is the number of its deadlines from its start to its stop.
    void stop(Key key, int64_t nowNs);
    void stopAll(int64_t nowNs);

    bool isRunning(Key key) const;
    bool empty() const { return rows_.empty(); }
    bool hasBackToBack() const { return !backToBack_.empty(); }
    // When the next job is due; nothing while no job runs.
    std::optional<int64_t> nextDue() const;
    // The earliest periodic deadline; back-to-back jobs aside.
    std::optional<int64_t> nextPeriodicDue() const;
    // Takes the send due first at nowNs (periodic jobs before back-to-back ones), counts it, and
    // moves the job's schedule on; a job that has sent its count ends here.
    std::optional<Send> takeDue(int64_t nowNs);
    // The adapter refused the last frame of a back-to-back job: its next one waits kBackOffNs.
    void backOff(Key key, int64_t nowNs);

private:
    // Due time, then the order of queueing, so jobs due at one instant take turns.
    using Slot = std::tuple<int64_t, uint64_t, Key>;

    struct Row {
        PeriodicJob job;
        std::shared_ptr<SendCounters> counters;
        Slot slot;
        // The deadline of the last send: a new period counts from it.
        std::optional<int64_t> lastDeadline;
        uint64_t sent = 0;
    };

    std::set<Slot>& queueOf(const Row& row) { return row.job.periodNs > 0 ? periodic_ : backToBack_; }
    void enqueue(Key key, Row& row, int64_t dueNs);
    void dequeue(Row& row);
    void finish(std::map<Key, Row>::iterator row);
    static void countOwed(const Row& row, int64_t nowNs);

    std::map<Key, Row> rows_;
    std::set<Slot> periodic_;
    std::set<Slot> backToBack_;
    uint64_t order_ = 0;
};

} // namespace travik::send
