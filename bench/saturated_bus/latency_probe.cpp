#include "latency_probe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>

namespace {

const QEvent::Type kProbeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class ProbeEvent : public QEvent {
public:
    explicit ProbeEvent(qint64 postedNs) : QEvent(kProbeEvent), postedNs(postedNs) {}
    const qint64 postedNs;
};

} // namespace

LatencyProbe::LatencyProbe(int intervalMilliseconds, QObject* parent)
    : QObject(parent), intervalMilliseconds_(intervalMilliseconds)
{
    clock_.start();
}

void LatencyProbe::start()
{
    timerId_ = startTimer(intervalMilliseconds_, Qt::PreciseTimer);
}

void LatencyProbe::stop()
{
    if (timerId_ != 0)
        killTimer(timerId_);
    timerId_ = 0;
}

void LatencyProbe::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == timerId_)
        QCoreApplication::postEvent(this, new ProbeEvent(clock_.nsecsElapsed()));
}

bool LatencyProbe::event(QEvent* event)
{
    if (event->type() == kProbeEvent) {
        latenciesNs_.push_back(clock_.nsecsElapsed() - static_cast<ProbeEvent*>(event)->postedNs);
        return true;
    }
    return QObject::event(event);
}

double LatencyProbe::percentileMilliseconds(double percentile) const
{
    if (latenciesNs_.empty())
        return 0.0;
    std::vector<qint64> sorted = latenciesNs_;
    std::sort(sorted.begin(), sorted.end());
    const auto rank = static_cast<std::size_t>(std::ceil(percentile / 100.0 * double(sorted.size())));
    const std::size_t index = std::min(sorted.size() - 1, rank > 0 ? rank - 1 : 0);
    return double(sorted[index]) / 1e6;
}
