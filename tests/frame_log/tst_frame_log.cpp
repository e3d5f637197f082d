#include "frame_log_model.h"
#include "frame_log_store.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A record as the library writes it; bytes past nByte hold 0x55 so a cell that reads them shows.
TCanFrame frame(uint32_t cobId, uint8_t nByte, std::vector<uint8_t> data = {}, uint32_t time = 0)
{
    TCanFrame f;
    std::memset(&f, 0x55, sizeof f);
    f.CobId = cobId;
    f.NByte = nByte;
    std::copy_n(data.begin(), std::min<size_t>(data.size(), sizeof f.Data), f.Data);
    f.Time = time;
    return f;
}

// Frame i of a run whose every byte depends on i, so a misplaced or torn record shows.
TCanFrame numbered(qint64 i)
{
    const auto n = static_cast<uint32_t>(i);
    TCanFrame f;
    f.CobId = n * 2654435761U;
    f.NByte = static_cast<uint8_t>(n % 9);
    for (int b = 0; b < 8; ++b)
        f.Data[b] = static_cast<uint8_t>(n >> b);
    f.Time = ~n;
    return f;
}

std::vector<TCanFrame> numberedRun(qint64 first, qint64 count)
{
    std::vector<TCanFrame> frames;
    frames.reserve(static_cast<size_t>(count));
    for (qint64 i = 0; i < count; ++i)
        frames.push_back(numbered(first + i));
    return frames;
}

QString hexId(uint32_t id)
{
    return QString::number(id, 16).toUpper().rightJustified(3, QLatin1Char('0'));
}

QString cell(const FrameLogModel& model, int row, int column)
{
    return model.data(model.index(row, column)).toString();
}

} // namespace

Q_DECLARE_METATYPE(TCanFrame)

class TestFrameLog : public QObject {
    Q_OBJECT

private slots:
    void startsEmpty();
    void appendsUnderModelTester_data();
    void appendsUnderModelTester();
    void numbersRowsAcrossAppends();
    void timeText_data();
    void timeText();
    void cellTexts_data();
    void cellTexts();
    void storeKeepsRecordsAcrossChunks_data();
    void storeKeepsRecordsAcrossChunks();
    void rowsAcrossChunkBoundary();
    void fullLogDropsAndCounts();
    void headerTexts();
    void segmentOfFrames();
};

void TestFrameLog::startsEmpty()
{
    // No row until a frame is logged: a view may paint blank rows, but there is nothing to select,
    // copy or read.
    FrameLogModel model;
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), FrameLogModel::kColumnCount);
    QCOMPARE(model.frameCount(), 0);
    QVERIFY(!model.index(0, 0).isValid());
}

// Sizes of successive reads.
void TestFrameLog::appendsUnderModelTester_data()
{
    QTest::addColumn<QList<int>>("reads");
    QTest::newRow("1 then 1") << QList<int>{1, 1};
    QTest::newRow("3 then 2") << QList<int>{3, 2};
    QTest::newRow("4") << QList<int>{4};
    QTest::newRow("2000 then 7") << QList<int>{2000, 7};
    QTest::newRow("0 and -1 before and between") << QList<int>{0, -1, 5, 0, -1, 3};
}

