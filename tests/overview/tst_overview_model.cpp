// The overview's table model over the frame log: rows at their place, cells, what a refresh tells
// the view (only rows that changed), fading marks, greyed rows, Clear, the Others row at the cap,
// sorting, the filter, catching up with frames logged before, and the log's segments.
#include "frame_log_model.h"
#include "overview_cells.h"
#include "overview_model.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

using Column = OverviewCells::Column;

QStringList texts(std::initializer_list<const char*> items)
{
    QStringList list;
    for (const char* item : items)
        list << QString::fromLatin1(item);
    return list;
}

TCanFrame frame(uint32_t id, uint32_t time, std::initializer_list<uint8_t> data = {})
{
    TCanFrame record{};
    record.CobId = id;
    record.Time = time;
    record.NByte = static_cast<uint8_t>(data.size());
    int byte = 0;
    for (uint8_t value : data)
        record.Data[byte++] = value;
    return record;
}

// A frame log, the overview over it and a clock moved by hand.
struct Fixture {
    explicit Fixture(int capacity = IdentifierStats::kDefaultCapacity)
        : model(log, nullptr, capacity, [this] { return clockMs; })
    {
        segment(false, 0);
    }

    void segment(bool extended, qint64 startedAtMs, bool timeRestarted = true)
    {
        FrameLogSegment begun;
        begun.extended = extended;
        begun.startedAtMs = startedAtMs;
        begun.timeRestarted = timeRestarted;
        log.beginSegment(begun);
    }
    void read(std::initializer_list<TCanFrame> frames)
    {
        const std::vector<TCanFrame> records(frames);
        log.appendFrames(records.data(), static_cast<int>(records.size()));
    }
    QString cell(int row, int column) const { return model.index(row, column).data().toString(); }
    QStringList identifiers() const
    {
        QStringList ids;
        for (int row = 0; row < model.rowCount(); ++row)
            ids << cell(row, Column::Identifier);
        return ids;
    }
    // dataChanged ranges as "first-last" row pairs.
    static QStringList ranges(const QSignalSpy& spy)
    {
        QStringList list;
        for (const QList<QVariant>& signal : spy)
            list << QStringLiteral("%1-%2").arg(signal[0].toModelIndex().row()).arg(signal[1].toModelIndex().row());
        return list;
    }

    qint64 clockMs = 0;
    FrameLogModel log;
    OverviewModel model;
};

} // namespace

class TestOverviewModel : public QObject {
    Q_OBJECT

private slots:
    void rowsAtTheirPlace();
    void cells();
    void refreshTellsOnlyChangedRows();
    void markFades();
    void greyedRows();
    void clearRemovesGreyedRowsAndCounts();
    void othersRowAtTheCap();
    void sortByCountOncePerSecond();
    void sortKeysOrder_data();
    void sortKeysOrder();
    void filterChoosesRows();
    void catchesUpWithLoggedFrames();
    void segmentsGiveTypeAndTimeBase();
};

void TestOverviewModel::rowsAtTheirPlace()
{
    Fixture f;
    QSignalSpy inserted(&f.model, &QAbstractItemModel::rowsInserted);
    f.read({frame(0x300, 10), frame(0x100, 20)});
    // Nothing reaches the view before a refresh.
    QCOMPARE(f.model.rowCount(), 0);
    f.model.refresh();
    QCOMPARE(f.identifiers(), texts({"100", "300"}));
    QCOMPARE(inserted.count(), 1);

    inserted.clear();
    f.read({frame(0x200, 30), frame(0x050, 40), frame(0x400, 50), frame(0x250, 60), frame(0x100, 70)});
    f.model.refresh();
    QCOMPARE(f.identifiers(), texts({"050", "100", "200", "250", "300", "400"}));
    // From the bottom up: 400 after 300, then 200 and 250 between 100 and 300, then 050 first.
    QCOMPARE(inserted.count(), 3);
    QCOMPARE(inserted[0][1].toInt(), 2);
    QCOMPARE(inserted[1][1].toInt(), 1);
    QCOMPARE(inserted[1][2].toInt(), 2);
    QCOMPARE(inserted[2][1].toInt(), 0);
}

