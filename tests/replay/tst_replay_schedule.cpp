// The replay schedule: a capture's frames turned into the send engine's offsets, and which frames
// are played or passed over.
#include "identifier_set.h"
#include "replay_schedule.h"

#include <QtTest>

#include <vector>

using namespace travik;
using namespace travik::replay;

namespace {

constexpr int E = CaptureFrame::Extended;
constexpr int R = CaptureFrame::Remote;
constexpr int X = CaptureFrame::Error;

// Frame i has identifier 0x100 + i, its time and flags from the lists, data bytes i and i + 1.
std::vector<CaptureFrame> capture(const QVector<qint64>& timesUs, const QVector<int>& flags)
{
    std::vector<CaptureFrame> frames;
    for (int i = 0; i < timesUs.size(); ++i) {
        CaptureFrame frame;
        frame.time = timesUs[i];
        frame.id = 0x100 + uint32_t(i);
        frame.flags = uint8_t(flags.value(i, 0));
        frame.bytes = 2;
        frame.data[0] = uint8_t(i);
        frame.data[1] = uint8_t(i + 1);
        frames.push_back(frame);
    }
    return frames;
}

ReplaySchedule schedule(const std::vector<CaptureFrame>& frames, ReplayOptions options)
{
    return ReplaySchedule(frames.size(), [&frames](std::size_t row) { return frames.at(row); }, std::move(options));
}

} // namespace

class TestReplaySchedule : public QObject {
    Q_OBJECT

private slots:
    void offsets_data();
    void offsets();
    void framesKeepTheirBytes();
    void rowsLookedAtAreBounded();
    void loopThatPlaysNothingEnds();
    void identifierText_data();
    void identifierText();
};

