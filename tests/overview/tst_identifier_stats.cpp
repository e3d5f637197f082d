// The overview's per-identifier statistics: which bytes are marked changed, intervals and periods
// across wraps and restarts of the adapter's clock, the identifier cap, clearing, and a large table.
#include "identifier_stats.h"

#include <QtTest>

#include <cstring>

namespace {

// A frame of identifier 0x123 from a data text: byte pairs, and after "|" bytes that lie beyond
// NByte (left over in the record, never part of the frame).
TCanFrame frameOf(const QString& text, uint32_t time)
{
    TCanFrame frame{};
    frame.CobId = 0x123;
    frame.Time = time;
    const QStringList parts = text.split(QLatin1Char('|'));
    int byte = 0;
    for (int part = 0; part < parts.size(); ++part) {
        for (const QString& pair : parts[part].split(QLatin1Char(' '), Qt::SkipEmptyParts))
            frame.Data[byte++] = static_cast<uint8_t>(pair.toUInt(nullptr, 16));
        if (part == 0)
            frame.NByte = static_cast<uint8_t>(byte);
    }
    return frame;
}

// "x" for each shown byte marked changed, "." for the others.
QString marks(const IdentifierEntry& entry)
{
    QString text;
    for (int byte = 0; byte < entry.shownBytes(); ++byte)
        text += (entry.changed >> byte) & 1 ? QLatin1Char('x') : QLatin1Char('.');
    return text;
}

TCanFrame frameAt(uint32_t id, uint32_t time)
{
    TCanFrame frame{};
    frame.CobId = id;
    frame.Time = time;
    return frame;
}

} // namespace

class TestIdentifierStats : public QObject {
    Q_OBJECT

private slots:
    void changedBytes_data();
    void changedBytes();
    void byteCountAboveEight();
    void changeAgesUntilTheNextChange();
    void intervalsAndPeriod();
    void wrappingTimeStamps();
    void restartedClock();
    void olderStampKeepsTimeline();
    void identifierTypesApart();
    void capCountsOthers();
    void clearRemovesStaleAndZeroesCounts();
    void manyIdentifiers();
};

void TestIdentifierStats::changedBytes_data()
{
    // Frames separated by commas; "init" for a new Init between them.
    QTest::addColumn<QString>("frames");
    QTest::addColumn<QString>("changed");

    QTest::newRow("first frame") << "11 22 33" << "...";
    QTest::newRow("same data") << "11 22 33, 11 22 33" << "...";
    QTest::newRow("one byte") << "11 22 33, 11 22 34" << "..x";
    QTest::newRow("every byte") << "00 00 00 00 00 00 00 00, 01 02 03 04 05 06 07 08" << "xxxxxxxx";
    QTest::newRow("a byte back to its old value") << "11 22, 11 23, 11 22" << ".x";
    QTest::newRow("only the last frame counts") << "11 22, 12 22, 12 22" << "..";
    QTest::newRow("more bytes") << "11 22, 11 22 33 44" << "..xx";
    QTest::newRow("fewer bytes") << "11 22 33 44, 11 23" << ".x";
    QTest::newRow("bytes that come back") << "11 22 33, 11, 11 22 33" << ".xx";
    QTest::newRow("from no byte") << ", 00" << "x";
    QTest::newRow("to no byte") << "11, " << "";
    QTest::newRow("left-over bytes beyond NByte") << "11 22|33 44, 11 22|55 66" << "..";
    QTest::newRow("new Init in between") << "11 22 33, init, 11 22 34" << "...";
    QTest::newRow("change before an Init, same after") << "11, 12, init, 12" << ".";
    QTest::newRow("change after an Init") << "11, init, 11, 12" << "x";
}

void TestIdentifierStats::changedBytes()
{
    QFETCH(QString, frames);
    QFETCH(QString, changed);

    IdentifierStats stats;
    uint32_t time = 0;
    for (const QString& step : frames.split(QStringLiteral(", "))) {
        if (step == QLatin1String("init")) {
            stats.restartTime(stats.timeline() + 1000);
            time = 0;
            continue;
        }
        stats.add(frameOf(step, time += 10), false);
    }
    QCOMPARE(stats.size(), 1);
    QCOMPARE(marks(stats.entry(0)), changed);
}

void TestIdentifierStats::byteCountAboveEight()
{
    IdentifierStats stats;
    TCanFrame frame = frameOf(QStringLiteral("01 02 03 04 05 06 07 08"), 10);
    frame.NByte = 12;
    stats.add(frame, false);
    frame.Data[7] = 0x09;
    frame.Time = 20;
    stats.add(frame, false);
    const IdentifierEntry& entry = stats.entry(0);
    QCOMPARE(entry.length, 12);
    QCOMPARE(entry.shownBytes(), 8);
    QCOMPARE(marks(entry), QStringLiteral(".......x"));
}