void TestFrameLog::appendsUnderModelTester()
{
    QFETCH(QList<int>, reads);
    FrameLogModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(&model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

    qint64 logged = 0;
    int appends = 0;
    for (int count : reads) {
        const auto frames = numberedRun(logged, std::max(count, 0));
        model.appendFrames(frames.data(), count);
        if (count <= 0)
            continue;
        ++appends;
        QCOMPARE(inserted.size(), appends);
        QCOMPARE(inserted.last().at(1).toInt(), static_cast<int>(logged));
        QCOMPARE(inserted.last().at(2).toInt(), static_cast<int>(logged + count - 1));
        logged += count;
        QCOMPARE(model.frameCount(), logged);
        QCOMPARE(model.rowCount(), static_cast<int>(logged));
        QCOMPARE(cell(model, static_cast<int>(logged - 1), 0), QString::number(logged));
    }
    QCOMPARE(resets.size(), 0);
    QCOMPARE(removed.size(), 0);
}

void TestFrameLog::numbersRowsAcrossAppends()
{
    FrameLogModel model;
    const auto frames = numberedRun(0, 5);
    model.appendFrames(frames.data(), 3);
    model.appendFrames(frames.data() + 3, 2);
    QCOMPARE(model.rowCount(), 5);
    for (int row = 0; row < 5; ++row) {
        QCOMPARE(cell(model, row, 0), QString::number(row + 1));
        QCOMPARE(cell(model, row, 2), hexId(frames[static_cast<size_t>(row)].CobId));
    }
}

void TestFrameLog::timeText_data()
{
    QTest::addColumn<uint32_t>("time");
    QTest::addColumn<QString>("text");
    QTest::newRow("123456") << 123456U << QStringLiteral("12.345.6");
    QTest::newRow("50") << 50U << QStringLiteral("0.005.0");
    QTest::newRow("999") << 999U << QStringLiteral("0.099.9");
    QTest::newRow("max") << 4294967295U << QStringLiteral("429496.729.5");
    QTest::newRow("0") << 0U << QStringLiteral("0.000.0");
    QTest::newRow("10") << 10U << QStringLiteral("0.001.0");
    QTest::newRow("one second") << 10000U << QStringLiteral("1.000.0");
}

void TestFrameLog::timeText()
{
    QFETCH(uint32_t, time);
    QFETCH(QString, text);
    FrameLogModel model;
    const TCanFrame f = frame(0x100, 0, {}, time);
    model.appendFrames(&f, 1);
    QCOMPARE(cell(model, 0, 1), text);
}

// Columns 2 to 11; an empty expectation means the cell has no text at all.
void TestFrameLog::cellTexts_data()
{
    QTest::addColumn<TCanFrame>("record");
    QTest::addColumn<QStringList>("cells");
    const QString none;
    QTest::newRow("0x1F, 0A FF") << frame(0x1F, 2, {0x0A, 0xFF})
                                 << QStringList{QStringLiteral("01F"), QStringLiteral("2"), QStringLiteral("10"),
                                                QStringLiteral("255"), none, none, none, none, none, none};
    QTest::newRow("0x7F padded") << frame(0x7F, 1, {0})
                                 << QStringList{QStringLiteral("07F"), QStringLiteral("1"), QStringLiteral("0"),
                                                none, none, none, none, none, none, none};
    QTest::newRow("extended") << frame(0x18FF00A5, 8, {1, 2, 3, 4, 5, 6, 7, 8})
                              << QStringList{QStringLiteral("18FF00A5"), QStringLiteral("8"), QStringLiteral("1"),
                                             QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                                             QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"),
                                             QStringLiteral("8")};
    QTest::newRow("id beyond 29 bits") << frame(0xFFFFFFFF, 0)
                                       << QStringList{QStringLiteral("FFFFFFFF"), QStringLiteral("0"), none, none,
                                                      none, none, none, none, none, none};
    QTest::newRow("NByte 0") << frame(0x123, 0)
                             << QStringList{QStringLiteral("123"), QStringLiteral("0"), none, none, none, none, none,
                                            none, none, none};
    QTest::newRow("NByte 12") << frame(0x123, 12, {9, 8, 7, 6, 5, 4, 3, 2})
                              << QStringList{QStringLiteral("123"), QStringLiteral("12"), QStringLiteral("9"),
                                             QStringLiteral("8"), QStringLiteral("7"), QStringLiteral("6"),
                                             QStringLiteral("5"), QStringLiteral("4"), QStringLiteral("3"),
                                             QStringLiteral("2")};
    QTest::newRow("NByte 255") << frame(0x123, 255, {0, 0, 0, 0, 0, 0, 0, 0})
                               << QStringList{QStringLiteral("123"), QStringLiteral("255"), QStringLiteral("0"),
                                              QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                                              QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                                              QStringLiteral("0")};
}

void TestFrameLog::cellTexts()
{
    QFETCH(TCanFrame, record);
    QFETCH(QStringList, cells);
    FrameLogModel model;
    model.appendFrames(&record, 1);
    for (int column = 2; column < FrameLogModel::kColumnCount; ++column) {
        const QVariant value = model.data(model.index(0, column));
        const QString& expected = cells.at(column - 2);
        if (expected.isNull())
            QVERIFY2(!value.isValid(), qPrintable(QStringLiteral("column %1: %2").arg(column).arg(value.toString())));
        else
            QCOMPARE(value.toString(), expected);
    }
    QVERIFY(!model.index(0, FrameLogModel::kColumnCount).isValid());
}

// Successive appends into the store, sized to meet the chunk boundaries in different ways.
void TestFrameLog::storeKeepsRecordsAcrossChunks_data()
{
    constexpr qint64 chunk = FrameLogStore::kChunkRecords;
    QTest::addColumn<QList<qint64>>("appends");
    QTest::newRow("straddles") << QList<qint64>{chunk - 2, 5};
    QTest::newRow("fills exactly, then one") << QList<qint64>{chunk, 1};
    QTest::newRow("one append over two boundaries") << QList<qint64>{3, 2 * chunk + 3};
    QTest::newRow("ends one short, then spans a chunk") << QList<qint64>{chunk - 1, chunk + 2, 2000};
}

void TestFrameLog::storeKeepsRecordsAcrossChunks()
{
    QFETCH(QList<qint64>, appends);
    FrameLogStore store;
    qint64 total = 0;
    for (qint64 count : appends) {
        const auto frames = numberedRun(total, count);
        store.append(frames.data(), count);
        total += count;
    }
    QCOMPARE(store.size(), total);
    for (qint64 i = 0; i < total; ++i) {
        const TCanFrame expected = numbered(i);
        const TCanFrame stored = store.at(i);
        if (std::memcmp(&stored, &expected, sizeof expected) != 0)
            QFAIL(qPrintable(QStringLiteral("record %1 differs").arg(i)));
    }
}

void TestFrameLog::rowsAcrossChunkBoundary()
{
    constexpr qint64 chunk = FrameLogStore::kChunkRecords;
    FrameLogModel model;
    const auto first = numberedRun(0, chunk - 1);
    model.appendFrames(first.data(), static_cast<int>(first.size()));
    const auto second = numberedRun(chunk - 1, 3);
    model.appendFrames(second.data(), 3);
    for (qint64 i = chunk - 2; i < chunk + 2; ++i) {
        const int row = static_cast<int>(i);
        const TCanFrame f = numbered(i);
        QCOMPARE(cell(model, row, 0), QString::number(i + 1));
        QCOMPARE(cell(model, row, 2), hexId(f.CobId));
        QCOMPARE(cell(model, row, 3), QString::number(f.NByte));
        for (int b = 0; b < 8; ++b)
            QCOMPARE(cell(model, row, 4 + b), b < f.NByte ? QString::number(f.Data[b]) : QString());
    }
}

void TestFrameLog::fullLogDropsAndCounts()
{
    FrameLogModel model(nullptr, 5);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    const auto frames = numberedRun(0, 4);
    model.appendFrames(frames.data(), 3);
    model.appendFrames(frames.data(), 4);
    QCOMPARE(model.frameCount(), 5);
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(model.droppedFrameCount(), 2);
    QCOMPARE(inserted.size(), 2);
    QCOMPARE(inserted.last().at(2).toInt(), 4);
    QCOMPARE(cell(model, 4, 2), hexId(frames[1].CobId));

    model.appendFrames(frames.data(), 1);
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(model.droppedFrameCount(), 3);
    QCOMPARE(inserted.size(), 2);
}

void TestFrameLog::headerTexts()
{
    FrameLogModel model;
    QSignalSpy changed(&model, &QAbstractItemModel::headerDataChanged);
    model.setHeaderText(0, QStringLiteral("N\u00B0"));
    model.setHeaderText(11, QStringLiteral("B8"));
    model.setHeaderText(12, QStringLiteral("beyond"));
    model.setHeaderText(-1, QStringLiteral("before"));
    QCOMPARE(changed.size(), 2);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("N\u00B0"));
    QCOMPARE(model.headerData(11, Qt::Horizontal).toString(), QStringLiteral("B8"));
}

