#include "error_box.h"
#include "fake_adapter.h"
#include "fake_send_clock.h"
#include "transmit_list_model.h"
#include "transmit_list_window.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace travik;

namespace {

// The window over a scripted library, its clock stepped by hand; error boxes are recorded.
struct WindowFixture {
    test::FakeAdapter fake;
    AdapterGate gate{fake};
    std::shared_ptr<test::FakeSendClock> clock = std::make_shared<test::FakeSendClock>();
    std::unique_ptr<TransmitListWindow> window;
    QStringList boxes;

    WindowFixture()
    {
        fake.status = 0x01;
        setErrorBoxSink([this](const QString&, const QString& text) { boxes << text; });
        window = std::make_unique<TransmitListWindow>(gate, nullptr, clock);
    }
    ~WindowFixture()
    {
        window.reset();
        setErrorBoxSink({});
    }

    void click(const char* name) const
    {
        auto* button = window->findChild<QPushButton*>(QString::fromLatin1(name));
        QVERIFY2(button, name);
        button->click();
    }
    TransmitListModel& model() const { return window->model(); }
    QString cell(int row, int column) const { return model().index(row, column).data().toString(); }
};

} // namespace

class TestTransmitListWindow : public QObject {
    Q_OBJECT

private slots:
    void controlsAreNamedForAssistiveTools();
    void buttonsStartAndStop();
    void addAndRemoveRows();
    void refusedEditShowsTheReason();
    void saveAndOpen();
    void brokenFileChangesNothing();
    void closingStopsTheList();
    void copiesRowsAsTabSeparatedText();
};

void TestTransmitListWindow::controlsAreNamedForAssistiveTools()
{
    WindowFixture f;
    QVERIFY(f.window->windowFlags() & Qt::Window);
    QCOMPARE(f.window->windowTitle(), QStringLiteral("Transmit List"));
    const QList<QWidget*> widgets = f.window->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QTableView*>(widget)
            || qobject_cast<QLabel*>(widget))
            QVERIFY2(!widget->accessibleName().isEmpty(),
                     qPrintable(widget->objectName() + QLatin1Char(' ') + QLatin1String(widget->metaObject()->className())));
    }
    for (const char* name : {"addRowButton", "removeRowButton", "startRowButton", "stopRowButton", "startAllButton",
                             "stopAllButton", "openButton", "saveButton"})
        QVERIFY2(f.window->findChild<QPushButton*>(QString::fromLatin1(name)), name);

    // The table reads as a table: its header texts and cells.
    f.window->show();
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(f.window->table());
    QVERIFY(table);
    QCOMPARE(table->role(), QAccessible::Table);
    QAccessibleTableInterface* cells = table->tableInterface();
    QVERIFY(cells);
    QCOMPARE(cells->columnCount(), int(TransmitListModel::ColumnCount));
    QCOMPARE(cells->rowCount(), 1);
    QCOMPARE(cells->cellAt(0, TransmitListModel::Data)->text(QAccessible::Name),
             QStringLiteral("11 22 33 44 55 66 77 FF"));
}

void TestTransmitListWindow::buttonsStartAndStop()
{
    WindowFixture f;
    f.click("addRowButton");
    QCOMPARE(f.model().rowCount(), 2);
    f.window->table()->selectRow(1);
    f.click("startRowButton");
    QVERIFY(f.clock->settle());
    QVERIFY(!f.model().isSending(0));
    QVERIFY(f.model().isSending(1));
    QCOMPARE(f.fake.sentFrames.size(), size_t(1));

    f.click("startAllButton");
    QVERIFY(f.clock->settle());
    QVERIFY(f.model().isSending(0));
    QCOMPARE(f.fake.sentFrames.size(), size_t(2));
    f.window->show();
    auto* totals = f.window->findChild<QLabel*>(QStringLiteral("totalsLabel"));
    QTRY_COMPARE(totals->text(), QStringLiteral("2 of 2 rows sending; sent 2, refused 0, late 0"));

    f.window->table()->selectRow(0);
    f.click("stopRowButton");
    QVERIFY(!f.model().isSending(0));
    QVERIFY(f.model().isSending(1));
    f.click("stopAllButton");
    QVERIFY(!f.model().isSending(1));
    f.fake.sentFrames.clear();
    QVERIFY(f.clock->advanceMs(500));
    QVERIFY(f.fake.sentFrames.empty());
}

void TestTransmitListWindow::addAndRemoveRows()
{
    WindowFixture f;
    QVERIFY(f.model().setData(f.model().index(0, TransmitListModel::Identifier), QStringLiteral("0x55")));
    f.click("addRowButton"); // repeats the row it follows
    QCOMPARE(f.cell(1, TransmitListModel::Identifier), QStringLiteral("0x55"));
    QCOMPARE(f.window->table()->currentIndex().row(), 1);
    f.click("removeRowButton");
    f.click("removeRowButton");
    QCOMPARE(f.model().rowCount(), 0);
    f.click("removeRowButton");
    f.click("startAllButton");
    f.click("addRowButton");
    QCOMPARE(f.cell(0, TransmitListModel::Identifier), TransmitListModel::defaultRow().identifier);
}