void TestOverviewModel::cells()
{
    Fixture f;
    f.read({frame(0x7E0, 1000, {0x11, 0x22, 0xAB}), frame(0x7E0, 1100, {0x11, 0x22, 0xAB}),
            frame(0x7E0, 1350, {0x11, 0x0F, 0xAB}), frame(0x05, 1400)});
    f.clockMs = 250;
    f.model.refresh();
    QCOMPARE(f.model.columnCount(), 14);
    const QStringList headers = texts({"COB-ID", "Nbyte", "B1", "B2", "B3", "B4", "B5", "B6", "B7", "B8", "Count",
                                       "Interval (ms)", "Period (ms)", "Last seen (s)"});
    for (int column = 0; column < headers.size(); ++column)
        QCOMPARE(f.model.headerData(column, Qt::Horizontal).toString(), headers[column]);

    const QStringList row0 = texts({"005", "0", "", "", "", "", "", "", "", "", "1", "", "", "0.2"});
    const QStringList row1 = texts({"7E0", "3", "11", "0F", "AB", "", "", "", "", "", "3", "25.0", "17.5", "0.2"});
    for (int column = 0; column < 14; ++column) {
        QCOMPARE(f.cell(0, column), row0[column]);
        QCOMPARE(f.cell(1, column), row1[column]);
    }
    QVERIFY(!f.model.index(0, Column::FirstData).data().isValid());
}

void TestOverviewModel::refreshTellsOnlyChangedRows()
{
    Fixture f;
    f.read({frame(0x100, 10, {1}), frame(0x200, 20, {1}), frame(0x300, 30, {1}), frame(0x400, 40, {1})});
    f.model.refresh();
    QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);

    f.read({frame(0x200, 50, {1}), frame(0x400, 60, {1})});
    f.model.refresh();
    QCOMPARE(Fixture::ranges(changed), texts({"1-1", "3-3"}));

    changed.clear();
    f.model.refresh();
    QCOMPARE(changed.count(), 0);

    // Each row's "last seen" moves on a tenth of a second: all change, in one range.
    f.clockMs += 100;
    f.model.refresh();
    QCOMPARE(Fixture::ranges(changed), texts({"0-3"}));
    QCOMPARE(f.cell(0, Column::LastSeen), QStringLiteral("0.1"));
}

void TestOverviewModel::markFades()
{
    Fixture f;
    f.read({frame(0x100, 10, {0x11, 0x22}), frame(0x100, 20, {0x11, 0x23})});
    f.model.refresh();
    QCOMPARE(f.model.fadeLevel(0, 0), 0);
    QCOMPARE(f.model.fadeLevel(0, 1), OverviewModel::kFadeSteps);
    QVERIFY(!f.model.index(0, Column::FirstData).data(Qt::BackgroundRole).isValid());
    const QColor strong = f.model.index(0, Column::FirstData + 1).data(Qt::BackgroundRole).value<QColor>();
    QVERIFY(strong.isValid());

    f.clockMs = 500;
    f.model.refresh();
    QCOMPARE(f.model.fadeLevel(0, 1), OverviewModel::kFadeSteps / 2);
    const QColor weaker = f.model.index(0, Column::FirstData + 1).data(Qt::BackgroundRole).value<QColor>();
    QVERIFY(weaker.alpha() < strong.alpha());

    // A frame with the same data: the mark goes on fading from the change, not from this frame.
    f.read({frame(0x100, 5030, {0x11, 0x23})});
    f.clockMs = 1000;
    f.model.refresh();
    QCOMPARE(f.model.fadeLevel(0, 1), 0);
    QVERIFY(!f.model.index(0, Column::FirstData + 1).data(Qt::BackgroundRole).isValid());
}

void TestOverviewModel::greyedRows()
{
    Fixture f;
    f.read({frame(0x100, 10), frame(0x200, 20)});
    f.model.refresh();
    QVERIFY(!f.model.isStale(0));
    QVERIFY(!f.model.index(0, 0).data(Qt::ForegroundRole).isValid());

    f.clockMs = 4000;
    f.read({frame(0x200, 40020)});
    f.clockMs = 5000;
    f.model.refresh();
    QVERIFY(f.model.isStale(0));
    QVERIFY(f.model.index(0, Column::Count).data(Qt::ForegroundRole).value<QColor>().isValid());
    QVERIFY(!f.model.isStale(1));

    QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
    f.model.setStaleSeconds(10);
    f.model.refresh();
    QVERIFY(!f.model.isStale(0));
    QCOMPARE(Fixture::ranges(changed), texts({"0-0"}));
}

