#include "fake_adapter.h"
#include "fake_send_clock.h"
#include "transmit_list_model.h"

#include <QSignalSpy>
#include <QtTest>

using namespace travik;

namespace {

TransmitRow row(const char* id, const char* data, const char* period, const char* count = "0", bool enabled = true)
{
    return TransmitRow{enabled, QString::fromLatin1(id), QString::fromLatin1(data), QString::fromLatin1(period),
                       QString::fromLatin1(count)};
}

// The model over a real send engine and gate, the library scripted, the clock stepped by hand.
struct ModelFixture {
    test::FakeAdapter fake;
    AdapterGate gate{fake};
    std::shared_ptr<test::FakeSendClock> clock = std::make_shared<test::FakeSendClock>();
    send::SendEngine engine{gate, clock};
    TransmitListModel model{engine};

    ModelFixture() { fake.status = 0x01; }

    QString cell(int row, int column) const { return model.index(row, column).data().toString(); }
    bool step(int ms)
    {
        const bool settled = clock->advanceMs(ms);
        model.refresh();
        return settled;
    }
    std::vector<uint32_t> sentIds() const
    {
        std::vector<uint32_t> ids;
        for (const TCanFrame& frame : fake.sentFrames)
            ids.push_back(uint32_t(frame.CobId));
        return ids;
    }
};

using Ids = std::vector<uint32_t>;

} // namespace

class TestTransmitListModel : public QObject {
    Q_OBJECT

private slots:
    void startAllSendsEnabledRowsInStep();
    void liveColumnsFollowTheCounters();
    void editsReachARunningRow();
    void refusedEditsKeepTheRow_data();
    void refusedEditsKeepTheRow();
    void disablingOrRemovingStops();
    void countEndsARow();
    void replacingTheRowsStopsThem();
    void headersAndCells();
};

void TestTransmitListModel::startAllSendsEnabledRowsInStep()
{
    ModelFixture f;
    f.model.insertTransmitRow(0, row("0x10", "01", "10"));
    f.model.insertTransmitRow(1, row("0x11", "02", "10", "0", false));
    f.model.insertTransmitRow(2, row("0x12", "03", "20"));
    f.model.startAll();
    QVERIFY(f.clock->settle());
    QCOMPARE(f.sentIds(), (Ids{0x10, 0x12}));
    QVERIFY(f.model.isSending(0));
    QVERIFY(!f.model.isSending(1));
    QVERIFY(f.step(10));
    QVERIFY(f.step(10));
    // At 20 ms both are due: the one waiting longer goes first.
    QCOMPARE(f.sentIds(), (Ids{0x10, 0x12, 0x10, 0x12, 0x10}));

    // A row started on its own starts now, and is enabled by it.
    f.model.startRows({1});
    QVERIFY(f.clock->settle());
    QCOMPARE(f.cell(1, TransmitListModel::On), QStringLiteral("on"));
    QCOMPARE(f.sentIds().back(), 0x11u);
    QCOMPARE(f.model.totals().sending, 3);

    f.model.stopAll();
    f.fake.sentFrames.clear();
    QVERIFY(f.step(100));
    QVERIFY(f.fake.sentFrames.empty());
    QCOMPARE(f.model.totals().sending, 0);
    QCOMPARE(f.cell(0, TransmitListModel::State), QStringLiteral("stopped"));
}

void TestTransmitListModel::liveColumnsFollowTheCounters()
{
    ModelFixture f;
    f.model.insertTransmitRow(0, row("0x10", "01", "10"));
    QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
    f.model.startRows({0});
    QVERIFY(f.clock->settle());
    f.model.refresh();
    QCOMPARE(f.cell(0, TransmitListModel::State), QStringLiteral("sending"));
    QCOMPARE(f.cell(0, TransmitListModel::Sent), QStringLiteral("1"));

    f.fake.status = 0x03; // TP: refused
    QVERIFY(f.step(10));
    QVERIFY(f.step(25)); // late, too
    QCOMPARE(f.cell(0, TransmitListModel::Sent), QStringLiteral("3"));
    QCOMPARE(f.cell(0, TransmitListModel::Refused), QStringLiteral("2"));
    QCOMPARE(f.cell(0, TransmitListModel::Late), QStringLiteral("1"));
    const TransmitListModel::Totals totals = f.model.totals();
    QCOMPARE(totals.sent, 3u);
    QCOMPARE(totals.refused, 2u);
    QCOMPARE(totals.late, 1u);

    // Nothing new: no update for the views.
    changed.clear();
    f.model.refresh();
    QCOMPARE(changed.count(), 0);
    f.model.stopAll();
}

