// The main window's layout and start state, "Init DLL", "DEINIT", closing and "Set Filter".
#include "window_fixture.h"

#include "bit_rates.h"
#include "console_colours.h"
#include "lamp.h"
#include "loaded_library.h"

#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QStatusBar>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <algorithm>

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void window();
    void startState();
    void dropDowns_data();
    void dropDowns();
    void grid();

    void initDll_data();
    void initDll();
    void initArguments_data();
    void initArguments();
    void adapterProblemKeptByInit();

    void deInit_data();
    void deInit();
    void deInitLetsDueTickRead();
    void closing_data();
    void closing();
    void closeWithCyclicReadsAtMostOnce();

    void setFilter_data();
    void setFilter();
};

namespace {

constexpr int kAuto = -1;

int countOf(const std::vector<std::string>& names, const std::string& name)
{
    return static_cast<int>(std::count(names.begin(), names.end(), name));
}

} // namespace

void TestMainWindow::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry"); // width and height kAuto for auto-sized labels
    QTest::addColumn<QString>("caption");

    const auto row = [](const char* name, int x, int y, int w, int h, const char* caption) {
        QTest::newRow(name) << QString::fromLatin1(name) << QRect(x, y, w, h) << QString::fromUtf8(caption);
    };
    row("Label1", 16, 8, 251, 18, "Test Program for DLL Travik");
    row("Label4", 321, 8, kAuto, kAuto, "");
    row("Button12", 488, 8, 81, 25, "Get Version");
    row("Label14", 576, 16, kAuto, kAuto, "Ver. ");
    row("GroupBox1", 16, 40, 449, 97, "INIT");
    row("Label2", 16, 20, kAuto, kAuto, "Com Port");
    row("CB_ComPort", 16, 36, 121, 21, "Com1");
    row("Label3", 160, 20, kAuto, kAuto, "BoudRate");
    row("CB_Baud", 160, 36, 129, 21, "10");
    row("Label15", 160, 72, kAuto, kAuto, "Type");
    row("CB_Type", 200, 68, 89, 21, "Standard");
    row("Button1", 16, 64, 121, 25, "Init DLL");
    row("Button2", 312, 32, 121, 25, "Set Boudrate");
    row("Button3", 312, 64, 121, 25, "Set Filter");
    row("GroupBox2", 472, 40, 177, 97, "DEINIT");
    row("Button4", 16, 32, 145, 25, "DEINIT");
    row("Button14", 16, 64, 145, 25, "RESET");
    row("GroupBox5", 16, 144, 633, 81, "STATUS");
    row("Button5", 8, 16, 121, 25, "Get Status");
    row("Button13", 8, 48, 121, 25, "Get Bus Load");
    row("Label17", 152, 56, kAuto, kAuto, "%");
    row("SCR", 192, 24, 17, 17, "");
    row("STP", 272, 24, 17, 17, "");
    row("SOV", 352, 24, 17, 17, "");
    row("SWL", 432, 24, 17, 17, "");
    row("SBO", 512, 24, 17, 17, "");
    row("Label10", 192, 8, kAuto, kAuto, "CR");
    row("Label11", 272, 8, kAuto, kAuto, "TP");
    row("Label12", 352, 8, kAuto, kAuto, "OV");
    row("Label13", 432, 8, kAuto, kAuto, "WL");
    row("Label18", 512, 8, kAuto, kAuto, "BO");
    row("GroupBox3", 16, 232, 633, 401, "GET DATA");
    row("Button7", 8, 16, 73, 25, "Can Start");
    row("Button8", 88, 16, 73, 25, "Can Stop");
    row("Button9", 176, 16, 81, 25, "Read Data");
    row("Button10", 272, 16, 113, 25, "Start Read Cyclic");
    row("Button11", 392, 16, 121, 25, "Stop Read Cyclic");
    row("DBAdvSpinEdit1", 520, 18, 73, 22, "1000");
    row("Label6", 600, 28, kAuto, kAuto, "mS");
    row("SG", 8, 48, 617, 345, "");
    row("GroupBox4", 16, 640, 633, 81, "SEND DATA");
    row("Label7", 8, 24, kAuto, kAuto, "COB-ID");
    row("Edit1", 8, 40, 81, 19, "");
    row("Label8", 96, 24, kAuto, kAuto, "Data");
    row("Edit2", 96, 40, 233, 19, "11 22 33 44 55 66 77 FF");
    row("Label9", 96, 61, kAuto, kAuto, "ex. 11 22 33 44 55 66 77 88");
    row("Button6", 336, 36, 105, 25, "Send Data");
}

