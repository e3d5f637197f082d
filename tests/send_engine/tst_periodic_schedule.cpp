#include "periodic_schedule.h"

#include <QtTest>

#include <vector>

using namespace travik::send;

namespace {

constexpr int64_t kMs = 1'000'000;

TCanFrame frameWith(uint32_t id, uint8_t firstByte = 0)
{
    TCanFrame frame{};
    frame.CobId = id;
    frame.NByte = 1;
    frame.Data[0] = firstByte;
    return frame;
}

PeriodicJob job(uint32_t id, int64_t periodMs, uint64_t count = 0, uint8_t firstByte = 0)
{
    return PeriodicJob{frameWith(id, firstByte), periodMs * kMs, count};
}

// Everything due at nowMs, in the order the schedule hands it out.
std::vector<PeriodicSchedule::Send> drain(PeriodicSchedule& schedule, int64_t nowMs, int limit = 100)
{
    std::vector<PeriodicSchedule::Send> sends;
    while (int(sends.size()) < limit) {
        auto send = schedule.takeDue(nowMs * kMs);
        if (!send)
            break;
        sends.push_back(*send);
    }
    return sends;
}

std::vector<uint32_t> ids(const std::vector<PeriodicSchedule::Send>& sends)
{
    std::vector<uint32_t> result;
    for (const auto& send : sends)
        result.push_back(send.frame.CobId);
    return result;
}

} // namespace

class TestPeriodicSchedule : public QObject {
    Q_OBJECT

private slots:
    void deadlines_data();
    void deadlines();
    void editsTakeEffectAtTheNextSend();
    void newPeriodCountsFromTheLastDeadline();
    void editToBackToBackAndBack();
    void editedCountEndsTheJob();
    void stopAndRestart();
    void periodicJobsComeBeforeBackToBack();
    void backToBackJobsTakeTurnsAndBackOff();
};

void TestPeriodicSchedule::deadlines_data()
{
    QTest::addColumn<int>("periodMs");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("wakeMs");
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("late");
    QTest::addColumn<int>("missed");
    QTest::addColumn<int>("nextDueMs"); // -1: the job has ended
    QTest::addColumn<bool>("finished");

    QTest::newRow("on time") << 10 << 0 << QList<int>{0, 10, 20, 30} << 4 << 0 << 0 << 40 << false;
    QTest::newRow("early wake-ups send nothing") << 10 << 0 << QList<int>{0, 5, 9} << 1 << 0 << 0 << 10 << false;
    QTest::newRow("a little late keeps the schedule") << 10 << 0 << QList<int>{0, 13, 20} << 3 << 0 << 0 << 30 << false;
    QTest::newRow("late sends never drift") << 10 << 0 << QList<int>{0, 19, 29, 39} << 4 << 0 << 0 << 40 << false;
    QTest::newRow("a period late is sent once, late") << 10 << 0 << QList<int>{0, 20} << 2 << 1 << 1 << 30 << false;
    QTest::newRow("late send moves on") << 10 << 0 << QList<int>{0, 35} << 2 << 1 << 2 << 40 << false;
    QTest::newRow("late first send") << 100 << 0 << QList<int>{250} << 1 << 1 << 2 << 300 << false;
    QTest::newRow("long period") << 60000 << 0 << QList<int>{0, 59999} << 1 << 0 << 0 << 60000 << false;
    QTest::newRow("count ends the job") << 10 << 3 << QList<int>{0, 10, 20, 30} << 3 << 0 << 0 << -1 << true;
    QTest::newRow("count of one") << 10 << 1 << QList<int>{0, 10} << 1 << 0 << 0 << -1 << true;
    QTest::newRow("back to back, all at once") << 0 << 5 << QList<int>{0} << 5 << 0 << 0 << -1 << true;
}

