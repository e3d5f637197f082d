// The overview window: opened from the main window's View menu and fed by its reads, copying rows,
// the accessible table as identifiers come and go, the filter field, the cap's notice, and refreshing
// only while shown.
#include "Utest.h"
#include "fake_adapter.h"
#include "frame_log_model.h"
#include "log_grid_view.h"
#include "overview_cells.h"
#include "overview_model.h"
#include "overview_window.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

using travik::test::makeFrame;

// A frame log and a shown overview window over it, with a clock moved by hand.
struct Fixture {
    explicit Fixture(int capacity = IdentifierStats::kDefaultCapacity)
        : window(new OverviewModel(log, nullptr, capacity, [this] { return clockMs; }), nullptr)
    {
        FrameLogSegment segment;
        log.beginSegment(segment);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qFatal("the overview was not shown");
    }
    void read(std::vector<TCanFrame> frames) { log.appendFrames(frames.data(), static_cast<int>(frames.size())); }
    QAccessibleTableInterface* table() const
    {
        return QAccessible::queryAccessibleInterface(&window.grid())->tableInterface();
    }
    QString accessibleText(int row, int column) const
    {
        QAccessibleInterface* cell = table()->cellAt(row, column);
        return cell ? cell->text(QAccessible::Name) : QStringLiteral("<no cell>");
    }
    template <typename T>
    T* find(const char* name) const
    {
        T* child = window.findChild<T*>(QString::fromLatin1(name));
        if (!child)
            qFatal("no %s named %s", T::staticMetaObject.className(), name);
        return child;
    }

    qint64 clockMs = 0;
    FrameLogModel log;
    OverviewWindow window;
};

} // namespace

class TestOverviewWindow : public QObject {
    Q_OBJECT

private slots:
    void openedFromViewMenu();
    void copiesRowsAsTabSeparatedText();
    void accessibleTableFollowsRows();
    void filterField();
    void capNoticed();
    void refreshesWhileShown();
    void controlsNamedForAssistiveTools();
};

void TestOverviewWindow::openedFromViewMenu()
{
    travik::test::FakeAdapter fake;
    TFTest main(fake);
    main.show();
    QAction* action = main.menuBar()->findChild<QAction*>(QStringLiteral("overviewAction"));
    QVERIFY(action);
    QCOMPARE(action->text(), QStringLiteral("&Overview"));
    QCOMPARE(action->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+O")));
    auto* viewMenu = main.menuBar()->findChild<QMenu*>(QStringLiteral("viewMenu"));
    QVERIFY(viewMenu && viewMenu->actions().contains(action));
    QVERIFY(!main.overview());

    action->trigger();
    OverviewWindow* overview = main.overview();
    QVERIFY(overview);
    QVERIFY(overview->isVisible());
    QVERIFY(overview->isWindow());
    QCOMPARE(overview->windowModality(), Qt::NonModal);
    QVERIFY(!QApplication::activeModalWidget());
    action->trigger();
    QCOMPARE(main.overview(), overview);

    // The main window's read feeds it: one read of the adapter for the log and the overview.
    fake.queueRead({makeFrame(0x123, {0x11, 0x22}, 100), makeFrame(0x0A0, {1}, 150)});
    main.findChild<QPushButton*>(QStringLiteral("Button9"))->click();
    QCOMPARE(fake.count("GetCanFrames"), 1);
    overview->refresh();
    const OverviewModel& model = overview->model();
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.index(0, OverviewCells::Identifier).data().toString(), QStringLiteral("0A0"));
    QCOMPARE(model.index(1, OverviewCells::FirstData + 1).data().toString(), QStringLiteral("22"));
    // The main window goes on working while it is open.
    QVERIFY(main.isEnabled());
}

void TestOverviewWindow::copiesRowsAsTabSeparatedText()
{
    Fixture f;
    f.read({makeFrame(0x7E0, {0x11, 0xAB}, 1000), makeFrame(0x7E0, {0x11, 0xAC}, 1100), makeFrame(0x100, {}, 1200)});
    f.window.refresh();
    f.window.grid().selectAll();
    f.window.grid().copySelection();
    const QString expected = QStringLiteral(
        "COB-ID\tNbyte\tB1\tB2\tB3\tB4\tB5\tB6\tB7\tB8\tCount\tInterval (ms)\tPeriod (ms)\tLast seen (s)\n"
        "100\t0\t\t\t\t\t\t\t\t\t1\t\t\t0.0\n"
        "7E0\t2\t11\tAC\t\t\t\t\t\t\t2\t10.0\t10.0\t0.0\n");
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);
}