void TestMainWindow::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);

    WindowFixture f;
    auto* widget = f.window->findChild<QWidget*>(name);
    QVERIFY(widget);
    QCOMPARE(widget->pos(), geometry.topLeft());
    if (geometry.width() != kAuto) {
        QCOMPARE(widget->size(), geometry.size());
    } else {
        // An auto-sized label is as large as its text, nothing cut off.
        auto* label = qobject_cast<QLabel*>(widget);
        QVERIFY(label);
        QVERIFY(label->width() >= label->sizeHint().width());
    }

    QString shown;
    if (auto* label = qobject_cast<QLabel*>(widget))
        shown = label->text();
    else if (auto* button = qobject_cast<QPushButton*>(widget))
        shown = button->text();
    else if (auto* box = qobject_cast<QGroupBox*>(widget))
        shown = box->title();
    else if (auto* combo = qobject_cast<QComboBox*>(widget))
        shown = combo->currentText();
    else if (auto* spin = qobject_cast<QSpinBox*>(widget))
        shown = spin->text();
    else if (auto* edit = qobject_cast<QLineEdit*>(widget))
        shown = edit->text();
    QCOMPARE(shown, caption);
}

void TestMainWindow::window()
{
    WindowFixture f;
    QCOMPARE(f.window->windowTitle(), QStringLiteral("Test Program for DLL Analyzer"));
    // The form's client area, below the menu bar.
    QCOMPARE(f.window->clientArea()->size(), QSize(666, 728));
    QCOMPARE(f.window->clientArea()->pos(), QPoint(0, f.window->menuBar()->height()));
    auto* status = f.find<QStatusBar>("statusBar");
    QCOMPARE(status->pos(), QPoint(0, f.window->menuBar()->height() + 728));
    QCOMPARE(f.window->size(), QSize(666, 728 + f.window->menuBar()->height() + status->height()));
    QCOMPARE(f.window->pos(), QPoint(322, 152));
    QCOMPARE(f.window->font().pixelSize(), 11);
    QCOMPARE(f.find<QLabel>("Label1")->font().pixelSize(), 15);
    QCOMPARE(f.find<QPushButton>("Button1")->font().pixelSize(), 11);
}

void TestMainWindow::startState()
{
    WindowFixture f;
    QVERIFY(f.fake.calls.empty());
    QCOMPARE(f.window->FrameCount(), qint64(0));
    QVERIFY(!f.window->CyclicOn);
    QVERIFY(f.window->BusLoadText.isEmpty());
    QVERIFY(std::all_of(f.window->FilterBlock.begin(), f.window->FilterBlock.end(), [](uint8_t b) { return b == 0; }));
    const auto* buffer = reinterpret_cast<const uint8_t*>(f.window->FrameBuf.data());
    QVERIFY(std::all_of(buffer, buffer + sizeof(f.window->FrameBuf), [](uint8_t b) { return b == 0; }));
    QCOMPARE(f.window->FrameBuf.size(), size_t(2000));

    for (const char* lamp : {"SCR", "STP", "SOV", "SWL", "SBO"})
        QCOMPARE(f.find<Lamp>(lamp)->brushColor(), QColor(Qt::white));

    auto* spin = f.find<QSpinBox>("DBAdvSpinEdit1");
    QCOMPARE(spin->value(), 1000);
    QCOMPARE(spin->minimum(), INT_MIN);
    QCOMPARE(spin->maximum(), INT_MAX);
    QCOMPARE(spin->singleStep(), 1);

    auto* timer = f.find<QTimer>("Timer1");
    QVERIFY(!timer->isActive());
}

