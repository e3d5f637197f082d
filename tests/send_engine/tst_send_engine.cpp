#include "fake_adapter.h"
#include "fake_send_clock.h"
#include "send_engine.h"

#include <QtTest>

#include <memory>

using namespace travik;
using namespace travik::send;

namespace {

constexpr int64_t kMs = 1'000'000;

PeriodicJob job(uint32_t id, int64_t periodMs, uint64_t count = 0)
{
    PeriodicJob result;
    result.frame = test::makeFrame(id, {0x11, 0x22});
    result.periodNs = periodMs * kMs;
    result.count = count;
    return result;
}

// The send engine over a scripted library behind the gate, on a clock the test steps. Between
// steps the sending thread sleeps, so the test reads the fake's records safely.
struct EngineFixture {
    test::FakeAdapter fake;
    AdapterGate gate{fake};
    std::shared_ptr<test::FakeSendClock> clock = std::make_shared<test::FakeSendClock>();
    SendEngine engine{gate, clock};

    EngineFixture() { fake.status = 0x01; }

    std::vector<std::string> callNames() const
    {
        std::vector<std::string> names;
        for (const auto& call : fake.calls)
            names.push_back(call.name);
        return names;
    }
    void clearCalls() { fake.calls.clear(); fake.sentFrames.clear(); }
};

using Names = std::vector<std::string>;
const std::string kSend = "SetCanFrame";
const std::string kStatus = "GetStatus";

} // namespace

class TestSendEngine : public QObject {
    Q_OBJECT

private slots:
    void sendsAtItsDeadlines();
    void oneStatusReadForFramesDueTogether();
    void transmitPendingCountsARefusal_data();
    void transmitPendingCountsARefusal();
    void noAdapterRefusesEveryFrame();
    void backToBackReadsAfterEachFrameAndBacksOff();
    void latchedBitsReachTheUsersStatus();
    void stopIsImmediate();
    void editsAndCounts();
    void streamFramesAtOffsets();
};

void TestSendEngine::sendsAtItsDeadlines()
{
    EngineFixture f;
    QVERIFY(f.clock->settle());
    QCOMPARE(f.clock->deadline(), SendClock::kNever);

    const int64_t start = f.clock->now();
    auto counters = std::make_shared<SendCounters>();
    f.engine.start(7, job(0x123, 10), counters);
    QVERIFY(f.clock->settle());
    QCOMPARE(f.fake.sentFrames.size(), size_t(1));
    QCOMPARE(f.clock->deadline(), start + 10 * kMs);

    QVERIFY(f.clock->advanceMs(9));
    QCOMPARE(f.fake.sentFrames.size(), size_t(1));
    QVERIFY(f.clock->advanceMs(1));
    QVERIFY(f.clock->advanceMs(10));
    QCOMPARE(f.fake.sentFrames.size(), size_t(3));
    QCOMPARE(uint32_t(f.fake.sentFrames[2].CobId), 0x123u);
    QCOMPARE(f.fake.sentFrames[2].NByte, uint8_t(2));
    QCOMPARE(f.fake.sentFrames[2].Data[1], uint8_t(0x22));
    QCOMPARE(counters->sent.load(), 3u);
    QCOMPARE(counters->late.load(), 0u);

    // 15 ms behind: one late send, deadline 40 passed over, and back on the 10 ms grid.
    QVERIFY(f.clock->advanceMs(25));
    QCOMPARE(f.fake.sentFrames.size(), size_t(4));
    QCOMPARE(counters->late.load(), 1u);
    QCOMPARE(counters->missed.load(), 1u);
    QCOMPARE(f.clock->deadline(), start + 50 * kMs);
}

void TestSendEngine::oneStatusReadForFramesDueTogether()
{
    EngineFixture f;
    std::vector<SendEngine::Start> jobs;
    for (uint32_t id = 1; id <= 3; ++id)
        jobs.push_back({id, job(id, 10), std::make_shared<SendCounters>()});
    f.engine.start(jobs);
    QVERIFY(f.clock->settle());
    QCOMPARE(f.callNames(), (Names{kSend, kSend, kSend, kStatus}));

    f.clearCalls();
    f.engine.start(4, job(4, 5), std::make_shared<SendCounters>());
    QVERIFY(f.clock->settle());
    QVERIFY(f.clock->advanceMs(5));
    QVERIFY(f.clock->advanceMs(5));
    QCOMPARE(f.callNames(), (Names{kSend, kStatus, kSend, kStatus, kSend, kSend, kSend, kSend, kStatus}));
}