void TestOverviewModel::clearRemovesGreyedRowsAndCounts()
{
    Fixture f;
    f.read({frame(0x100, 10), frame(0x200, 20), frame(0x300, 30), frame(0x300, 130)});
    f.clockMs = 5000;
    f.read({frame(0x200, 50020), frame(0x200, 50120)});
    f.clockMs = 6000;
    f.model.refresh();
    QCOMPARE(f.identifiers(), texts({"100", "200", "300"}));

    QSignalSpy removed(&f.model, &QAbstractItemModel::rowsRemoved);
    f.model.clearStale();
    QCOMPARE(removed.count(), 2);
    QCOMPARE(f.identifiers(), texts({"200"}));
    QCOMPARE(f.cell(0, Column::Count), QStringLiteral("0"));
    QCOMPARE(f.cell(0, Column::Interval), QString());
    QCOMPARE(f.cell(0, Column::Period), QString());

    // Cleared identifiers come back as new rows; the kept one counts on from its last frame.
    f.read({frame(0x100, 60000), frame(0x200, 60020)});
    f.model.refresh();
    QCOMPARE(f.identifiers(), texts({"100", "200"}));
    QCOMPARE(f.cell(0, Column::Count), QStringLiteral("1"));
    QCOMPARE(f.cell(1, Column::Count), QStringLiteral("1"));
    QCOMPARE(f.cell(1, Column::Interval), QStringLiteral("990.0"));
}

void TestOverviewModel::othersRowAtTheCap()
{
    Fixture f(2);
    f.read({frame(0x300, 10), frame(0x100, 20), frame(0x200, 30), frame(0x400, 40), frame(0x100, 50)});
    f.model.refresh();
    QCOMPARE(f.identifiers(), texts({"100", "300", "Others"}));
    QVERIFY(f.model.isOthersRow(2));
    QCOMPARE(f.cell(2, Column::Count), QStringLiteral("2"));
    QCOMPARE(f.cell(2, Column::FirstData), QString());
    QCOMPARE(f.cell(0, Column::Count), QStringLiteral("2"));

    // It stays last in every order.
    f.model.setSortKey(OverviewModel::SortKey::Count);
    QCOMPARE(f.identifiers().last(), QStringLiteral("Others"));
    f.model.setSortKey(OverviewModel::SortKey::Identifier);

    // Clear takes it with the greyed rows and makes room for new identifiers.
    f.clockMs = 5000;
    f.read({frame(0x100, 50050)});
    f.model.refresh();
    QVERIFY(f.model.isStale(1));
    QVERIFY(f.model.isStale(2));
    f.model.clearStale();
    QCOMPARE(f.identifiers(), texts({"100"}));
    f.read({frame(0x500, 50100), frame(0x600, 50200)});
    f.model.refresh();
    QCOMPARE(f.identifiers(), texts({"100", "500", "Others"}));
    QCOMPARE(f.cell(2, Column::Count), QStringLiteral("1"));
}

void TestOverviewModel::sortByCountOncePerSecond()
{
    Fixture f;
    f.read({frame(0x100, 10), frame(0x200, 20), frame(0x200, 30), frame(0x300, 40), frame(0x300, 50), frame(0x300, 60)});
    f.model.refresh();
    QSignalSpy layout(&f.model, &QAbstractItemModel::layoutChanged);
    QSignalSpy reset(&f.model, &QAbstractItemModel::modelReset);
    f.model.setSortKey(OverviewModel::SortKey::Count);
    QCOMPARE(layout.count(), 1);
    QCOMPARE(f.identifiers(), texts({"300", "200", "100"}));

    // Counts change; the order waits for the next second, new rows go last until then.
    f.read({frame(0x100, 70), frame(0x100, 80), frame(0x100, 90), frame(0x050, 100)});
    f.clockMs = 500;
    f.model.refresh();
    QCOMPARE(f.identifiers(), texts({"300", "200", "100", "050"}));
    f.clockMs = 1000;
    f.model.refresh();
    QCOMPARE(layout.count(), 2);
    QCOMPARE(f.identifiers(), texts({"100", "300", "200", "050"}));

    // Held (rows selected in the view): no reorder.
    f.model.setOrderHeld(true);
    f.read({frame(0x050, 110), frame(0x050, 120), frame(0x050, 130), frame(0x050, 140)});
    f.clockMs = 3000;
    f.model.refresh();
    QCOMPARE(f.identifiers(), texts({"100", "300", "200", "050"}));
    f.model.setOrderHeld(false);
    f.model.refresh();
    QCOMPARE(f.identifiers(), texts({"050", "100", "300", "200"}));
    // An order already right is not announced again.
    f.clockMs = 5000;
    f.model.refresh();
    QCOMPARE(layout.count(), 3);
    QCOMPARE(reset.count(), 0);
}

void TestOverviewModel::sortKeysOrder_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("identifier") << int(OverviewModel::SortKey::Identifier) << texts({"100", "200", "300", "400"});
    QTest::newRow("count") << int(OverviewModel::SortKey::Count) << texts({"200", "300", "400", "100"});
    QTest::newRow("period") << int(OverviewModel::SortKey::Period) << texts({"300", "400", "200", "100"});
    QTest::newRow("last seen") << int(OverviewModel::SortKey::LastSeen) << texts({"300", "400", "200", "100"});
}