void TestMainWindow::dropDowns_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("CB_ComPort") << QStringLiteral("CB_ComPort")
                                << QStringList{QStringLiteral("Com1"), QStringLiteral("Com2"), QStringLiteral("Com3"),
                                               QStringLiteral("Com4"), QStringLiteral("Com5"), QStringLiteral("Com6"),
                                               QStringLiteral("Com7"), QStringLiteral("Com8"), QStringLiteral("Com9"),
                                               QStringLiteral("Com10")};
    // The form lists the bit rates itself; they are the ones the adapter library takes.
    QStringList bitRates;
    for (int rate : travik::kBitRates)
        bitRates << QString::number(rate);
    QTest::newRow("CB_Baud") << QStringLiteral("CB_Baud") << bitRates;
    QTest::newRow("CB_Type") << QStringLiteral("CB_Type")
                             << QStringList{QStringLiteral("Standard"), QStringLiteral("Extended")};
}

void TestMainWindow::dropDowns()
{
    QFETCH(QString, name);
    QFETCH(QStringList, items);
    WindowFixture f;
    auto* combo = f.window->findChild<QComboBox*>(name);
    QVERIFY(combo);
    QVERIFY(!combo->isEditable());
    QCOMPARE(combo->currentIndex(), 0);
    QStringList shown;
    for (int i = 0; i < combo->count(); ++i)
        shown << combo->itemText(i);
    QCOMPARE(shown, items);
}

void TestMainWindow::grid()
{
    WindowFixture f;
    auto* grid = f.find<LogGridView>("SG");
    QAbstractItemModel* model = grid->model();
    QCOMPARE(model->columnCount(), 12);
    // The header row over four blank rows, which the grid paints: no rows of the log.
    QCOMPARE(model->rowCount(), 0);
    QCOMPARE(grid->placeholderRows(), 4);

    const int widths[] = {46, 126, 58, 42, 28, 30, 32, 31, 32, 31, 34, 33};
    const QStringList headers{QStringLiteral("N\u00B0"), QStringLiteral("Time"), QStringLiteral("COB-ID"),
                              QStringLiteral("Nbyte"),   QStringLiteral("B1"),   QStringLiteral("B2"),
                              QStringLiteral("B3"),      QStringLiteral("B4"),   QStringLiteral("B5"),
                              QStringLiteral("B6"),      QStringLiteral("B7"),   QStringLiteral("B8")};
    // The header row sits at the top, one fixed-height row high, its cells side by side.
    QVERIFY(grid->rowHeight() >= grid->fontMetrics().height());
    int left = 0;
    for (int column = 0; column < 12; ++column) {
        QCOMPARE(grid->columnWidth(column), widths[column]);
        QCOMPARE(grid->headerRect(column), QRect(left, 0, widths[column], grid->rowHeight()));
        QCOMPARE(model->headerData(column, Qt::Horizontal).toString(), headers[column]);
        left += widths[column];
    }

    // Read-only: typing into a cell changes nothing.
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.fake.queueRead({travik::test::makeFrame(0x10, {}), travik::test::makeFrame(0x20, {})});
    f.click("Button9");
    const QModelIndex cell = model->index(1, 2);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->visualRect(cell).center());
    QCOMPARE(grid->currentIndex(), cell);
    QTest::keyClick(grid, Qt::Key_F2);
    QTest::keyClicks(grid, QStringLiteral("7F"));
    QTest::keyClick(grid, Qt::Key_Return);
    QCOMPARE(f.cell(1, 2), QStringLiteral("020"));
    QCOMPARE(model->rowCount(), 2);
}

void TestMainWindow::initDll_data()
{
    QTest::addColumn<QList<int>>("results"); // InitAnalyzer's answers to successive clicks
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");

    const QColor red = travik::colours::red();
    QTest::newRow("1 opened") << QList<int>{1} << QStringLiteral("DLL Inited!") << travik::colours::green();
    QTest::newRow("-2 port") << QList<int>{-2} << QStringLiteral("Error in ComPort!") << red;
    QTest::newRow("-1 rate") << QList<int>{-1} << QStringLiteral("Error in Boud Rate!") << red;
    QTest::newRow("0 open") << QList<int>{0} << QStringLiteral("Error in open port!") << red;
    QTest::newRow("5 at first start") << QList<int>{5} << QString() << red;
    QTest::newRow("5 after opened") << QList<int>{1, 5} << QStringLiteral("DLL Inited!") << red;
    QTest::newRow("5 after -2") << QList<int>{-2, 5} << QStringLiteral("Error in ComPort!") << red;
    QTest::newRow("1 after 0") << QList<int>{0, 1} << QStringLiteral("DLL Inited!") << travik::colours::green();
}

