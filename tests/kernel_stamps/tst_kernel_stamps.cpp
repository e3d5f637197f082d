// The kernel's wall-clock receive stamps on the channel's monotonic clock, and the start mark they
// are compared with, across steps of the wall clock. No CAN socket is needed.
#include "kernel_stamps.h"

#include <QtTest>

using namespace travik;
using namespace travik::socketcan;

namespace {

// Moves only when told to, and places an instant `age` ago where a real monotonic clock would.
class SetClock final : public Clock {
public:
    int64_t nowMicroseconds() const override { return now_.load(); }
    void set(int64_t microseconds) { now_ = microseconds; }

private:
    std::atomic<int64_t> now_{0};
};

constexpr qint64 kMs = 1'000'000; // nanoseconds
constexpr qint64 kS = 1000 * kMs;
// The wall clock when the frame is read: any value, for the start mark does not use it.
constexpr qint64 kWall = 1'700'000'000 * kS;

} // namespace

class TestKernelStamps : public QObject {
    Q_OBJECT

private slots:
    void receivedAt_data();
    void receivedAt();
};

void TestKernelStamps::receivedAt_data()
{
    // The channel starts at 10 s on its clock; the frame is read at 12 s.
    QTest::addColumn<qint64>("stamp");
    QTest::addColumn<qint64>("wallNow");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<qint64>("at"); // microseconds on the channel's clock
    QTest::newRow("2 ms old") << kWall - 2 * kMs << kWall << true << qint64(12'000'000 - 2'000);
    QTest::newRow("stamped before the start") << kWall - 2500 * kMs << kWall << false << qint64(0);
    QTest::newRow("wall clock set back an hour since the start")
        << kWall - 3600 * kS - 1 * kMs << kWall - 3600 * kS << true << qint64(12'000'000 - 1'000);
    QTest::newRow("wall clock set a day ahead since the start")
        << kWall + 86400 * kS - 1 * kMs << kWall + 86400 * kS << true << qint64(12'000'000 - 1'000);
    QTest::newRow("set back between stamp and reading: now")
        << kWall + 5 * kS << kWall << true << qint64(12'000'000);
    QTest::newRow("set ahead between stamp and reading: now")
        << kWall - 60 * kS << kWall << true << qint64(12'000'000);
    QTest::newRow("no kernel stamp: now") << qint64(0) << kWall << true << qint64(12'000'000);
}

void TestKernelStamps::receivedAt()
{
    QFETCH(qint64, stamp);
    QFETCH(qint64, wallNow);
    QFETCH(bool, taken);
    QFETCH(qint64, at);
    auto clock = std::make_shared<SetClock>();
    KernelStamps stamps(clock);
    clock->set(10'000'000);
    stamps.markStart();
    clock->set(12'000'000);
    const std::optional<int64_t> received = stamps.receivedAt(stamp, wallNow);
    QCOMPARE(received.has_value(), taken);
    if (taken)
        QCOMPARE(*received, at);
}

QTEST_GUILESS_MAIN(TestKernelStamps)
#include "tst_kernel_stamps.moc"
