// The transmit list as the main window opens it, and the handlers that stop it before they call the
// adapter: Can Stop, DEINIT, Init DLL and closing the window.
#include "window_fixture.h"

#include "fake_send_clock.h"
#include "transmit_list_model.h"
#include "transmit_list_window.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>

namespace {

// A main window whose transmit list runs on a clock the test steps, or on the steady clock.
struct TransmitFixture : WindowFixture {
    std::shared_ptr<travik::test::FakeSendClock> clock;

    explicit TransmitFixture(bool steppedClock = true)
    {
        fake.status = 0x01;
        if (steppedClock) {
            clock = std::make_shared<travik::test::FakeSendClock>();
            window->setTransmitListClock(clock);
        }
    }

    QAction* action() const { return find<QAction>("transmitListAction"); }
};

} // namespace

class TestMainWindowTransmit : public QObject {
    Q_OBJECT

private slots:
    void viewMenuOpensTheList();
    void handlersStopTheListFirst_data();
    void handlersStopTheListFirst();
};

void TestMainWindowTransmit::viewMenuOpensTheList()
{
    TransmitFixture f;
    auto* view = f.find<QMenu>("viewMenu");
    QVERIFY(view->actions().contains(f.action()));
    QCOMPARE(f.action()->text(), QStringLiteral("&Transmit List"));
    QCOMPARE(f.action()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+T")));
    QVERIFY(!f.window->transmitList());

    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.window->activateWindow();
    QTest::keyClick(f.window.get(), Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    TransmitListWindow* list = f.window->transmitList();
    QVERIFY(list);
    QVERIFY(list->isVisible());
    QVERIFY(list->isWindow());
    QCOMPARE(list->parentWidget(), f.window.get());
    QVERIFY(!list->isModal());

    list->close();
    f.action()->trigger();
    QCOMPARE(f.window->transmitList(), list); // the one window, shown again
    QVERIFY(list->isVisible());
    // Opening it calls nothing.
    QVERIFY(f.fake.calls.empty());
}

void TestMainWindowTransmit::handlersStopTheListFirst_data()
{
    QTest::addColumn<QString>("handler");
    QTest::addColumn<int>("initResult");
    QTest::addColumn<QStringList>("calls"); // the handler's own, sleeps included
    QStringList deInit;
    for (int step = 0; step < 20; ++step)
        deInit << QStringLiteral("sleep");
    deInit << QStringLiteral("DeInitAnalyzer");
    QTest::newRow("Can Stop") << QStringLiteral("Button8") << 1 << QStringList{QStringLiteral("CanStop")};
    QTest::newRow("DEINIT") << QStringLiteral("Button4") << 1 << deInit;
    QTest::newRow("failed Init") << QStringLiteral("Button1") << 0 << QStringList{QStringLiteral("InitAnalyzer")};
    QTest::newRow("Init") << QStringLiteral("Button1") << 1 << QStringList{QStringLiteral("InitAnalyzer")};
    QTest::newRow("close") << QString() << 1 << QStringList();
}

void TestMainWindowTransmit::handlersStopTheListFirst()
{
    QFETCH(QString, handler);
    QFETCH(int, initResult);
    // The list sends every millisecond on the steady clock while the handler runs.
    TransmitFixture f(false);
    f.fake.initResult = initResult;
    f.action()->trigger();
    TransmitListWindow* list = f.window->transmitList();
    list->model().setData(list->model().index(0, TransmitListModel::Period), QStringLiteral("1"));
    list->startAll();
    QTRY_VERIFY(list->model().totals().sent >= 3);

    if (handler.isEmpty()) {
        bool canClose = true;
        f.window->FormCloseQuery(canClose);
    } else {
        f.click(qPrintable(handler));
    }
    QCOMPARE(list->model().totals().sending, 0);
    const uint64_t sent = list->model().totals().sent;
    QTest::qWait(20);
    QCOMPARE(list->model().totals().sent, sent);

    // The list's last call came before the handler's first: the handler's calls end the record.
    QStringList calls;
    for (const auto& call : f.fake.calls) {
        if (call.name == "SetCanFrame" || call.name == "GetStatus")
            calls.clear();
        else
            calls << QString::fromStdString(call.name);
    }
    QTEST(calls, "calls");
    QCOMPARE(qint64(f.fake.count("SetCanFrame")), qint64(sent));
}

QTEST_MAIN(TestMainWindowTransmit)
#include "tst_main_window_transmit.moc"