void TestTransmitListModel::editsReachARunningRow()
{
    ModelFixture f;
    f.model.insertTransmitRow(0, row("0x10", "01", "10"));
    f.model.startRows({0});
    QVERIFY(f.clock->settle());
    QVERIFY(f.model.setData(f.model.index(0, TransmitListModel::Data), QStringLiteral("AA BB")));
    QVERIFY(f.model.setData(f.model.index(0, TransmitListModel::Identifier), QStringLiteral("$20")));
    QVERIFY(f.step(10));
    QCOMPARE(f.fake.sentFrames.size(), size_t(2));
    QCOMPARE(uint32_t(f.fake.sentFrames[1].CobId), 0x20u);
    QCOMPARE(f.fake.sentFrames[1].NByte, uint8_t(2));
    QCOMPARE(f.fake.sentFrames[1].Data[1], uint8_t(0xBB));
    QCOMPARE(f.cell(0, TransmitListModel::Identifier), QStringLiteral("$20"));

    // A longer period counts from the last send.
    QVERIFY(f.model.setData(f.model.index(0, TransmitListModel::Period), QStringLiteral("50")));
    QVERIFY(f.step(49));
    QCOMPARE(f.fake.sentFrames.size(), size_t(2));
    QVERIFY(f.step(1));
    QCOMPARE(f.fake.sentFrames.size(), size_t(3));
    f.model.stopAll();
}

void TestTransmitListModel::refusedEditsKeepTheRow_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("identifier") << int(TransmitListModel::Identifier) << QStringLiteral("12 ")
                                << QStringLiteral("Row 2, identifier: '12 ' is not a valid integer value");
    QTest::newRow("data") << int(TransmitListModel::Data) << QStringLiteral("GG")
                          << QStringLiteral("Row 2, data: '$GG' is not a valid integer value");
    QTest::newRow("period") << int(TransmitListModel::Period) << QStringLiteral("70000")
                            << QStringLiteral("Row 2, period: 70000 ms is outside 1 to 60000 ms (or 0, back to back)");
    QTest::newRow("count") << int(TransmitListModel::Count) << QStringLiteral("-5")
                           << QStringLiteral("Row 2, count: -5 is below 0 (0 sends until stopped)");
}

void TestTransmitListModel::refusedEditsKeepTheRow()
{
    QFETCH(int, column);
    QFETCH(QString, text);
    ModelFixture f;
    f.model.insertTransmitRow(0, row("0x10", "01", "10"));
    f.model.insertTransmitRow(1, row("0x11", "02", "10"));
    f.model.startRows({1});
    QVERIFY(f.clock->settle());
    const QString before = f.cell(1, column);
    QSignalSpy rejected(&f.model, &TransmitListModel::editRejected);
    QVERIFY(!f.model.setData(f.model.index(1, column), text));
    QCOMPARE(rejected.count(), 1);
    QTEST(rejected.front().front().toString(), "message");
    QCOMPARE(f.cell(1, column), before);
    QVERIFY(f.step(10));
    QCOMPARE(uint32_t(f.fake.sentFrames.back().CobId), 0x11u);
    QCOMPARE(f.fake.sentFrames.back().Data[0], uint8_t(0x02));
    QVERIFY(f.model.isSending(1));
    f.model.stopAll();
}

void TestTransmitListModel::disablingOrRemovingStops()
{
    ModelFixture f;
    for (const char* id : {"1", "2", "3"})
        f.model.insertTransmitRow(f.model.rowCount(), row(id, "", "10"));
    f.model.startAll();
    QVERIFY(f.clock->settle());
    QVERIFY(f.model.setData(f.model.index(0, TransmitListModel::On), Qt::Unchecked, Qt::CheckStateRole));
    QVERIFY(!f.model.isSending(0));
    QVERIFY(f.model.removeRows(1, 1));
    QCOMPARE(f.model.rowCount(), 2);
    f.fake.sentFrames.clear();
    QVERIFY(f.step(10));
    QCOMPARE(f.sentIds(), (Ids{3}));
    // Start All skips the row that is off.
    f.model.stopAll();
    f.fake.sentFrames.clear();
    f.model.startAll();
    QVERIFY(f.clock->settle());
    QCOMPARE(f.sentIds(), (Ids{3}));
    f.model.stopAll();
}