void TestMainWindow::initDll()
{
    QFETCH(QList<int>, results);
    QFETCH(QString, text);
    QFETCH(QColor, colour);

    WindowFixture f;
    for (int result : results) {
        f.fake.initResult = result;
        f.click("Button1");
    }
    QCOMPARE(f.fake.count("InitAnalyzer"), int(results.size()));
    QCOMPARE(f.text("Label4"), text);
    QCOMPARE(f.textColour("Label4"), colour);
    QVERIFY(f.boxes.empty());
}

void TestMainWindow::initArguments_data()
{
    QTest::addColumn<int>("portItem");
    QTest::addColumn<int>("baudItem");
    QTest::addColumn<int>("typeItem");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("rate");
    QTest::addColumn<bool>("standard");

    QTest::newRow("start selection") << 0 << 0 << 0 << 0 << 10 << true;
    QTest::newRow("Com10 passed as 9") << 9 << 8 << 0 << 9 << 1000 << true;
    QTest::newRow("Com3 125 extended") << 2 << 4 << 1 << 2 << 125 << false;
}

void TestMainWindow::initArguments()
{
    QFETCH(int, portItem);
    QFETCH(int, baudItem);
    QFETCH(int, typeItem);
    QFETCH(int, port);
    QFETCH(int, rate);
    QFETCH(bool, standard);

    WindowFixture f;
    f.find<QComboBox>("CB_ComPort")->setCurrentIndex(portItem);
    f.find<QComboBox>("CB_Baud")->setCurrentIndex(baudItem);
    f.find<QComboBox>("CB_Type")->setCurrentIndex(typeItem);
    f.click("Button1");
    const auto* call = f.fake.last("InitAnalyzer");
    QVERIFY(call);
    QCOMPARE(call->args, (std::vector<int64_t>{port, rate, standard}));
}

void TestMainWindow::adapterProblemKeptByInit()
{
    WindowFixture f;
    f.window->showAdapterProblem(QStringLiteral("Adapter library not found!"), QStringLiteral("details"));
    QCOMPARE(f.text("Label4"), QStringLiteral("Adapter library not found!"));
    QCOMPARE(f.textColour("Label4"), travik::colours::red());
    QCOMPARE(f.find<QLabel>("Label4")->toolTip(), QStringLiteral("details"));

    // What the loader's stand-in for a missing InitAnalyzer answers: the problem stays in view.
    f.fake.initResult = travik::LoadedLibrary::kMissingInitResult;
    f.click("Button1");
    QCOMPARE(f.text("Label4"), QStringLiteral("Adapter library not found!"));
    QCOMPARE(f.textColour("Label4"), travik::colours::red());
}

void TestMainWindow::deInit_data()
{
    QTest::addColumn<bool>("cyclic");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");

    QTest::newRow("closed") << false << true << QStringLiteral("Not Initialized") << QColor(Qt::black);
    QTest::newRow("closed while cyclic") << true << true << QStringLiteral("Not Initialized") << QColor(Qt::black);
    QTest::newRow("not closed") << false << false << QStringLiteral("DLL Inited!") << travik::colours::green();
}