void TestSendEngine::transmitPendingCountsARefusal_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("refused");
    QTest::newRow("TP") << 0x03 << true;
    QTest::newRow("TP with every other bit") << 0xFE << true;
    QTest::newRow("running") << 0x01 << false;
    QTest::newRow("alarms but not TP") << 0x1D << false;
    QTest::newRow("stopped") << 0x00 << false;
}

void TestSendEngine::transmitPendingCountsARefusal()
{
    QFETCH(int, status);
    QFETCH(bool, refused);
    EngineFixture f;
    f.fake.status = uint8_t(status);
    auto first = std::make_shared<SendCounters>();
    auto last = std::make_shared<SendCounters>();
    f.engine.start({{1, job(1, 10), first}, {2, job(2, 10), last}});
    QVERIFY(f.clock->settle());
    // One read for both: the refusal is the last frame's.
    QCOMPARE(first->refused.load(), 0u);
    QCOMPARE(last->refused.load(), refused ? 1u : 0u);

    // After a TP every frame is followed by a read of its own, until TP is gone.
    f.clearCalls();
    QVERIFY(f.clock->advanceMs(10));
    if (refused) {
        QCOMPARE(f.callNames(), (Names{kSend, kStatus, kSend, kStatus}));
        QCOMPARE(first->refused.load(), 1u);
        QCOMPARE(last->refused.load(), 2u);
        f.fake.status = 0x01;
        QVERIFY(f.clock->advanceMs(10));
        QVERIFY(f.clock->advanceMs(10));
        QCOMPARE(last->refused.load(), 2u);
        QCOMPARE(f.fake.count(kStatus), 2 + 2 + 1);
    } else {
        QCOMPARE(f.callNames(), (Names{kSend, kSend, kStatus}));
    }
    QCOMPARE(first->sent.load(), refused ? 4u : 2u);
}

void TestSendEngine::noAdapterRefusesEveryFrame()
{
    EngineFixture f;
    f.fake.status = 0xFF;
    auto a = std::make_shared<SendCounters>();
    auto b = std::make_shared<SendCounters>();
    f.engine.start({{1, job(1, 10), a}, {2, job(2, 10), b}});
    QVERIFY(f.clock->settle());
    QVERIFY(f.clock->advanceMs(10));
    QCOMPARE(a->refused.load(), 2u);
    QCOMPARE(b->refused.load(), 2u);
    QCOMPARE(a->sent.load(), 2u);
}

void TestSendEngine::backToBackReadsAfterEachFrameAndBacksOff()
{
    EngineFixture f;
    auto counters = std::make_shared<SendCounters>();
    f.engine.start(1, job(0xB, 0, 3), counters);
    QVERIFY(f.clock->settle());
    QCOMPARE(f.callNames(), (Names{kSend, kStatus, kSend, kStatus, kSend, kStatus}));
    QVERIFY(counters->finished.load());

    // A full queue: each refused frame counts once and the job waits before the next.
    f.clearCalls();
    f.fake.status = 0x03;
    counters = std::make_shared<SendCounters>();
    const int64_t start = f.engine.now();
    f.engine.start(1, job(0xB, 0), counters);
    QVERIFY(f.clock->settle());
    QCOMPARE(f.callNames(), (Names{kSend, kStatus}));
    QCOMPARE(f.clock->deadline(), start + PeriodicSchedule::kBackOffNs);
    QVERIFY(f.clock->advanceNs(PeriodicSchedule::kBackOffNs));
    QCOMPARE(counters->refused.load(), 2u);
    QCOMPARE(counters->sent.load(), 2u);
    f.engine.stop(1);
}

void TestSendEngine::latchedBitsReachTheUsersStatus()
{
    EngineFixture f;
    f.fake.status = 0x0D; // CR, OV, WL: the engine's read clears them in the library
    f.engine.start(1, job(1, 10), std::make_shared<SendCounters>());
    QVERIFY(f.clock->settle());
    QCOMPARE(f.fake.count(kStatus), 1);
    f.engine.stopAll();

    f.fake.status = 0x01;
    QCOMPARE(int(f.gate.GetStatus()), 0x0D);
    QCOMPARE(int(f.gate.GetStatus()), 0x01); // handed over once
    // CR is a level, not kept; a new connection forgets what the old one latched.
    f.fake.status = 0x00;
    QCOMPARE(int(f.gate.GetStatus()), 0x00);
    f.gate.pollStatus();
    f.fake.status = 0x13;
    f.gate.pollStatus();
    f.gate.InitAnalyzer(0, 500, true);
    f.fake.status = 0x00;
    QCOMPARE(int(f.gate.GetStatus()), 0x00);
    f.fake.status = 0x10;
    f.gate.pollStatus();
    f.fake.status = 0xFF;
    QCOMPARE(int(f.gate.GetStatus()), 0xFF);
    f.fake.status = 0x00;
    QCOMPARE(int(f.gate.GetStatus()), 0x00);
}

