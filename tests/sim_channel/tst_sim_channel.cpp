#include "bit_rates.h"
#include "sim_channel.h"

#include <QtTest>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

using namespace travik;

namespace {

struct Bench {
    explicit Bench(SimOptions options, std::size_t capacity = Channel::kDefaultQueueCapacity)
        : clock(std::make_shared<ManualClock>()), channel(options, clock, capacity)
    {
    }

    // Advances the clock in steps, reading after each one as the console's cyclic read does.
    std::vector<TCanFrame> run(int64_t milliseconds, int64_t stepMilliseconds = 10)
    {
        std::vector<TCanFrame> all;
        for (int64_t t = 0; t < milliseconds; t += stepMilliseconds) {
            clock->advanceMilliseconds(stepMilliseconds);
            readInto(all);
        }
        return all;
    }

    void readInto(std::vector<TCanFrame>& all)
    {
        for (;;) {
            const int n = channel.read(buffer.data(), int(buffer.size()));
            if (n <= 0)
                return;
            all.insert(all.end(), buffer.begin(), buffer.begin() + n);
        }
    }

    std::shared_ptr<ManualClock> clock;
    SimChannel channel;
    std::vector<TCanFrame> buffer = std::vector<TCanFrame>(TRAVIK_FRAME_BUF_LEN);
};

SimOptions withLoad(int load, bool nodes = false, uint32_t seed = 1)
{
    SimOptions options;
    options.loadPercent = load;
    options.periodicNodes = nodes;
    options.responder = false;
    options.seed = seed;
    return options;
}

bool sameRecord(const TCanFrame& a, const TCanFrame& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

class TestSimChannel : public QObject {
    Q_OBJECT

private slots:
    void periodicNodesFollowTheirPeriods_data();
    void periodicNodesFollowTheirPeriods();
    void responderAnswersEverySentFrame_data();
    void responderAnswersEverySentFrame();
    void defaultTrafficIsALightLoad_data();
    void defaultTrafficIsALightLoad();
    void seedMakesRunsReproducible();
    void loadSetsBusLoad_data();
    void loadSetsBusLoad();
    void saturatedBusLosesNothingWithCyclicReads();
    void nothingPilesUpWhileStopped();
    void longSilenceShowsOverrunAndReturnsPromptly();
    void switchingIdentifierTypeSwitchesNodes();
    void fullTransmitBufferRefusesWithTransmitPending();
};

void TestSimChannel::periodicNodesFollowTheirPeriods_data()
{
    QTest::addColumn<bool>("standard");
    QTest::newRow("standard") << true;
    QTest::newRow("extended") << false;
}

void TestSimChannel::periodicNodesFollowTheirPeriods()
{
    QFETCH(bool, standard);
    Bench bench(withLoad(0, true));
    QVERIFY(bench.channel.open(500, standard));
    QVERIFY(bench.channel.start());
    const std::vector<TCanFrame> frames = bench.run(2000);

    std::map<uint32_t, std::vector<TCanFrame>> byId;
    for (const TCanFrame& frame : frames) {
        QVERIFY(standard ? frame.CobId <= 0x7FF : (frame.CobId > 0x7FF && frame.CobId <= 0x1FFFFFFF));
        const uint32_t id = frame.CobId;
        byId[id].push_back(frame);
    }
    QVERIFY2(byId.size() >= 3 && byId.size() <= 8, QByteArray::number(qulonglong(byId.size())).constData());
    // Periods of 10-1000 ms at 125 kbit/s, a quarter of that at 500 kbit/s. On a lightly loaded
    // bus a frame waits at most for a few others: its interval differs from the node's period by
    // no more than that, and the intervals average out to the period.
    const uint32_t slack = 10; // 1 ms: four of the longest frames at 500 kbit/s
    for (const auto& [id, list] : byId) {
        QVERIFY(list.size() >= 3);
        const uint32_t period = (list.back().Time - list.front().Time + uint32_t(list.size() - 1) / 2)
            / uint32_t(list.size() - 1);
        QVERIFY2(period >= 25 && period <= 2500, QByteArray::number(period).constData());
        for (std::size_t i = 1; i < list.size(); ++i) {
            const uint32_t interval = list[i].Time - list[i - 1].Time;
            QVERIFY2(interval + slack >= period && interval <= period + slack,
                     qPrintable(QStringLiteral("%1: %2 instead of %3").arg(id, 0, 16).arg(interval).arg(period)));
        }
        QVERIFY(std::abs(qint64(list.size()) - qint64(20000 / period)) <= 1);
        QVERIFY(!sameRecord(list[0], list[1]));
    }
    QCOMPARE(qulonglong(bench.channel.framesOnBus()), qulonglong(frames.size()));
}

void TestSimChannel::responderAnswersEverySentFrame_data()
{
    QTest::addColumn<bool>("standard");
    QTest::addColumn<uint>("id");
    QTest::addColumn<uint>("answerId");
    QTest::newRow("standard") << true << 0x123u << 0x124u;
    QTest::newRow("standard highest id wraps") << true << 0x7FFu << 0x000u;
    QTest::newRow("extended") << false << 0x18FF0001u << 0x18FF0002u;
    QTest::newRow("extended highest id wraps") << false << 0x1FFFFFFFu << 0x0u;
}

void TestSimChannel::responderAnswersEverySentFrame()
{
    QFETCH(bool, standard);
    QFETCH(uint, id);
    QFETCH(uint, answerId);
    SimOptions options;
    options.periodicNodes = false;
    Bench bench(options);
    QVERIFY(bench.channel.open(125, standard));
    QVERIFY(bench.channel.start());
    TCanFrame request{};
    request.CobId = id;
    request.NByte = 3;
    request.Data[0] = 0x11;
    request.Data[1] = 0x22;
    request.Data[2] = 0xFF;
    QVERIFY(bench.channel.sendRecord(request));
    QVERIFY(bench.channel.sendRecord(request));
    const std::vector<TCanFrame> frames = bench.run(20);
    QCOMPARE(frames.size(), std::size_t(2));
    for (const TCanFrame& answer : frames) {
        QCOMPARE(answer.CobId, answerId);
        QCOMPARE(answer.NByte, uint8_t(3));
        QCOMPARE(answer.Data[0], uint8_t(0xEE));
        QCOMPARE(answer.Data[1], uint8_t(0xDD));
        QCOMPARE(answer.Data[2], uint8_t(0x00));
    }
}

void TestSimChannel::defaultTrafficIsALightLoad_data()
{
    QTest::addColumn<int>("bitRate");
    QTest::addColumn<bool>("standard");
    for (int bitRate : kBitRates) {
        QTest::addRow("%d kbit/s standard", bitRate) << bitRate << true;
        QTest::addRow("%d kbit/s extended", bitRate) << bitRate << false;
    }
}

// What a newcomer sees on the simulated adapter as it comes: a healthy bus at any bit rate, and
// the answer to a sent frame a few frame times later.
void TestSimChannel::defaultTrafficIsALightLoad()
{
    QFETCH(int, bitRate);
    QFETCH(bool, standard);
    Bench bench{SimOptions{}};
    const int64_t openedAt = bench.clock->nowMicroseconds();
    QVERIFY(bench.channel.open(bitRate, standard));
    QVERIFY(bench.channel.start());
    std::vector<TCanFrame> frames;
    for (int second = 1; second <= 3; ++second) {
        const std::vector<TCanFrame> more = bench.run(1000);
        frames.insert(frames.end(), more.begin(), more.end());
        const int load = bench.channel.busLoad();
        QVERIFY2(load >= 10 && load <= 30, qPrintable(QStringLiteral("%1 % after %2 s").arg(load).arg(second)));
    }
    // One frame after the other: each ends at least its own length on the wire after the one before
    // (time stamps count whole tenths of a millisecond).
    for (std::size_t i = 1; i < frames.size(); ++i) {
        const int64_t apart = int64_t(frames[i].Time - frames[i - 1].Time + 1) * 100;
        const int64_t onWire = int64_t(frameBits(BusFrame::fromRecord(frames[i], !standard))) * 1000 / bitRate;
        QVERIFY2(apart >= onWire, qPrintable(QStringLiteral("frame %1: %2 µs after the one before, %3 µs long")
                                                 .arg(i).arg(apart).arg(onWire)));
    }

    TCanFrame request{};
    request.CobId = standard ? 0x123 : 0x18DA00F1;
    request.NByte = 8;
    std::fill(std::begin(request.Data), std::end(request.Data), uint8_t(0x5A));
    const int64_t sentAt = bench.clock->nowMicroseconds() - openedAt;
    QVERIFY(bench.channel.sendRecord(request));
    std::vector<TCanFrame> after = bench.run(1000, 1);
    const auto answer = std::find_if(after.begin(), after.end(),
                                     [&](const TCanFrame& frame) { return frame.CobId == request.CobId + 1; });
    QVERIFY(answer != after.end());
    QCOMPARE(answer->Data[7], uint8_t(0xA5));
    // Our frame, the responder's half millisecond, the frames already waiting for the bus and
    // the answer: at most six frames of the longest kind (extended, 8 bytes, 160 bits).
    const int64_t delay = int64_t(answer->Time) * 100 - sentAt;
    const int64_t bound = 500 + 6 * 160 * 1000 / bitRate;
    QVERIFY2(delay <= bound, qPrintable(QStringLiteral("answer after %1 µs, more than %2 µs").arg(delay).arg(bound)));
}

void TestSimChannel::seedMakesRunsReproducible()
{
    auto runWithSeed = [](uint32_t seed) {
        Bench bench(withLoad(40, true, seed));
        bench.channel.open(250, true);
        bench.channel.start();
        return bench.run(500, 7);
    };
    const std::vector<TCanFrame> first = runWithSeed(7);
    const std::vector<TCanFrame> again = runWithSeed(7);
    const std::vector<TCanFrame> other = runWithSeed(8);
    QVERIFY(first.size() > 100);
    QCOMPARE(again.size(), first.size());
    QVERIFY(std::equal(first.begin(), first.end(), again.begin(), sameRecord));
    QVERIFY(other.size() != first.size() || !std::equal(first.begin(), first.end(), other.begin(), sameRecord));
}

void TestSimChannel::loadSetsBusLoad_data()
{
    QTest::addColumn<int>("load");
    QTest::addColumn<int>("bitRate");
    QTest::addColumn<bool>("nodes");
    QTest::addColumn<int>("expected");
    QTest::newRow("no load, no nodes") << 0 << 500 << false << 0;
    QTest::newRow("25% at 125k") << 25 << 125 << false << 25;
    QTest::newRow("50% at 10k") << 50 << 10 << false << 50;
    QTest::newRow("75% at 800k") << 75 << 800 << false << 75;
    QTest::newRow("100% at 1000k") << 100 << 1000 << false << 100;
    QTest::newRow("100% at 1000k with nodes") << 100 << 1000 << true << 100;
    QTest::newRow("100% at 10k with nodes") << 100 << 10 << true << 100;
}

void TestSimChannel::loadSetsBusLoad()
{
    QFETCH(int, load);
    QFETCH(int, bitRate);
    QFETCH(bool, nodes);
    QFETCH(int, expected);
    Bench bench(withLoad(load, nodes));
    QVERIFY(bench.channel.open(bitRate, true));
    QVERIFY(bench.channel.start());
    bench.run(3000, 50);
    const int measured = bench.channel.busLoad();
    QVERIFY2(std::abs(measured - expected) <= 1, QByteArray::number(measured).constData());
}

void TestSimChannel::saturatedBusLosesNothingWithCyclicReads()
{
    Bench bench(withLoad(100, true));
    QVERIFY(bench.channel.open(1000, true));
    QVERIFY(bench.channel.start());
    // Reads every 100 ms take at most 2000 frames each, as the console's buffer does.
    std::size_t logged = 0;
    for (int i = 0; i < 50; ++i) {
        bench.clock->advanceMilliseconds(100);
        logged += std::size_t(bench.channel.read(bench.buffer.data(), TRAVIK_FRAME_BUF_LEN));
    }
    std::vector<TCanFrame> rest;
    bench.readInto(rest);
    logged += rest.size();
    const double perSecond = double(bench.channel.framesOnBus()) / 5.0;
    QVERIFY2(perSecond > 1e6 / 135 && perSecond < 1e6 / 47, QByteArray::number(perSecond).constData());
    QCOMPARE(qulonglong(logged), qulonglong(bench.channel.framesOnBus()));
    QCOMPARE(bench.channel.status(), Channel::kRunning);
}

void TestSimChannel::nothingPilesUpWhileStopped()
{
    Bench bench(withLoad(50, true));
    QVERIFY(bench.channel.open(500, true));
    QVERIFY(bench.channel.start());
    bench.clock->advanceMilliseconds(100);
    QVERIFY(bench.channel.stop());
    const uint64_t atStop = bench.channel.framesOnBus();
    QVERIFY(atStop > 0);
    std::vector<TCanFrame> beforeStop;
    bench.readInto(beforeStop);
    QCOMPARE(qulonglong(beforeStop.size()), qulonglong(atStop));

    bench.clock->advanceMilliseconds(5000);
    QVERIFY(bench.run(100).empty());
    QCOMPARE(bench.channel.busLoad(), 0);
    QVERIFY(bench.channel.start());
    bench.clock->advanceMilliseconds(10);
    std::vector<TCanFrame> afterStart;
    bench.readInto(afterStart);
    // Only the traffic of the last 10 ms, not of the five stopped seconds.
    QVERIFY2(afterStart.size() < 100, QByteArray::number(qulonglong(afterStart.size())).constData());
}

void TestSimChannel::longSilenceShowsOverrunAndReturnsPromptly()
{
    Bench bench(withLoad(100, true), 4096);
    QVERIFY(bench.channel.open(1000, true));
    QVERIFY(bench.channel.start());
    bench.clock->advanceMilliseconds(3'600'000);
    QCOMPARE(bench.channel.status(), uint8_t(Channel::kRunning | Channel::kOverrun));
    QCOMPARE(bench.channel.busLoad(), 100);
    std::vector<TCanFrame> queued;
    bench.readInto(queued);
    QCOMPARE(queued.size(), std::size_t(4096));
    QCOMPARE(bench.channel.status(), Channel::kRunning);
}

void TestSimChannel::switchingIdentifierTypeSwitchesNodes()
{
    Bench bench(withLoad(0, true));
    QVERIFY(bench.channel.open(500, true));
    QVERIFY(bench.channel.start());
    bench.run(100);
    QVERIFY(bench.channel.setBitRate(250, false));
    QCOMPARE(bench.channel.filter(), AcceptanceFilter::passAll(false));
    const std::vector<TCanFrame> frames = bench.run(1000);
    QVERIFY(!frames.empty());
    for (const TCanFrame& frame : frames)
        QVERIFY(frame.CobId > 0x7FF);
    QCOMPARE(bench.channel.status(), Channel::kRunning);
}

void TestSimChannel::fullTransmitBufferRefusesWithTransmitPending()
{
    SimOptions options;
    options.periodicNodes = false;
    options.responder = false;
    Bench bench(options);
    std::vector<int64_t> taken;
    bench.channel.setSendObserver([&](const BusFrame&, int64_t at) { taken.push_back(at); });
    QVERIFY(bench.channel.open(125, true));
    QVERIFY(bench.channel.start());
    TCanFrame frame{};
    frame.CobId = 0x123;
    frame.NByte = 8;
    // Sent faster than the bus takes them, the buffer fills and then refuses.
    for (int i = 0; i < SimChannel::kTransmitBufferFrames; ++i)
        QVERIFY(bench.channel.sendRecord(frame));
    QCOMPARE(bench.channel.status() & Channel::kTransmitPending, 0);
    QVERIFY(!bench.channel.sendRecord(frame));
    QVERIFY(!bench.channel.sendRecord(frame));
    QCOMPARE(bench.channel.status() & Channel::kTransmitPending, int(Channel::kTransmitPending));
    QCOMPARE(bench.channel.status() & Channel::kTransmitPending, 0); // latched until read
    QCOMPARE(taken.size(), std::size_t(SimChannel::kTransmitBufferFrames));
    QCOMPARE(taken.front(), bench.clock->nowMicroseconds());

    // Once the bus has taken them, there is room again.
    bench.clock->advanceMilliseconds(100);
    for (int i = 0; i < SimChannel::kTransmitBufferFrames; ++i)
        QVERIFY(bench.channel.sendRecord(frame));
    QVERIFY(!bench.channel.sendRecord(frame));
}

QTEST_GUILESS_MAIN(TestSimChannel)
#include "tst_sim_channel.moc"