void TestTransmitListModel::countEndsARow()
{
    ModelFixture f;
    f.model.insertTransmitRow(0, row("1", "", "10", "3"));
    f.model.startRows({0});
    QVERIFY(f.clock->settle());
    QVERIFY(f.step(10));
    QVERIFY(f.step(10));
    QCOMPARE(f.cell(0, TransmitListModel::State), QStringLiteral("done"));
    QCOMPARE(f.cell(0, TransmitListModel::Sent), QStringLiteral("3"));
    QVERIFY(!f.model.isSending(0));
    QVERIFY(f.step(100));
    QCOMPARE(f.fake.sentFrames.size(), size_t(3));

    // Started again, it counts afresh.
    f.model.startRows({0});
    QVERIFY(f.clock->settle());
    f.model.refresh();
    QCOMPARE(f.cell(0, TransmitListModel::State), QStringLiteral("sending"));
    QCOMPARE(f.cell(0, TransmitListModel::Sent), QStringLiteral("1"));

    // A count lowered below what was sent ends it at once.
    QVERIFY(f.step(10));
    QVERIFY(f.model.setData(f.model.index(0, TransmitListModel::Count), QStringLiteral("1")));
    f.model.refresh();
    QCOMPARE(f.cell(0, TransmitListModel::State), QStringLiteral("done"));
    QCOMPARE(f.fake.sentFrames.size(), size_t(5));
}

void TestTransmitListModel::replacingTheRowsStopsThem()
{
    ModelFixture f;
    f.model.insertTransmitRow(0, row("1", "", "10"));
    f.model.startAll();
    QVERIFY(f.clock->settle());
    f.model.setTransmitRows({row("7", "77", "5"), row("8", "", "0", "0", false)});
    QCOMPARE(f.model.rowCount(), 2);
    QCOMPARE(f.model.totals().sending, 0);
    f.fake.sentFrames.clear();
    QVERIFY(f.step(100));
    QVERIFY(f.fake.sentFrames.empty());
    QCOMPARE(f.model.transmitRows()[1].enabled, false);
    QCOMPARE(f.model.transmitRow(0).data, QStringLiteral("77"));
}

void TestTransmitListModel::headersAndCells()
{
    ModelFixture f;
    QVERIFY(!f.model.insertTransmitRow(0, row("x", "", "10")));
    QCOMPARE(f.model.rowCount(), 0);
    f.model.insertTransmitRow(0, TransmitListModel::defaultRow());
    const QStringList headers = {QStringLiteral("On"),    QStringLiteral("Identifier"), QStringLiteral("Data"),
                                 QStringLiteral("Period (ms)"), QStringLiteral("Count"), QStringLiteral("State"),
                                 QStringLiteral("Sent"),  QStringLiteral("Refused"),    QStringLiteral("Late")};
    QStringList shown;
    for (int column = 0; column < f.model.columnCount(); ++column)
        shown << f.model.headerData(column, Qt::Horizontal).toString();
    QCOMPARE(shown, headers);
    QStringList cells;
    for (int column = 0; column < f.model.columnCount(); ++column)
        cells << f.cell(0, column);
    QCOMPARE(cells, (QStringList{QStringLiteral("on"), QStringLiteral("0x100"), QStringLiteral("11 22 33 44 55 66 77 FF"),
                                 QStringLiteral("100"), QStringLiteral("0"), QStringLiteral("stopped"),
                                 QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")}));
    QVERIFY(f.model.flags(f.model.index(0, TransmitListModel::Data)) & Qt::ItemIsEditable);
    QVERIFY(!(f.model.flags(f.model.index(0, TransmitListModel::Sent)) & Qt::ItemIsEditable));
    QVERIFY(f.model.flags(f.model.index(0, TransmitListModel::On)) & Qt::ItemIsUserCheckable);
}

QTEST_GUILESS_MAIN(TestTransmitListModel)
#include "tst_transmit_list_model.moc"