void TestIdentifierStats::changeAgesUntilTheNextChange()
{
    IdentifierStats stats;
    stats.add(frameOf(QStringLiteral("11 22"), 100), false);
    // The first frame marks nothing: both bytes read as long steady.
    QCOMPARE(stats.entry(0).ages[0], IdentifierEntry::kSteady);
    stats.add(frameOf(QStringLiteral("11 23"), 150), false);
    QCOMPARE(stats.entry(0).ages[1], 0);
    stats.add(frameOf(QStringLiteral("11 23"), 400), false);
    QCOMPARE(stats.entry(0).ages[1], 250);
    stats.add(frameOf(QStringLiteral("11 23"), 100000), false);
    QCOMPARE(stats.entry(0).ages[1], IdentifierEntry::kSteady);
    QCOMPARE(stats.entry(0).ages[0], IdentifierEntry::kSteady);

    // Each byte ages on its own: none carries into its neighbours, steady ones stay steady.
    uint32_t time = 200000;
    stats.add(frameOf(QStringLiteral("00 00 00 00 00 00 00 00"), time), false);
    stats.add(frameOf(QStringLiteral("00 00 00 01 01 00 00 00"), time += 65530), false);
    stats.add(frameOf(QStringLiteral("00 00 00 01 02 00 00 01"), time += 3), false);
    stats.add(frameOf(QStringLiteral("00 00 00 01 02 00 00 01"), time += 20), false);
    const IdentifierEntry& entry = stats.entry(0);
    const std::vector<uint16_t> ages(std::begin(entry.ages), std::end(entry.ages));
    const uint16_t steady = IdentifierEntry::kSteady;
    QCOMPARE(ages, (std::vector<uint16_t>{steady, steady, steady, 23, 20, steady, steady, 20}));
}

void TestIdentifierStats::intervalsAndPeriod()
{
    IdentifierStats stats;
    for (uint32_t time : {1000u, 1100u, 1200u, 1350u})
        stats.add(frameAt(0x100, time), false);
    const IdentifierEntry& entry = stats.entry(0);
    QCOMPARE(entry.count, 4u);
    QCOMPARE(entry.lastInterval, 150u);
    QVERIFY(entry.flags & IdentifierEntry::kHasInterval);
    QCOMPARE(entry.runIntervals, 3u);
    QCOMPARE(entry.lastSeen - entry.runStart, 350u);
    QCOMPARE(stats.timeline(), 1350u);
}

void TestIdentifierStats::wrappingTimeStamps()
{
    IdentifierStats stats;
    stats.add(frameAt(0x100, 0xFFFFFF00u), false);
    stats.add(frameAt(0x100, 0x00000064u), false);
    stats.add(frameAt(0x100, 0x00000164u), false);
    const IdentifierEntry& entry = stats.entry(0);
    QCOMPARE(entry.lastInterval, 0x100u);
    QCOMPARE(entry.lastSeen - entry.runStart, 0x264u);
    QCOMPARE(stats.timeline(), 0xFFFFFF00ull + 0x264u);
}

void TestIdentifierStats::restartedClock()
{
    IdentifierStats stats;
    stats.add(frameAt(0x100, 5000), false);
    stats.add(frameAt(0x100, 6000), false);
    // The new clock's 0 lies 2 s of ticks after the newest frame.
    QCOMPARE(stats.restartTime(26000), 26000u);
    stats.add(frameAt(0x100, 50), false);
    const IdentifierEntry& entry = stats.entry(0);
    QCOMPARE(entry.count, 3u);
    QCOMPARE(entry.lastSeen, 26050u);
    QVERIFY(!(entry.flags & IdentifierEntry::kHasInterval));
    // The mean period keeps its intervals and leaves out the unknown one across the restart.
    QCOMPARE(entry.runIntervals, 1u);
    QCOMPARE(entry.lastSeen - entry.runStart, 1000u);
    stats.add(frameAt(0x100, 150), false);
    QCOMPARE(entry.lastInterval, 100u);
    QCOMPARE(entry.runIntervals, 2u);
    QCOMPARE(entry.lastSeen - entry.runStart, 1100u);

    // A 0 that would lie before the newest frame never moves the timeline back.
    QCOMPARE(stats.restartTime(10), 26150u);
    stats.add(frameAt(0x100, 0xF0000000u), false);
    QCOMPARE(stats.timeline(), 26150ull + 0xF0000000u);
}