void TestOverviewWindow::accessibleTableFollowsRows()
{
    Fixture f;
    f.read({makeFrame(0x300, {1}, 10), makeFrame(0x100, {2}, 20)});
    f.window.refresh();
    QAccessibleTableInterface* table = f.table();
    QVERIFY(table);
    QCOMPARE(table->columnCount(), OverviewCells::ColumnCount);
    QCOMPARE(table->columnDescription(OverviewCells::Count), QStringLiteral("Count"));
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(f.accessibleText(1, OverviewCells::Identifier), QStringLiteral("300"));

    // A new identifier between the two: the cells read the rows as they now stand.
    f.read({makeFrame(0x200, {3}, 30)});
    f.window.refresh();
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(f.accessibleText(1, OverviewCells::Identifier), QStringLiteral("200"));
    QCOMPARE(f.accessibleText(1, OverviewCells::FirstData), QStringLiteral("03"));
    QCOMPARE(f.accessibleText(2, OverviewCells::Identifier), QStringLiteral("300"));

    // Clear: the greyed 100 and 300 go, 200 stays with its count at zero.
    f.clockMs = 5000;
    f.read({makeFrame(0x200, {3}, 50030)});
    f.window.refresh();
    f.find<QPushButton>("clearButton")->click();
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(f.accessibleText(0, OverviewCells::Identifier), QStringLiteral("200"));
    QCOMPARE(f.accessibleText(0, OverviewCells::Count), QStringLiteral("0"));
    QVERIFY(!table->cellAt(1, 0));
}

void TestOverviewWindow::filterField()
{
    Fixture f;
    f.read({makeFrame(0x100, {}, 10), makeFrame(0x7E0, {}, 20), makeFrame(0x7E8, {}, 30), makeFrame(0x123, {}, 40)});
    f.window.refresh();
    auto* edit = f.find<QLineEdit>("filterEdit");
    auto* message = f.find<QLabel>("filterMessage");
    QVERIFY(message->isHidden());

    edit->setText(QStringLiteral("7E0-7EF, 100"));
    QCOMPARE(f.window.model().rowCount(), 3);
    QVERIFY(message->isHidden());

    // A text it cannot read says what and keeps the rows of the last one it could.
    edit->setText(QStringLiteral("7E0-7EF, 1G0"));
    QVERIFY(!message->isHidden());
    QVERIFY2(message->text().startsWith(QStringLiteral("Cannot read '1G0' in the identifier filter")), qPrintable(message->text()));
    QCOMPARE(f.window.model().rowCount(), 3);

    edit->setText(QStringLiteral("!123"));
    QVERIFY(message->isHidden());
    QCOMPARE(f.window.model().rowCount(), 3);
    QVERIFY(f.find<QLabel>("overviewStatus")->text().startsWith(QStringLiteral("3 of 4 identifiers shown")));
    edit->clear();
    QCOMPARE(f.window.model().rowCount(), 4);
}

void TestOverviewWindow::capNoticed()
{
    Fixture f(2);
    f.read({makeFrame(0x100, {}, 10)});
    f.window.refresh();
    QVERIFY(!f.find<QLabel>("overviewStatus")->text().contains(QStringLiteral("full")));
    f.read({makeFrame(0x200, {}, 20), makeFrame(0x300, {}, 30)});
    f.window.refresh();
    QVERIFY2(f.find<QLabel>("overviewStatus")->text().contains(QStringLiteral("The table is full at 2 identifiers")),
             qPrintable(f.find<QLabel>("overviewStatus")->text()));
    QCOMPARE(f.window.model().index(2, 0).data().toString(), QStringLiteral("Others"));
}

void TestOverviewWindow::refreshesWhileShown()
{
    Fixture f;
    auto* timer = f.find<QTimer>("refreshTimer");
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 100);
    // Frames come; the timer's refresh brings them to the table.
    f.read({makeFrame(0x100, {}, 10)});
    QTRY_COMPARE(f.window.model().rowCount(), 1);

    f.window.hide();
    QVERIFY(!timer->isActive());
    f.read({makeFrame(0x200, {}, 20)});
    QTest::qWait(250);
    QCOMPARE(f.window.model().rowCount(), 1);
    // Counted while hidden, shown at once when shown again.
    f.window.show();
    QCOMPARE(f.window.model().rowCount(), 2);
}

void TestOverviewWindow::controlsNamedForAssistiveTools()
{
    Fixture f;
    const QList<QWidget*> controls = f.window.findChildren<QWidget*>();
    int named = 0;
    for (QWidget* control : controls) {
        if (control->focusPolicy() == Qt::NoFocus || control->parentWidget() != &f.window)
            continue;
        QVERIFY2(!control->accessibleName().isEmpty(), control->metaObject()->className());
        ++named;
    }
    QCOMPARE(named, 5);
    QCOMPARE(f.window.grid().accessibleName(), QStringLiteral("Identifiers"));
}

QTEST_MAIN(TestOverviewWindow)
#include "tst_overview_window.moc"