void TestFrameLog::segmentOfFrames()
{
    FrameLogModel model;
    QSignalSpy appended(&model, &FrameLogModel::framesAppended);
    QCOMPARE(model.segmentOf(0), nullptr);

    FrameLogSegment standard;
    standard.startedAtMs = 1000;
    model.beginSegment(standard);
    const std::vector<TCanFrame> frames = numberedRun(0, 3);
    model.appendFrames(frames.data(), 3);
    FrameLogSegment extended;
    extended.extended = true;
    model.beginSegment(extended);
    // A second segment before any frame of the first replaces it.
    extended.startedAtMs = 2000;
    model.beginSegment(extended);
    QCOMPARE(model.snapshot().segments().size(), size_t(1)); // a segment with no frame is not logged yet
    model.appendFrames(frames.data(), 2);

    QCOMPARE(model.segments().size(), size_t(2));
    const qint64 expectedFirst[] = {0, 0, 0, 3, 3};
    for (qint64 frame = 0; frame < 5; ++frame) {
        const FrameLogSegment* segment = model.segmentOf(frame);
        QVERIFY(segment);
        QCOMPARE(segment->firstFrame, expectedFirst[frame]);
        QCOMPARE(segment->extended, frame >= 3);
    }
    QCOMPARE(model.segmentOf(3)->startedAtMs, qint64(2000));
    QCOMPARE(model.snapshot().segments().size(), size_t(2));

    QCOMPARE(appended.size(), 2);
    QCOMPARE(appended.at(1).at(0).toLongLong(), qint64(3));
    QCOMPARE(appended.at(1).at(1).toInt(), 2);
}

QTEST_GUILESS_MAIN(TestFrameLog)
#include "tst_frame_log.moc"
