// The adapter commands and their status display: RESET, Set Boudrate, Can Start / Stop, Get Version,
// Get Status and Get Bus Load.
#include "window_fixture.h"

#include "console_colours.h"
#include "lamp.h"

#include <QComboBox>
#include <QtTest>

class TestMainWindowCommands : public QObject {
    Q_OBJECT

private slots:
    void plainCommands_data();
    void plainCommands();
    void setBaudRate_data();
    void setBaudRate();
    void version_data();
    void version();
    void status_data();
    void status();
    void busLoad_data();
    void busLoad();
};

void TestMainWindowCommands::plainCommands_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("call");
    QTest::newRow("RESET") << QStringLiteral("Button14") << QStringLiteral("Reset");
    QTest::newRow("Can Start") << QStringLiteral("Button7") << QStringLiteral("CanStart");
    QTest::newRow("Can Stop") << QStringLiteral("Button8") << QStringLiteral("CanStop");
}

void TestMainWindowCommands::plainCommands()
{
    QFETCH(QString, button);
    QFETCH(QString, call);
    WindowFixture f;
    f.click(qPrintable(button));
    QCOMPARE(f.callNames(), std::vector<std::string>{call.toStdString()});
}

void TestMainWindowCommands::setBaudRate_data()
{
    QTest::addColumn<int>("baudItem");
    QTest::addColumn<int>("typeItem");
    QTest::addColumn<int>("rate");
    QTest::addColumn<bool>("standard");
    QTest::newRow("start selection") << 0 << 0 << 10 << true;
    QTest::newRow("500 extended") << 6 << 1 << 500 << false;
    QTest::newRow("1000 standard") << 8 << 0 << 1000 << true;
}

void TestMainWindowCommands::setBaudRate()
{
    QFETCH(int, baudItem);
    QFETCH(int, typeItem);
    QFETCH(int, rate);
    QFETCH(bool, standard);
    WindowFixture f;
    f.find<QComboBox>("CB_ComPort")->setCurrentIndex(5); // the port plays no part
    f.find<QComboBox>("CB_Baud")->setCurrentIndex(baudItem);
    f.find<QComboBox>("CB_Type")->setCurrentIndex(typeItem);
    f.click("Button2");
    QCOMPARE(f.callNames(), std::vector<std::string>{"SetBaudRate"});
    QCOMPARE(f.fake.calls[0].args, (std::vector<int64_t>{rate, standard}));
}

void TestMainWindowCommands::version_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << QStringLiteral("Ver. 0");
    QTest::newRow("12") << 12 << QStringLiteral("Ver. 12");
    QTest::newRow("negative") << -3 << QStringLiteral("Ver. -3");
    QTest::newRow("int32 min") << INT_MIN << QStringLiteral("Ver. -2147483648");
}

void TestMainWindowCommands::version()
{
    QFETCH(int, version);
    QFETCH(QString, text);
    WindowFixture f;
    QCOMPARE(f.text("Label14"), QStringLiteral("Ver. "));
    f.fake.version = version;
    f.click("Button12");
    QCOMPARE(f.text("Label14"), text);
    auto* label = f.find<QLabel>("Label14");
    QVERIFY(label->width() >= label->sizeHint().width());
}

void TestMainWindowCommands::status_data()
{
    QTest::addColumn<QList<int>>("answers"); // GetStatus answers to successive clicks
    QTest::addColumn<QList<QColor>>("lamps"); // SCR, STP, SOV, SWL, SBO

    const QColor white(Qt::white);
    const QColor green = travik::colours::green();
    const QColor red = travik::colours::red();
    const QColor grey = travik::colours::grey();
    QTest::newRow("0x00") << QList<int>{0x00} << QList<QColor>{grey, green, green, green, green};
    QTest::newRow("0x1F") << QList<int>{0x1F} << QList<QColor>{green, red, red, red, red};
    QTest::newRow("0xFF after 0x1F") << QList<int>{0x1F, 0xFF} << QList<QColor>{green, red, red, red, red};
    QTest::newRow("0xFF at start") << QList<int>{0xFF} << QList<QColor>{white, white, white, white, white};
    QTest::newRow("0xE1 high bits ignored") << QList<int>{0xE1} << QList<QColor>{green, green, green, green, green};
    QTest::newRow("0x02 TP") << QList<int>{0x02} << QList<QColor>{grey, red, green, green, green};
    QTest::newRow("0x04 OV") << QList<int>{0x04} << QList<QColor>{grey, green, red, green, green};
    QTest::newRow("0x08 WL") << QList<int>{0x08} << QList<QColor>{grey, green, green, red, green};
    QTest::newRow("0x10 BO") << QList<int>{0x10} << QList<QColor>{grey, green, green, green, red};
    QTest::newRow("0x00 after 0x1F") << QList<int>{0x1F, 0x00} << QList<QColor>{grey, green, green, green, green};
}

void TestMainWindowCommands::status()
{
    QFETCH(QList<int>, answers);
    QFETCH(QList<QColor>, lamps);
    WindowFixture f;
    for (int answer : answers) {
        f.fake.status = static_cast<uint8_t>(answer);
        f.click("Button5");
    }
    QCOMPARE(f.fake.count("GetStatus"), int(answers.size()));
    const char* names[] = {"SCR", "STP", "SOV", "SWL", "SBO"};
    for (int i = 0; i < 5; ++i)
        QCOMPARE(f.find<Lamp>(names[i])->brushColor(), lamps[i]);
}

void TestMainWindowCommands::busLoad_data()
{
    QTest::addColumn<QList<int>>("answers"); // GetBusLoad answers to successive clicks
    QTest::addColumn<QString>("text");
    QTest::newRow("100") << QList<int>{100} << QStringLiteral("100%");
    QTest::newRow("0") << QList<int>{0} << QStringLiteral("0%");
    QTest::newRow("-1 signed test") << QList<int>{-1} << QStringLiteral("-1%");
    QTest::newRow("101 at start") << QList<int>{101} << QStringLiteral("%");
    QTest::newRow("101 keeps previous") << QList<int>{37, 101} << QStringLiteral("37%");
    QTest::newRow("int32 max keeps previous") << QList<int>{5, INT_MAX} << QStringLiteral("5%");
    QTest::newRow("int32 min") << QList<int>{INT_MIN} << QStringLiteral("-2147483648%");
}

void TestMainWindowCommands::busLoad()
{
    QFETCH(QList<int>, answers);
    QFETCH(QString, text);
    WindowFixture f;
    for (int answer : answers) {
        f.fake.busLoad = answer;
        f.click("Button13");
    }
    QCOMPARE(f.text("Label17"), text);
    // BusLoadText holds the last caption shown; it is empty until the first one.
    QCOMPARE(f.window->BusLoadText, text == QStringLiteral("%") ? QString() : text);
}

QTEST_MAIN(TestMainWindowCommands)
#include "tst_main_window_commands.moc"
