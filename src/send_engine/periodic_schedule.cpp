#include "periodic_schedule.h"

#include <algorithm>

namespace travik::send {

void PeriodicSchedule::start(Key key, const PeriodicJob& job, std::shared_ptr<SendCounters> counters,
                             int64_t startNs)
{
    stop(key, startNs);
    Row& row = rows_[key];
    row.job = job;
    row.counters = std::move(counters);
    enqueue(key, row, startNs);
}

bool PeriodicSchedule::update(Key key, const PeriodicJob& job, int64_t nowNs)
{
    const auto found = rows_.find(key);
    if (found == rows_.end())
        return false;
    Row& row = found->second;
    const int64_t oldPeriod = row.job.periodNs;
    row.job = job;
    if (job.count != 0 && row.sent >= job.count) {
        finish(found);
        return true;
    }
    if (job.periodNs == oldPeriod)
        return true;
    int64_t due = nowNs;
    // A shorter period whose next deadline has passed already starts now, not late.
    if (job.periodNs > 0 && oldPeriod > 0)
        due = row.lastDeadline ? std::max(*row.lastDeadline + job.periodNs, nowNs) : std::get<0>(row.slot);
    dequeue(row);
    enqueue(key, row, due);
    return true;
}

void PeriodicSchedule::stop(Key key, int64_t nowNs)
{
    const auto found = rows_.find(key);
    if (found == rows_.end())
        return;
    countOwed(found->second, nowNs);
    dequeue(found->second);
    rows_.erase(found);
}

void PeriodicSchedule::stopAll(int64_t nowNs)
{
    for (const auto& [key, row] : rows_)
        countOwed(row, nowNs);
    rows_.clear();
    periodic_.clear();
    backToBack_.clear();
}

bool PeriodicSchedule::isRunning(Key key) const
{
    return rows_.count(key) != 0;
}

std::optional<int64_t> PeriodicSchedule::nextDue() const
{
    std::optional<int64_t> due = nextPeriodicDue();
    if (!backToBack_.empty()) {
        const int64_t burst = std::get<0>(*backToBack_.begin());
        due = due ? std::min(*due, burst) : burst;
    }
    return due;
}

std::optional<int64_t> PeriodicSchedule::nextPeriodicDue() const
{
    if (periodic_.empty())
        return std::nullopt;
    return std::get<0>(*periodic_.begin());
}

std::optional<PeriodicSchedule::Send> PeriodicSchedule::takeDue(int64_t nowNs)
{
    const std::set<Slot>* queue = nullptr;
    if (!periodic_.empty() && std::get<0>(*periodic_.begin()) <= nowNs)
        queue = &periodic_;
    else if (!backToBack_.empty() && std::get<0>(*backToBack_.begin()) <= nowNs)
        queue = &backToBack_;
    if (!queue)
        return std::nullopt;

    const auto found = rows_.find(std::get<2>(*queue->begin()));
    Row& row = found->second;
    const int64_t due = std::get<0>(row.slot);
    const int64_t period = row.job.periodNs;
    Send send{found->first, row.job.frame, period == 0, row.counters};

    int64_t next = nowNs;
    if (period > 0) {
        const int64_t lateness = nowNs - due;
        int64_t passed = 0;
        if (lateness >= period) {
            passed = lateness / period;
            row.counters->late.fetch_add(1, std::memory_order_relaxed);
            row.counters->missed.fetch_add(uint64_t(passed), std::memory_order_relaxed);
        }
        row.lastDeadline = due + passed * period;
        next = *row.lastDeadline + period;
    }
    row.counters->sent.fetch_add(1, std::memory_order_relaxed);
    ++row.sent;
    if (row.job.count != 0 && row.sent >= row.job.count) {
        finish(found);
    } else {
        dequeue(row);
        enqueue(found->first, row, next);
    }
    return send;
}

void PeriodicSchedule::backOff(Key key, int64_t nowNs)
{
    const auto found = rows_.find(key);
    if (found == rows_.end() || found->second.job.periodNs > 0)
        return;
    dequeue(found->second);
    enqueue(key, found->second, nowNs + kBackOffNs);
}

void PeriodicSchedule::enqueue(Key key, Row& row, int64_t dueNs)
{
    row.slot = Slot{dueNs, order_++, key};
    queueOf(row).insert(row.slot);
}

void PeriodicSchedule::dequeue(Row& row)
{
    // The row may have changed queues (a new period): look in both.
    if (periodic_.erase(row.slot) == 0)
        backToBack_.erase(row.slot);
}

void PeriodicSchedule::countOwed(const Row& row, int64_t nowNs)
{
    const int64_t due = std::get<0>(row.slot);
    if (row.job.periodNs > 0 && due <= nowNs)
        row.counters->missed.fetch_add(uint64_t((nowNs - due) / row.job.periodNs + 1), std::memory_order_relaxed);
}

void PeriodicSchedule::finish(std::map<Key, Row>::iterator row)
{
    row->second.counters->finished.store(true);
    dequeue(row->second);
    rows_.erase(row);
}

} // namespace travik::send