void TestIdentifierStats::olderStampKeepsTimeline()
{
    IdentifierStats stats;
    stats.add(frameAt(0x100, 1000), false);
    stats.add(frameAt(0x200, 900), false);
    QCOMPARE(stats.timeline(), 1000u);
    QCOMPARE(stats.entry(1).lastSeen, 900u);
    stats.add(frameAt(0x100, 800), false);
    QCOMPARE(stats.entry(0).lastInterval, 0u);
    QCOMPARE(stats.entry(0).lastSeen, 1000u);
}

void TestIdentifierStats::identifierTypesApart()
{
    IdentifierStats stats;
    stats.add(frameAt(0x100, 10), false);
    stats.add(frameAt(0x100, 20), true);
    stats.add(frameAt(0x100, 30), true);
    QCOMPARE(stats.size(), 2);
    QCOMPARE(stats.find(0x100, false), 0);
    QCOMPARE(stats.find(0x100, true), 1);
    QCOMPARE(stats.entry(1).count, 2u);
    QCOMPARE(stats.find(0x101, false), -1);
}

void TestIdentifierStats::capCountsOthers()
{
    IdentifierStats stats(3);
    uint32_t time = 0;
    for (uint32_t id : {1u, 2u, 3u, 4u, 5u, 1u, 4u})
        stats.add(frameAt(id, time += 10), true);
    QCOMPARE(stats.size(), 3);
    QVERIFY(stats.full());
    QCOMPARE(stats.find(4, true), -1);
    QCOMPARE(stats.entry(0).count, 2u);
    QCOMPARE(stats.other().count, 3u);
    QCOMPARE(stats.other().lastSeen, 70u);
    QVERIFY(stats.takeOtherUpdated());
    QVERIFY(!stats.takeOtherUpdated());
}

void TestIdentifierStats::clearRemovesStaleAndZeroesCounts()
{
    IdentifierStats stats(3);
    stats.add(frameOf(QStringLiteral("11"), 100), false); // 0x123, seen at 100
    stats.add(frameAt(0x200, 200), false);
    stats.add(frameAt(0x300, 300), false);
    stats.add(frameOf(QStringLiteral("12"), 400), false); // 0x123 again
    stats.add(frameAt(0x400, 500), false);                // an Other
    QVERIFY(stats.takeUpdated(0));

    const std::vector<int> moved = stats.clear(300);
    QCOMPARE(moved, (std::vector<int>{0, -1, 1}));
    QCOMPARE(stats.size(), 2);
    QCOMPARE(stats.find(0x123, false), 0);
    QCOMPARE(stats.find(0x200, false), -1);
    QCOMPARE(stats.find(0x300, false), 1);
    QCOMPARE(stats.other().count, 0u);
    const IdentifierEntry& kept = stats.entry(0);
    QCOMPARE(kept.count, 0u);
    QCOMPARE(kept.data[0], 0x12);
    QCOMPARE(marks(kept), QStringLiteral("x"));
    QVERIFY(!(kept.flags & IdentifierEntry::kHasInterval));
    QVERIFY(stats.takeUpdated(0));

    // Room again, and the kept ones go on from their last frame.
    stats.add(frameAt(0x500, 600), false);
    QCOMPARE(stats.find(0x500, false), 2);
    stats.add(frameOf(QStringLiteral("12"), 700), false);
    QCOMPARE(stats.entry(0).count, 1u);
    QCOMPARE(stats.entry(0).lastInterval, 300u);
    QCOMPARE(stats.entry(0).runIntervals, 1u);
}

void TestIdentifierStats::manyIdentifiers()
{
    IdentifierStats stats;
    const uint32_t kCount = 22000;
    for (int round = 0; round < 2; ++round) {
        for (uint32_t i = 0; i < kCount; ++i) {
            const bool extended = i >= 2000;
            stats.add(frameAt(extended ? 0x18000000u + i * 7919u : i, i), extended);
        }
    }
    QCOMPARE(stats.size(), static_cast<int>(kCount));
    for (uint32_t i = 0; i < kCount; ++i) {
        const bool extended = i >= 2000;
        const int index = stats.find(extended ? 0x18000000u + i * 7919u : i, extended);
        QCOMPARE(index, static_cast<int>(i));
        QCOMPARE(stats.entry(index).count, 2u);
    }
    // Memory follows the identifiers: entries and an index at most half full, with growth's slack.
    QVERIFY(stats.bytesAllocated() <= 32768 * sizeof(IdentifierEntry) + 65536 * sizeof(uint64_t));
}

QTEST_GUILESS_MAIN(TestIdentifierStats)
#include "tst_identifier_stats.moc"
