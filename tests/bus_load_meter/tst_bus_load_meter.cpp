#include "bus_load_meter.h"

#include <QtTest>

#include <cstdint>
#include <vector>

using namespace travik;

namespace {

struct Add {
    int64_t at; // µs
    int bits;
};
using Adds = std::vector<Add>;

constexpr int64_t kSecond = 1'000'000;

} // namespace

Q_DECLARE_METATYPE(Adds)

class TestBusLoadMeter : public QObject {
    Q_OBJECT

private slots:
    void reading_data();
    void reading();
    void steadyTrafficReadsSteadily_data();
    void steadyTrafficReadsSteadily();
    void clearForgetsEverything();
};

void TestBusLoadMeter::reading_data()
{
    QTest::addColumn<Adds>("adds");
    QTest::addColumn<int64_t>("now");
    QTest::addColumn<int>("bitRate");
    QTest::addColumn<int>("expected");

    const int64_t t = 5 * kSecond;
    QTest::newRow("nothing seen") << Adds{} << t << 500 << 0;
    QTest::newRow("half of 10k") << Adds{{t, 5000}} << t << 10 << 50;
    QTest::newRow("rounds to nearest") << Adds{{t, 4950}} << t << 10 << 50;
    QTest::newRow("rounds down") << Adds{{t, 4949}} << t << 10 << 49;
    QTest::newRow("more than the bus carries") << Adds{{t, 30000}} << t << 10 << 100;
    QTest::newRow("no bit rate") << Adds{{t, 5000}} << t << 0 << 0;
    QTest::newRow("spread over the second") << Adds{{t, 1000}, {t + 400'000, 1000}, {t + 999'000, 1000}}
                                            << t + 999'999 << 10 << 30;
    QTest::newRow("still counts 999.999 ms later") << Adds{{t, 5000}} << t + 999'999 << 10 << 50;
    QTest::newRow("gone a second later") << Adds{{t, 5000}} << t + kSecond << 10 << 0;
    QTest::newRow("only the last second") << Adds{{t, 5000}, {t + 500'000, 2000}} << t + kSecond << 10 << 20;
    QTest::newRow("an hour later") << Adds{{t, 5000}} << t + 3600 * kSecond << 10 << 0;
    QTest::newRow("late frame within the second counts")
        << Adds{{t + 800'000, 2000}, {t + 100'000, 3000}} << t + 800'000 << 10 << 50;
    QTest::newRow("late frame older than a second is ignored")
        << Adds{{t + 1'500'000, 2000}, {t + 100'000, 3000}} << t + 1'500'000 << 10 << 20;
    QTest::newRow("reading before the newest frame") << Adds{{t + 10'000, 2000}} << t << 10 << 20;
    QTest::newRow("negative clock times") << Adds{{-1500, 5000}, {-500, 2000}} << int64_t(998'000) << 10 << 20;
    QTest::newRow("no bits") << Adds{{t, 0}, {t, -100}} << t << 10 << 0;
}

void TestBusLoadMeter::reading()
{
    QFETCH(Adds, adds);
    QFETCH(int64_t, now);
    QFETCH(int, bitRate);
    QFETCH(int, expected);
    BusLoadMeter meter;
    for (const Add& add : adds)
        meter.add(add.at, add.bits);
    QCOMPARE(meter.percent(now, bitRate), expected);
}

void TestBusLoadMeter::steadyTrafficReadsSteadily_data()
{
    QTest::addColumn<int64_t>("period"); // µs between frames
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("bitRate");
    QTest::addColumn<int64_t>("readEvery"); // µs between readings; 0: only at the end
    QTest::addColumn<int>("expected");
    QTest::newRow("saturated 1000k, read every 10 ms") << int64_t(111) << 111 << 1000 << int64_t(10'000) << 100;
    QTest::newRow("1000k, never read for a minute") << int64_t(111) << 111 << 1000 << int64_t(0) << 100;
    QTest::newRow("10% at 1000k, read every 7.3 ms") << int64_t(1000) << 100 << 1000 << int64_t(7'300) << 10;
    QTest::newRow("25% at 125k, read every 1.5 s") << int64_t(4000) << 125 << 125 << int64_t(1'500'000) << 25;
    QTest::newRow("50% at 10k, read every 3 ms") << int64_t(13'000) << 65 << 10 << int64_t(3'000) << 50;
}

// A minute of evenly spaced frames: once a second has passed, every reading shows the load.
void TestBusLoadMeter::steadyTrafficReadsSteadily()
{
    QFETCH(int64_t, period);
    QFETCH(int, bits);
    QFETCH(int, bitRate);
    QFETCH(int64_t, readEvery);
    QFETCH(int, expected);
    BusLoadMeter meter;
    const int64_t start = 123'456;
    const int64_t end = start + 60 * kSecond;
    int64_t nextRead = start + kSecond + readEvery;
    for (int64_t at = start; at < end; at += period) {
        if (readEvery > 0 && at >= nextRead) {
            const int reading = meter.percent(at, bitRate);
            QVERIFY2(std::abs(reading - expected) <= 1,
                     qPrintable(QStringLiteral("%1 at %2 µs").arg(reading).arg(at - start)));
            nextRead += readEvery;
        }
        meter.add(at, bits);
    }
    QVERIFY(std::abs(meter.percent(end, bitRate) - expected) <= 1);
    QCOMPARE(meter.percent(end + kSecond, bitRate), 0);
}

void TestBusLoadMeter::clearForgetsEverything()
{
    BusLoadMeter meter;
    meter.add(10 * kSecond, 5000);
    meter.clear();
    QCOMPARE(meter.percent(10 * kSecond, 10), 0);
    meter.add(10 * kSecond + 1000, 3000);
    QCOMPARE(meter.percent(10 * kSecond + 500'000, 10), 30);
}

QTEST_GUILESS_MAIN(TestBusLoadMeter)
#include "tst_bus_load_meter.moc"
