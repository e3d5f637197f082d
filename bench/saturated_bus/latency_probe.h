#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <vector>

// Posts an event every few milliseconds and records how long each one waited to be handled.
class LatencyProbe : public QObject {
    Q_OBJECT

public:
    explicit LatencyProbe(int intervalMilliseconds, QObject* parent = nullptr);

    void start();
    void stop();
    // The given percentile (0-100) of the recorded latencies, in milliseconds.
    double percentileMilliseconds(double percentile) const;
    std::size_t samples() const { return latenciesNs_.size(); }

protected:
    bool event(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int intervalMilliseconds_;
    int timerId_ = 0;
    QElapsedTimer clock_;
    std::vector<qint64> latenciesNs_;
};