void TestMainWindow::deInit()
{
    QFETCH(bool, cyclic);
    QFETCH(bool, closed);
    QFETCH(QString, text);
    QFETCH(QColor, colour);

    WindowFixture f;
    f.fake.initResult = 1;
    f.click("Button1");
    if (cyclic)
        f.click("Button10");
    f.fake.calls.clear();
    f.fake.deInitResult = closed;

    f.click("Button4");

    // About 2 s of waiting, in twenty 100 ms steps, before the library is asked.
    std::vector<std::string> expected(20, "sleep");
    expected.push_back("DeInitAnalyzer");
    QCOMPARE(f.callNames(), expected);
    for (int step = 0; step < 20; ++step)
        QCOMPARE(f.fake.calls[static_cast<size_t>(step)].args, std::vector<int64_t>{100});
    QVERIFY(!f.window->CyclicOn);
    QCOMPARE(f.text("Label4"), text);
    QCOMPARE(f.textColour("Label4"), colour);
}

void TestMainWindow::deInitLetsDueTickRead()
{
    WindowFixture f;
    f.sleepForReal(5); // 20 ms steps, so a 1 ms tick is due at the first pass
    f.find<QSpinBox>("DBAdvSpinEdit1")->setValue(1);
    f.click("Button10");
    f.fake.queueRead({travik::test::makeFrame(0x100, {1})});

    f.click("Button4");

    const std::vector<std::string> names = f.callNames();
    const auto deInit = std::find(names.begin(), names.end(), "DeInitAnalyzer");
    QVERIFY(deInit != names.end());
    // The tick already due reads once inside the wait, and does not re-arm.
    QCOMPARE(int(std::count(names.begin(), deInit, "GetCanFrames")), 1);
    QCOMPARE(countOf(names, "GetCanFrames"), 1);
    QCOMPARE(f.window->FrameCount(), qint64(1));
    QVERIFY(!f.find<QTimer>("Timer1")->isActive());
}

void TestMainWindow::closing_data()
{
    QTest::addColumn<bool>("cyclic");
    QTest::addColumn<int>("sleeps");
    QTest::newRow("cyclic off closes at once") << false << 0;
    QTest::newRow("cyclic on waits 1 s") << true << 10;
}

void TestMainWindow::closing()
{
    QFETCH(bool, cyclic);
    QFETCH(int, sleeps);

    WindowFixture f;
    f.window->show();
    if (cyclic)
        f.click("Button10");
    f.fake.calls.clear();

    QVERIFY(f.window->close());

    QCOMPARE(f.callNames(), std::vector<std::string>(static_cast<size_t>(sleeps), "sleep"));
    QVERIFY(!f.window->isVisible());
    QVERIFY(!f.window->CyclicOn);
}

void TestMainWindow::closeWithCyclicReadsAtMostOnce()
{
    WindowFixture f;
    f.sleepForReal(5);
    f.window->show();
    f.find<QSpinBox>("DBAdvSpinEdit1")->setValue(1);
    f.click("Button10");
    f.fake.calls.clear();

    QVERIFY(f.window->close());
    QTest::qWait(30);

    QCOMPARE(countOf(f.callNames(), "GetCanFrames"), 1);
    QVERIFY(!f.find<QTimer>("Timer1")->isActive());
}

void TestMainWindow::setFilter_data()
{
    QTest::addColumn<int>("typeItem");
    QTest::addColumn<bool>("extendedShown");
    QTest::newRow("Standard") << 0 << false;
    QTest::newRow("Extended") << 1 << true;
}

void TestMainWindow::setFilter()
{
    QFETCH(int, typeItem);
    QFETCH(bool, extendedShown);

    WindowFixture f;
    QDialog standardDialog;
    QDialog extendedDialog;
    f.window->setFilterDialogs(standardDialog, extendedDialog);
    f.find<QComboBox>("CB_Type")->setCurrentIndex(typeItem);
    f.fake.filter.fill(0x5A);

    QWidget* shown = nullptr;
    QTimer::singleShot(0, [&shown] {
        shown = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<QDialog*>(shown))
            dialog->accept();
    });
    f.click("Button3");

    QCOMPARE(shown, static_cast<QWidget*>(extendedShown ? &extendedDialog : &standardDialog));
    QCOMPARE(f.callNames(), (std::vector<std::string>{"GetFilter", "SetFilter"}));
    // The library's filter arrives in the window's block and goes back from it.
    QCOMPARE(f.window->FilterBlock[0], uint8_t(0x5A));
    QCOMPARE(f.fake.filtersSet.back()[255], uint8_t(0x5A));
}

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