void TestPeriodicSchedule::deadlines()
{
    QFETCH(int, periodMs);
    QFETCH(int, count);
    QFETCH(QList<int>, wakeMs);

    PeriodicSchedule schedule;
    auto counters = std::make_shared<SendCounters>();
    schedule.start(1, job(0x123, periodMs, uint64_t(count)), counters, 0);
    int sends = 0;
    for (int wake : wakeMs) {
        const auto due = drain(schedule, wake);
        // A job never sends twice at one instant, unless it sends back to back.
        if (periodMs > 0)
            QVERIFY2(due.size() <= 1, qPrintable(QStringLiteral("%1 sends at %2 ms").arg(due.size()).arg(wake)));
        sends += int(due.size());
    }

    QCOMPARE(sends, int(counters->sent.load()));
    QTEST(int(counters->sent.load()), "sent");
    QTEST(int(counters->late.load()), "late");
    QTEST(int(counters->missed.load()), "missed");
    QTEST(counters->finished.load(), "finished");
    QFETCH(int, nextDueMs);
    const auto next = schedule.nextDue();
    QCOMPARE(next ? int(*next / kMs) : -1, nextDueMs);
    QCOMPARE(schedule.isRunning(1), nextDueMs >= 0);
}

void TestPeriodicSchedule::editsTakeEffectAtTheNextSend()
{
    PeriodicSchedule schedule;
    auto counters = std::make_shared<SendCounters>();
    schedule.start(1, job(0x100, 10, 0, 0xAA), counters, 0);
    QCOMPARE(drain(schedule, 0).front().frame.Data[0], uint8_t(0xAA));

    QVERIFY(schedule.update(1, job(0x101, 10, 0, 0xBB), 3 * kMs));
    QCOMPARE(*schedule.nextDue(), 10 * kMs); // same period: the deadline stays
    const auto sends = drain(schedule, 10);
    QCOMPARE(sends.size(), size_t(1));
    QCOMPARE(sends.front().frame.CobId, 0x101u);
    QCOMPARE(sends.front().frame.Data[0], uint8_t(0xBB));
    QCOMPARE(counters->sent.load(), 2u);
    QVERIFY(!schedule.update(2, job(0x102, 10), 10 * kMs)); // not running
}

void TestPeriodicSchedule::newPeriodCountsFromTheLastDeadline()
{
    PeriodicSchedule schedule;
    auto counters = std::make_shared<SendCounters>();
    schedule.start(1, job(0x100, 100), counters, 0);
    drain(schedule, 0);
    drain(schedule, 101); // deadline 100, sent a little late

    schedule.update(1, job(0x100, 30), 110 * kMs);
    QCOMPARE(*schedule.nextDue(), 130 * kMs);
    schedule.update(1, job(0x100, 1000), 120 * kMs);
    QCOMPARE(*schedule.nextDue(), 1100 * kMs);
    // Shorter again, its deadline passed already: due now, and not counted late.
    schedule.update(1, job(0x100, 5), 150 * kMs);
    QCOMPARE(*schedule.nextDue(), 150 * kMs);
    QCOMPARE(drain(schedule, 150).size(), size_t(1));
    QCOMPARE(counters->late.load(), 0u);
    QCOMPARE(*schedule.nextDue(), 155 * kMs);

    // Before its first send, a job keeps its start as first deadline.
    schedule.stop(1, 150 * kMs);
    schedule.start(2, job(0x200, 50), std::make_shared<SendCounters>(), 200 * kMs);
    schedule.update(2, job(0x200, 20), 160 * kMs);
    QCOMPARE(*schedule.nextDue(), 200 * kMs);
}

void TestPeriodicSchedule::editToBackToBackAndBack()
{
    PeriodicSchedule schedule;
    auto counters = std::make_shared<SendCounters>();
    schedule.start(1, job(0x100, 1000), counters, 0);
    drain(schedule, 0);
    QCOMPARE(*schedule.nextDue(), 1000 * kMs);

    schedule.update(1, job(0x100, 0, 0), 10 * kMs);
    QCOMPARE(*schedule.nextDue(), 10 * kMs);
    QCOMPARE(drain(schedule, 10, 4).size(), size_t(4)); // back to back: due again at once

    schedule.update(1, job(0x100, 20), 11 * kMs);
    QCOMPARE(*schedule.nextDue(), 11 * kMs);
    QCOMPARE(drain(schedule, 11).size(), size_t(1));
    QCOMPARE(*schedule.nextDue(), 31 * kMs);
}

void TestPeriodicSchedule::editedCountEndsTheJob()
{
    PeriodicSchedule schedule;
    auto counters = std::make_shared<SendCounters>();
    schedule.start(1, job(0x100, 10, 0), counters, 0);
    drain(schedule, 0);
    drain(schedule, 10);
    drain(schedule, 20);
    QVERIFY(schedule.update(1, job(0x100, 10, 5), 25 * kMs));
    QVERIFY(schedule.isRunning(1));
    QVERIFY(schedule.update(1, job(0x100, 10, 2), 26 * kMs));
    QVERIFY(!schedule.isRunning(1));
    QVERIFY(counters->finished.load());
    QCOMPARE(counters->sent.load(), 3u);
}