void TestOverviewModel::sortKeysOrder()
{
    QFETCH(int, key);
    QFETCH(QStringList, order);
    Fixture f;
    // 100 once, 200 every 400 ms, 300 and 400 every 100 ms, seen in the same tenth of a second (ties
    // go by identifier).
    f.read({frame(0x100, 0), frame(0x200, 0), frame(0x200, 4000), frame(0x200, 8000), frame(0x300, 9500),
            frame(0x400, 9600), frame(0x300, 10500), frame(0x400, 10600)});
    f.model.refresh();
    f.model.setSortKey(OverviewModel::SortKey::Count);
    f.model.setSortKey(static_cast<OverviewModel::SortKey>(key));
    QCOMPARE(f.identifiers(), order);
}

void TestOverviewModel::filterChoosesRows()
{
    Fixture f;
    f.read({frame(0x100, 10), frame(0x7E0, 20), frame(0x7E8, 30), frame(0x123, 40)});
    f.model.refresh();
    QSignalSpy reset(&f.model, &QAbstractItemModel::modelReset);
    f.model.setFilter(*IdentifierFilter::parse(u"7E0-7EF, 100"));
    QCOMPARE(reset.count(), 1);
    QCOMPARE(f.identifiers(), texts({"100", "7E0", "7E8"}));

    f.read({frame(0x7E5, 50), frame(0x200, 60)});
    f.model.refresh();
    QCOMPARE(f.identifiers(), texts({"100", "7E0", "7E5", "7E8"}));

    f.model.setFilter(*IdentifierFilter::parse(u"!7E0-7EF"));
    QCOMPARE(f.identifiers(), texts({"100", "123", "200"}));
}

void TestOverviewModel::catchesUpWithLoggedFrames()
{
    FrameLogModel log;
    FrameLogSegment segment;
    log.beginSegment(segment);
    const qint64 total = OverviewModel::kCatchUpSlice + 1000;
    std::vector<TCanFrame> frames(2000);
    for (qint64 logged = 0; logged < total; logged += 2000) {
        for (int i = 0; i < 2000; ++i)
            frames[i] = frame(static_cast<uint32_t>((logged + i) % 3), static_cast<uint32_t>(logged + i));
        log.appendFrames(frames.data(), 2000);
    }
    const qint64 logged = log.frameCount();
    OverviewModel model(log, nullptr, IdentifierStats::kDefaultCapacity, [] { return qint64(0); });
    QVERIFY(!model.caughtUp());
    // A read while catching up waits its turn: frames are counted in the order logged.
    log.appendFrames(frames.data(), 3);
    QTRY_VERIFY(model.caughtUp());
    model.refresh();
    QCOMPARE(model.rowCount(), 3);
    quint64 counted = 0;
    for (int row = 0; row < 3; ++row)
        counted += model.index(row, Column::Count).data().toString().toULongLong();
    QCOMPARE(counted, static_cast<quint64>(logged + 3));
}

void TestOverviewModel::segmentsGiveTypeAndTimeBase()
{
    Fixture f;
    f.read({frame(0x100, 1000), frame(0x100, 2000)});
    // A new Init 10 s later (wall clock), extended: the adapter counts from 0 again.
    f.segment(true, 10000);
    f.read({frame(0x100, 500), frame(0x100, 600)});
    f.model.refresh();
    QCOMPARE(f.identifiers(), texts({"100", "00000100"}));
    QCOMPARE(f.cell(1, Column::Interval), QStringLiteral("10.0"));
    // The standard one was last seen 0.2 s after the first Init, 10 s before the second, and 0.06 s
    // have passed since.
    QCOMPARE(f.cell(0, Column::LastSeen), QStringLiteral("9.8"));

    // Back to standard, the clock restarted again: no interval across it, the period keeps its own.
    f.segment(false, 20000);
    f.read({frame(0x100, 300)});
    f.model.refresh();
    QCOMPARE(f.cell(0, Column::Count), QStringLiteral("3"));
    QCOMPARE(f.cell(0, Column::Interval), QString());
    QCOMPARE(f.cell(0, Column::Period), QStringLiteral("100.0"));

    // Set Boudrate to the other type and back goes on counting time: intervals go across it.
    f.segment(true, 25000, false);
    f.read({frame(0x100, 1300)});
    f.segment(false, 26000, false);
    f.read({frame(0x100, 2300)});
    f.model.refresh();
    QCOMPARE(f.cell(0, Column::Interval), QStringLiteral("200.0"));
    QCOMPARE(f.cell(1, Column::Count), QStringLiteral("3"));
}

QTEST_MAIN(TestOverviewModel)
#include "tst_overview_model.moc"