void TestTransmitListWindow::refusedEditShowsTheReason()
{
    WindowFixture f;
    QVERIFY(!f.model().setData(f.model().index(0, TransmitListModel::Data), QStringLiteral("5 66")));
    // The box comes after the edit has ended, not inside the view's commit.
    QVERIFY(f.boxes.isEmpty());
    QTRY_COMPARE(f.boxes, QStringList{QStringLiteral("Row 1, data: '$5 ' is not a valid integer value.")});
}

void TestTransmitListWindow::saveAndOpen()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.txt"));
    {
        WindowFixture f;
        f.model().setData(f.model().index(0, TransmitListModel::Period), QStringLiteral("0x10"));
        f.click("addRowButton");
        f.model().setData(f.model().index(1, TransmitListModel::On), Qt::Unchecked, Qt::CheckStateRole);
        f.model().setData(f.model().index(1, TransmitListModel::Data), QString());
        f.window->setFileQuestion([&](QWidget*, bool save) { return save ? path : QString(); });
        f.click("saveButton");
        QVERIFY(f.boxes.isEmpty());
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("travik-console transmit list 1\n"
                                        "# on/off; identifier; data; period ms (0: back to back); count (0: until "
                                        "stopped)\n"
                                        "on; 0x100; 11 22 33 44 55 66 77 FF; 0x10; 0\n"
                                        "off; 0x100; ; 0x10; 0\n"));

    WindowFixture f;
    f.model().startAll();
    QVERIFY(f.clock->settle());
    f.window->setFileQuestion([&](QWidget*, bool save) { return save ? QString() : path; });
    f.click("openButton");
    QVERIFY(f.boxes.isEmpty());
    QCOMPARE(f.model().rowCount(), 2);
    QCOMPARE(f.model().totals().sending, 0); // what ran before stops
    QCOMPARE(f.cell(1, TransmitListModel::On), QStringLiteral("off"));
    QCOMPARE(f.cell(0, TransmitListModel::Period), QStringLiteral("0x10"));

    QVERIFY(!f.window->saveFile(dir.filePath(QStringLiteral("missing/list.txt"))));
    QCOMPARE(f.boxes.size(), 1);
    QVERIFY(f.boxes.front().startsWith(QStringLiteral("The transmit list was not saved to ")));
}

void TestTransmitListWindow::brokenFileChangesNothing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("broken.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("travik-console transmit list 1\non; 1; 11; 10; 0\non; 2; 11 22 33 44 55 66 77 88 99; 10; 0\n");
    file.close();

    WindowFixture f;
    f.model().startAll();
    QVERIFY(f.clock->settle());
    QVERIFY(!f.window->openFile(path));
    QCOMPARE(f.boxes, QStringList{path + QStringLiteral(" was not opened, and the list is as it was. Line 3: data: 9 "
                                                        "byte pairs, but a CAN frame holds at most 8 data bytes. "
                                                        "Shorten the data to 8 pairs.")});
    QCOMPARE(f.model().rowCount(), 1);
    QVERIFY(f.model().isSending(0));

    QVERIFY(!f.window->openFile(dir.filePath(QStringLiteral("none.txt"))));
    QVERIFY(f.boxes.back().startsWith(QStringLiteral("Cannot open ")));
    f.model().stopAll();
}

void TestTransmitListWindow::closingStopsTheList()
{
    WindowFixture f;
    f.window->show();
    f.click("startAllButton");
    QVERIFY(f.clock->settle());
    f.window->close();
    QVERIFY(!f.model().isSending(0));
    f.fake.sentFrames.clear();
    QVERIFY(f.clock->advanceMs(1000));
    QVERIFY(f.fake.sentFrames.empty());
}

void TestTransmitListWindow::copiesRowsAsTabSeparatedText()
{
    WindowFixture f;
    f.click("addRowButton");
    f.model().setData(f.model().index(1, TransmitListModel::Identifier), QStringLiteral("$7FF"));
    f.window->table()->selectAll();
    f.window->copySelectedRows();
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("On\tIdentifier\tData\tPeriod (ms)\tCount\tState\tSent\tRefused\tLate\n"
                            "on\t0x100\t11 22 33 44 55 66 77 FF\t100\t0\tstopped\t0\t0\t0\n"
                            "on\t$7FF\t11 22 33 44 55 66 77 FF\t100\t0\tstopped\t0\t0\t0\n"));
}

QTEST_MAIN(TestTransmitListWindow)
#include "tst_transmit_list_window.moc"