void TestReplaySchedule::offsets_data()
{
    QTest::addColumn<QVector<qint64>>("timesUs");
    QTest::addColumn<QVector<int>>("flags");
    QTest::addColumn<bool>("extended");
    QTest::addColumn<bool>("backToBack");
    QTest::addColumn<bool>("loop");
    QTest::addColumn<qint64>("maxGapUs");
    QTest::addColumn<QVector<qint64>>("rows"); // {-1}: every row
    QTest::addColumn<QString>("identifiers");  // empty: every identifier
    QTest::addColumn<int>("take");
    QTest::addColumn<QVector<qint64>>("offsetsUs");
    QTest::addColumn<QVector<uint>>("ids");
    QTest::addColumn<QVector<int>>("skips"); // error, remote, other type
    const QVector<qint64> all{-1};

    QTest::newRow("original timing") << QVector<qint64>{0, 10'000, 25'000} << QVector<int>{} << false << false
                                     << false << qint64(0) << all << QString() << 10
                                     << QVector<qint64>{0, 10'000, 25'000} << QVector<uint>{0x100, 0x101, 0x102}
                                     << QVector<int>{0, 0, 0};
    QTest::newRow("first frame late in the capture is due at once")
        << QVector<qint64>{5'000'000, 5'000'010} << QVector<int>{} << false << false << false << qint64(0) << all
        << QString() << 10 << QVector<qint64>{0, 10} << QVector<uint>{0x100, 0x101} << QVector<int>{0, 0, 0};
    QTest::newRow("clock stepping back is no pause")
        << QVector<qint64>{0, 10, 5, 20} << QVector<int>{} << false << false << false << qint64(0) << all << QString()
        << 10 << QVector<qint64>{0, 10, 10, 25} << QVector<uint>{0x100, 0x101, 0x102, 0x103} << QVector<int>{0, 0, 0};
    QTest::newRow("long gaps cut") << QVector<qint64>{0, 2'000, 100'000'000, 100'003'000} << QVector<int>{} << false
                                   << false << false << qint64(5'000) << all << QString() << 10
                                   << QVector<qint64>{0, 2'000, 7'000, 10'000}
                                   << QVector<uint>{0x100, 0x101, 0x102, 0x103} << QVector<int>{0, 0, 0};
    QTest::newRow("back to back") << QVector<qint64>{0, 10'000, 25'000} << QVector<int>{} << false << true << false
                                  << qint64(0) << all << QString() << 10 << QVector<qint64>{0, 0, 0}
                                  << QVector<uint>{0x100, 0x101, 0x102} << QVector<int>{0, 0, 0};
    // The pause between passes is the first pass's mean pause: 30 ms over two pauses.
    QTest::newRow("loop") << QVector<qint64>{1'000, 11'000, 31'000} << QVector<int>{} << false << false << true
                          << qint64(0) << all << QString() << 7
                          << QVector<qint64>{0, 10'000, 30'000, 45'000, 55'000, 75'000, 90'000}
                          << QVector<uint>{0x100, 0x101, 0x102, 0x100, 0x101, 0x102, 0x100} << QVector<int>{0, 0, 0};
    QTest::newRow("loop of one frame") << QVector<qint64>{7'000} << QVector<int>{} << false << false << true
                                       << qint64(0) << all << QString() << 3 << QVector<qint64>{0, 1'000, 2'000}
                                       << QVector<uint>{0x100, 0x100, 0x100} << QVector<int>{0, 0, 0};
    QTest::newRow("loop with gaps cut") << QVector<qint64>{0, 100'000} << QVector<int>{} << false << false << true
                                        << qint64(10'000) << all << QString() << 4
                                        << QVector<qint64>{0, 10'000, 20'000, 30'000}
                                        << QVector<uint>{0x100, 0x101, 0x100, 0x101} << QVector<int>{0, 0, 0};
    QTest::newRow("selected rows") << QVector<qint64>{0, 10, 20, 30} << QVector<int>{} << false << false << false
                                   << qint64(0) << QVector<qint64>{1, 3, 9} << QString() << 10
                                   << QVector<qint64>{0, 20} << QVector<uint>{0x101, 0x103} << QVector<int>{0, 0, 0};
    QTest::newRow("identifiers") << QVector<qint64>{0, 10, 20, 30} << QVector<int>{} << false << false << false
                                 << qint64(0) << all << QStringLiteral("0x101-0x102") << 10 << QVector<qint64>{0, 10}
                                 << QVector<uint>{0x101, 0x102} << QVector<int>{0, 0, 0};
    QTest::newRow("error, remote and other type passed over on a standard connection")
        << QVector<qint64>{0, 10, 20, 30, 40} << QVector<int>{0, X, R, E, 0} << false << false << false << qint64(0)
        << all << QString() << 10 << QVector<qint64>{0, 40} << QVector<uint>{0x100, 0x104} << QVector<int>{1, 1, 1};
    QTest::newRow("extended connection plays extended frames only")
        << QVector<qint64>{0, 10, 20} << QVector<int>{E, 0, E | R} << true << false << false << qint64(0) << all
        << QString() << 10 << QVector<qint64>{0} << QVector<uint>{0x100} << QVector<int>{0, 1, 1};
    QTest::newRow("frames out of the identifiers are not skips")
        << QVector<qint64>{0, 10, 20} << QVector<int>{X, 0, X} << false << false << false << qint64(0) << all
        << QStringLiteral("0x101, 0x102") << 10 << QVector<qint64>{0} << QVector<uint>{0x101}
        << QVector<int>{1, 0, 0};
}

void TestReplaySchedule::offsets()
{
    QFETCH(QVector<qint64>, timesUs);
    QFETCH(QVector<int>, flags);
    QFETCH(bool, extended);
    QFETCH(bool, backToBack);
    QFETCH(bool, loop);
    QFETCH(qint64, maxGapUs);
    QFETCH(QVector<qint64>, rows);
    QFETCH(QString, identifiers);
    QFETCH(int, take);
    QFETCH(QVector<qint64>, offsetsUs);
    QFETCH(QVector<uint>, ids);
    QFETCH(QVector<int>, skips);

    ReplayOptions options;
    options.extendedConnection = extended;
    options.backToBack = backToBack;
    options.loop = loop;
    options.maxGapUs = maxGapUs;
    if (rows != QVector<qint64>{-1})
        options.rows = std::vector<std::size_t>(rows.begin(), rows.end());
    if (!identifiers.isEmpty())
        options.identifiers = IdentifierSet::parse(identifiers, nullptr);
    const std::vector<CaptureFrame> frames = capture(timesUs, flags);
    ReplaySchedule plan = schedule(frames, options);

    // One frame at a time: the cut into batches changes nothing.
    QVector<qint64> gotOffsets;
    QVector<uint> gotIds;
    send::TimedFrame timed;
    while (gotOffsets.size() < take && plan.fill(&timed, 1) == 1) {
        gotOffsets.push_back(timed.offsetNs / 1000);
        gotIds.push_back(uint{timed.frame.CobId});
        QCOMPARE(timed.offsetNs % 1000, 0);
    }
    QCOMPARE(gotOffsets, offsetsUs);
    QCOMPARE(gotIds, ids);
    QCOMPARE(plan.done(), !loop);
    QCOMPARE(QVector<int>({int(plan.skips().errorFrames), int(plan.skips().remoteFrames), int(plan.skips().otherType)}),
             skips);
    if (!loop)
        QCOMPARE(plan.fill(&timed, 1), size_t(0));
}

void TestReplaySchedule::framesKeepTheirBytes()
{
    std::vector<CaptureFrame> frames = capture({0, 1}, {E, E});
    frames[0].id = 0x1ABCDEF0;
    frames[1].bytes = 8;
    std::fill(frames[1].data, frames[1].data + 8, 0xA5);
    ReplayOptions options;
    options.extendedConnection = true;
    ReplaySchedule plan = schedule(frames, options);
    send::TimedFrame out[4];
    QCOMPARE(plan.fill(out, 4), size_t(2));
    QCOMPARE(out[0].frame.CobId, 0x1ABCDEF0u);
    QCOMPARE(out[0].frame.NByte, uint8_t(2));
    QCOMPARE(out[0].frame.Data[1], uint8_t(1));
    QCOMPARE(out[0].frame.Data[2], uint8_t(0));
    QCOMPARE(out[1].frame.NByte, uint8_t(8));
    QCOMPARE(out[1].frame.Data[7], uint8_t(0xA5));
    QCOMPARE(out[1].frame.Time, 0u);
}

void TestReplaySchedule::rowsLookedAtAreBounded()
{
    // A long run out of scope: each fill looks at a few rows and comes back, done only at the end.
    const std::vector<CaptureFrame> frames = capture(QVector<qint64>(10, 0), {});
    ReplayOptions options;
    options.identifiers = IdentifierSet::parse(QStringLiteral("0x109"), nullptr);
    ReplaySchedule plan = schedule(frames, options);
    send::TimedFrame out[4];
    QCOMPARE(plan.fill(out, 4, 4), size_t(0));
    QCOMPARE(plan.rowsDone(), size_t(4));
    QVERIFY(!plan.done());
    QCOMPARE(plan.fill(out, 4, 4), size_t(0));
    QCOMPARE(plan.fill(out, 4, 4), size_t(1));
    QCOMPARE(out[0].frame.CobId, 0x109u);
    QVERIFY(plan.done());
    QCOMPARE(plan.rowsPerPass(), size_t(10));
}

void TestReplaySchedule::loopThatPlaysNothingEnds()
{
    const std::vector<CaptureFrame> frames = capture({0, 10}, {X, R});
    ReplayOptions options;
    options.loop = true;
    ReplaySchedule plan = schedule(frames, options);
    send::TimedFrame out[4];
    QCOMPARE(plan.fill(out, 4), size_t(0));
    QVERIFY(plan.done());
    QCOMPARE(plan.pass(), 1u);

    ReplaySchedule empty = schedule({}, options);
    QVERIFY(empty.done());
}

void TestReplaySchedule::identifierText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QVector<uint>>("in");
    QTest::addColumn<QVector<uint>>("out");
    QTest::newRow("list and range") << QStringLiteral("0x100, $1A0-$1AF") << true << QVector<uint>{0x100, 0x1A0, 0x1A5, 0x1AF}
                                    << QVector<uint>{0xFF, 0x101, 0x19F, 0x1B0};
    QTest::newRow("decimal, blanks, overlapping ranges") << QStringLiteral(" 256  10-20;15-30 ") << true
                                                         << QVector<uint>{256, 10, 25, 30} << QVector<uint>{9, 31, 255};
    QTest::newRow("largest extended") << QStringLiteral("0x1FFFFFFF") << true << QVector<uint>{0x1FFFFFFF}
                                      << QVector<uint>{0x1FFFFFFE};
    QTest::newRow("hex without prefix") << QStringLiteral("1A0") << false << QVector<uint>{} << QVector<uint>{};
    QTest::newRow("above 29 bits") << QStringLiteral("0x20000000") << false << QVector<uint>{} << QVector<uint>{};
    QTest::newRow("negative") << QStringLiteral("-5") << false << QVector<uint>{} << QVector<uint>{};
    QTest::newRow("range backwards") << QStringLiteral("0x20-0x10") << false << QVector<uint>{} << QVector<uint>{};
    QTest::newRow("open range") << QStringLiteral("0x20-") << false << QVector<uint>{} << QVector<uint>{};
    QTest::newRow("empty") << QStringLiteral("  ") << false << QVector<uint>{} << QVector<uint>{};
}

void TestReplaySchedule::identifierText()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QVector<uint>, in);
    QFETCH(QVector<uint>, out);
    QString error;
    const std::optional<IdentifierSet> set = IdentifierSet::parse(text, &error);
    QCOMPARE(set.has_value(), valid);
    QCOMPARE(error.isEmpty(), valid);
    for (uint id : in)
        QVERIFY2(set->contains(id), qPrintable(QString::number(id, 16)));
    for (uint id : out)
        QVERIFY2(!set->contains(id), qPrintable(QString::number(id, 16)));
}

QTEST_GUILESS_MAIN(TestReplaySchedule)
#include "tst_replay_schedule.moc"