void TestSendEngine::stopIsImmediate()
{
    EngineFixture f;
    auto counters = std::make_shared<SendCounters>();
    f.engine.start({{1, job(1, 10), counters}, {2, job(2, 10), std::make_shared<SendCounters>()}});
    QVERIFY(f.clock->settle());
    f.engine.stop(1);
    QVERIFY(!f.engine.isRunning(1));
    QVERIFY(f.engine.isRunning(2));
    f.clearCalls();
    QVERIFY(f.clock->advanceMs(100));
    for (const TCanFrame& frame : f.fake.sentFrames)
        QCOMPARE(uint32_t(frame.CobId), 2u);
    QCOMPARE(counters->sent.load(), 1u);
    QVERIFY(!counters->finished.load());

    f.engine.stopAll();
    f.clearCalls();
    QVERIFY(f.clock->advanceMs(100));
    QVERIFY(f.fake.calls.empty());
    QCOMPARE(f.clock->deadline(), SendClock::kNever);
}

void TestSendEngine::editsAndCounts()
{
    EngineFixture f;
    auto counters = std::make_shared<SendCounters>();
    f.engine.start(1, job(0x100, 10, 4), counters);
    QVERIFY(f.clock->settle());
    PeriodicJob edited = job(0x101, 10, 4);
    edited.frame.Data[0] = 0xEE;
    QVERIFY(f.engine.update(1, edited));
    QVERIFY(f.clock->settle());
    QCOMPARE(f.fake.sentFrames.size(), size_t(1)); // no extra send for an edit
    for (int i = 0; i < 5; ++i)
        QVERIFY(f.clock->advanceMs(10));
    QCOMPARE(f.fake.sentFrames.size(), size_t(4));
    QCOMPARE(uint32_t(f.fake.sentFrames[0].CobId), 0x100u);
    QCOMPARE(uint32_t(f.fake.sentFrames[1].CobId), 0x101u);
    QCOMPARE(f.fake.sentFrames[1].Data[0], uint8_t(0xEE));
    QVERIFY(counters->finished.load());
    QVERIFY(!f.engine.isRunning(1));
    QVERIFY(!f.engine.update(1, edited));
}

void TestSendEngine::streamFramesAtOffsets()
{
    EngineFixture f;
    auto counters = std::make_shared<SendCounters>();
    StreamOptions options;
    options.capacity = 2;
    f.engine.startStream(counters, options);
    std::vector<TimedFrame> frames(3);
    for (int i = 0; i < 3; ++i) {
        frames[i].offsetNs = i * 10 * kMs;
        frames[i].frame.CobId = uint32_t(0x700 + i);
    }
    QCOMPARE(f.engine.feedStream(frames.data(), frames.size()), size_t(2));
    QVERIFY(f.clock->settle());
    QCOMPARE(f.fake.sentFrames.size(), size_t(1));
    QCOMPARE(f.engine.streamSpace(), size_t(1));
    QCOMPARE(f.engine.feedStream(frames.data() + 2, 1), size_t(1));

    f.engine.pauseStream();
    QVERIFY(f.clock->advanceMs(50));
    QCOMPARE(f.fake.sentFrames.size(), size_t(1));
    f.engine.resumeStream();
    QVERIFY(f.clock->settle());
    QVERIFY(f.clock->advanceMs(10));
    QCOMPARE(f.fake.sentFrames.size(), size_t(2));
    QVERIFY(f.engine.setStreamSpeed(2.0));
    QVERIFY(f.clock->advanceMs(5));
    QCOMPARE(f.fake.sentFrames.size(), size_t(3));
    QCOMPARE(uint32_t(f.fake.sentFrames[2].CobId), 0x702u);
    QCOMPARE(counters->sent.load(), 3u);
    QCOMPARE(counters->late.load(), 0u);

    TimedFrame later = frames[0];
    later.offsetNs = 1000 * kMs;
    QCOMPARE(f.engine.feedStream(&later, 1), size_t(1));
    f.engine.stopStream();
    QVERIFY(f.clock->advanceMs(100));
    QCOMPARE(f.fake.sentFrames.size(), size_t(3));
    QCOMPARE(f.engine.feedStream(frames.data(), 1), size_t(0));
}

QTEST_GUILESS_MAIN(TestSendEngine)
#include "tst_send_engine.moc"