void TestPeriodicSchedule::stopAndRestart()
{
    PeriodicSchedule schedule;
    auto first = std::make_shared<SendCounters>();
    schedule.start(1, job(0x100, 10), first, 0);
    schedule.start(2, job(0x200, 10), std::make_shared<SendCounters>(), 0);
    QCOMPARE(ids(drain(schedule, 0)), (std::vector<uint32_t>{0x100, 0x200}));

    schedule.stop(1, 5 * kMs);
    QCOMPARE(ids(drain(schedule, 10)), (std::vector<uint32_t>{0x200}));
    QVERIFY(!first->finished.load()); // stopped, not finished
    QCOMPARE(first->missed.load(), 0u);

    // A restart counts afresh, on its own deadlines.
    auto second = std::make_shared<SendCounters>();
    schedule.start(1, job(0x100, 10), second, 15 * kMs);
    QCOMPARE(ids(drain(schedule, 15)), (std::vector<uint32_t>{0x100}));
    QCOMPARE(second->sent.load(), 1u);
    QCOMPARE(first->sent.load(), 1u);
    QCOMPARE(ids(drain(schedule, 20)), (std::vector<uint32_t>{0x200}));
    QCOMPARE(ids(drain(schedule, 25)), (std::vector<uint32_t>{0x100}));

    // Stopped 12 ms after a deadline it had not sent yet: that one, and the one at 10 ms on from
    // it, count as missed.
    const auto owed = std::make_shared<SendCounters>();
    schedule.start(4, job(0x400, 10), owed, 30 * kMs);
    schedule.stopAll(42 * kMs);
    QCOMPARE(owed->missed.load(), 2u);
    QCOMPARE(owed->sent.load(), 0u);
    QVERIFY(schedule.empty());
    QVERIFY(!schedule.nextDue());
    QVERIFY(drain(schedule, 1000).empty());
}

void TestPeriodicSchedule::periodicJobsComeBeforeBackToBack()
{
    PeriodicSchedule schedule;
    schedule.start(1, job(0xB2B, 0), std::make_shared<SendCounters>(), 0);
    schedule.start(2, job(0x010, 10), std::make_shared<SendCounters>(), 0);
    schedule.start(3, job(0x011, 10), std::make_shared<SendCounters>(), 0);
    QCOMPARE(ids(drain(schedule, 0, 4)), (std::vector<uint32_t>{0x010, 0x011, 0xB2B, 0xB2B}));
    QCOMPARE(ids(drain(schedule, 10, 3)), (std::vector<uint32_t>{0x010, 0x011, 0xB2B}));
}

void TestPeriodicSchedule::backToBackJobsTakeTurnsAndBackOff()
{
    PeriodicSchedule schedule;
    schedule.start(1, job(0xA, 0), std::make_shared<SendCounters>(), 0);
    schedule.start(2, job(0xB, 0), std::make_shared<SendCounters>(), 0);
    QCOMPARE(ids(drain(schedule, 0, 4)), (std::vector<uint32_t>{0xA, 0xB, 0xA, 0xB}));

    // A refused job waits; the other goes on alone.
    schedule.backOff(1, 1 * kMs);
    QCOMPARE(ids(drain(schedule, 1, 3)), (std::vector<uint32_t>{0xB, 0xB, 0xB}));
    const int64_t backOffEnd = 1 * kMs + PeriodicSchedule::kBackOffNs;
    QVERIFY(schedule.takeDue(backOffEnd - 1)->frame.CobId == 0xB);
    QCOMPARE(schedule.takeDue(backOffEnd)->frame.CobId, 0xBu); // queued before the refused one came back
    QCOMPARE(schedule.takeDue(backOffEnd)->frame.CobId, 0xAu);

    // Periodic jobs have no back-off: their deadlines stand.
    schedule.start(3, job(0xC, 10), std::make_shared<SendCounters>(), 0);
    drain(schedule, 0, 1);
    schedule.backOff(3, 0);
    QCOMPARE(*schedule.nextPeriodicDue(), 10 * kMs);
}

QTEST_GUILESS_MAIN(TestPeriodicSchedule)
#include "tst_periodic_schedule.moc"
