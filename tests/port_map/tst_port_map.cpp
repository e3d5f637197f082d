#include "port_map.h"

#include <QtTest>

using namespace travik;

class TestPortMap : public QObject {
    Q_OBJECT

private slots:
    void values_data();
    void values();
    void badValuesSayWhatIsWrong_data();
    void badValuesSayWhatIsWrong();
    void variableNames();
    void answerWait_data();
    void answerWait();
};

namespace {

constexpr int kSim = int(PortSpec::Kind::Simulated);
constexpr int kSlcan = int(PortSpec::Kind::Slcan);
constexpr int kSocketCan = int(PortSpec::Kind::SocketCan);
const QString kUnset = QStringLiteral("<unset>");

std::optional<std::string> valueOf(const QString& text)
{
    if (text == kUnset)
        return std::nullopt;
    return text.toStdString();
}

} // namespace

void TestPortMap::values_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("windows");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("load");
    QTest::addColumn<uint>("seed");

    const QString none;
    QTest::newRow("unset Com1 linux") << kUnset << 0 << false << kSlcan << QStringLiteral("/dev/ttyS0") << 115200 << 0 << 1u;
    QTest::newRow("unset Com10 linux") << kUnset << 9 << false << kSlcan << QStringLiteral("/dev/ttyS9") << 115200 << 0 << 1u;
    QTest::newRow("unset Com1 windows") << kUnset << 0 << true << kSlcan << QStringLiteral("COM1") << 115200 << 0 << 1u;
    QTest::newRow("unset Com10 windows") << kUnset << 9 << true << kSlcan << QStringLiteral("COM10") << 115200 << 0 << 1u;
    QTest::newRow("empty counts as unset") << QString() << 2 << false << kSlcan << QStringLiteral("/dev/ttyS2") << 115200 << 0 << 1u;
    QTest::newRow("sim") << QStringLiteral("sim") << 0 << false << kSim << none << 115200 << 0 << 1u;
    QTest::newRow("sim, surrounding blanks") << QStringLiteral(" sim ") << 0 << false << kSim << none << 115200 << 0 << 1u;
    QTest::newRow("sim no options") << QStringLiteral("sim:") << 0 << false << kSim << none << 115200 << 0 << 1u;
    QTest::newRow("sim load and seed") << QStringLiteral("sim:load=100,seed=7") << 0 << false << kSim << none << 115200 << 100 << 7u;
    QTest::newRow("sim seed then load") << QStringLiteral("sim:seed=4294967295,load=0") << 3 << true << kSim << none << 115200 << 0 << 4294967295u;
    QTest::newRow("slcan path") << QStringLiteral("slcan:/dev/ttyACM0") << 0 << false << kSlcan << QStringLiteral("/dev/ttyACM0") << 115200 << 0 << 1u;
    QTest::newRow("slcan path and baud") << QStringLiteral("slcan:/dev/ttyACM0@500000") << 0 << false << kSlcan << QStringLiteral("/dev/ttyACM0") << 500000 << 0 << 1u;
    QTest::newRow("bare path") << QStringLiteral("/dev/ttyUSB1") << 4 << false << kSlcan << QStringLiteral("/dev/ttyUSB1") << 115200 << 0 << 1u;
    QTest::newRow("bare path and baud") << QStringLiteral("/dev/ttyUSB1@9600") << 4 << false << kSlcan << QStringLiteral("/dev/ttyUSB1") << 9600 << 0 << 1u;
    QTest::newRow("shell text is only a device name") << QStringLiteral("slcan:/dev/ttyS0;reboot") << 0 << false << kSlcan << QStringLiteral("/dev/ttyS0;reboot") << 115200 << 0 << 1u;
    QTest::newRow("slcan COM windows") << QStringLiteral("slcan:COM7") << 0 << true << kSlcan << QStringLiteral("COM7") << 115200 << 0 << 1u;
    QTest::newRow("bare COM windows") << QStringLiteral("COM12") << 0 << true << kSlcan << QStringLiteral("COM12") << 115200 << 0 << 1u;
    QTest::newRow("bare COM and baud windows") << QStringLiteral("COM7@230400") << 0 << true << kSlcan << QStringLiteral("COM7") << 230400 << 0 << 1u;
    QTest::newRow("socketcan can0") << QStringLiteral("socketcan:can0") << 0 << false << kSocketCan << QStringLiteral("can0") << 115200 << 0 << 1u;
    QTest::newRow("socketcan 15-character name") << QStringLiteral("socketcan:can_bus-left.01") << 1 << false << kSocketCan << QStringLiteral("can_bus-left.01") << 115200 << 0 << 1u;
    QTest::newRow("device namespace windows") << QStringLiteral("slcan:\\\\.\\COM21") << 0 << true << kSlcan << QStringLiteral("\\\\.\\COM21") << 115200 << 0 << 1u;
}

void TestPortMap::values()
{
    QFETCH(QString, value);
    QFETCH(int, index);
    QFETCH(bool, windows);
    QFETCH(int, kind);
    QFETCH(QString, port);
    QFETCH(int, baud);
    QFETCH(int, load);
    QFETCH(uint, seed);
    const PortSpec portSpec = parsePortValue(valueOf(value), index, windows ? PortPlatform::Windows : PortPlatform::Posix);
    QVERIFY2(portSpec.problem.empty(), portSpec.problem.c_str());
    QCOMPARE(int(portSpec.kind), kind);
    if (kind == kSim) {
        QCOMPARE(portSpec.loadPercent, load);
        QCOMPARE(portSpec.seed, seed);
    } else {
        QCOMPARE(QString::fromStdString(portSpec.port), port);
        QCOMPARE(portSpec.baud, baud);
    }
}

void TestPortMap::badValuesSayWhatIsWrong_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("windows");
    QTest::addColumn<QString>("problemMentions");

    QTest::newRow("index below Com1") << QStringLiteral("sim") << -1 << false << QStringLiteral("-1");
    QTest::newRow("index above Com10") << QStringLiteral("sim") << 10 << false << QStringLiteral("10");
    QTest::newRow("load above 100") << QStringLiteral("sim:load=101") << 0 << false << QStringLiteral("101");
    QTest::newRow("negative load") << QStringLiteral("sim:load=-1") << 0 << false << QStringLiteral("-1");
    QTest::newRow("load not a number") << QStringLiteral("sim:load=lots") << 0 << false << QStringLiteral("lots");
    QTest::newRow("load with blank") << QStringLiteral("sim:load= 5") << 0 << false << QStringLiteral("load");
    QTest::newRow("negative seed") << QStringLiteral("sim:seed=-1") << 0 << false << QStringLiteral("seed");
    QTest::newRow("seed above 32 bits") << QStringLiteral("sim:seed=4294967296") << 0 << false << QStringLiteral("seed");
    QTest::newRow("unknown sim option") << QStringLiteral("sim:speed=3") << 0 << false << QStringLiteral("speed=3");
    QTest::newRow("trailing comma") << QStringLiteral("sim:load=5,") << 0 << false << QStringLiteral("option");
    QTest::newRow("sim prefix of a word") << QStringLiteral("simx") << 0 << false << QStringLiteral("simx");
    QTest::newRow("unknown prefix") << QStringLiteral("can:/dev/ttyS0") << 0 << false << QStringLiteral("can:/dev/ttyS0");
    QTest::newRow("slcan without port") << QStringLiteral("slcan:") << 0 << false << QStringLiteral("port");
    QTest::newRow("slcan relative path") << QStringLiteral("slcan:ttyACM0") << 0 << false << QStringLiteral("ttyACM0");
    QTest::newRow("empty baud") << QStringLiteral("slcan:/dev/ttyACM0@") << 0 << false << QStringLiteral("baud");
    QTest::newRow("zero baud") << QStringLiteral("slcan:/dev/ttyACM0@0") << 0 << false << QStringLiteral("baud");
    QTest::newRow("baud not a number") << QStringLiteral("/dev/ttyACM0@fast") << 0 << false << QStringLiteral("fast");
    QTest::newRow("COM name on linux") << QStringLiteral("COM3") << 0 << false << QStringLiteral("COM3");
    QTest::newRow("linux path on windows") << QStringLiteral("slcan:/dev/ttyS0") << 0 << true << QStringLiteral("COM");
    QTest::newRow("COM0 on windows") << QStringLiteral("COM0") << 0 << true << QStringLiteral("COM0");
    QTest::newRow("control character") << QStringLiteral("slcan:/dev/tty\nS0") << 0 << false << QStringLiteral("control");
    QTest::newRow("socketcan without interface") << QStringLiteral("socketcan:") << 0 << false << QStringLiteral("socketcan:<interface>");
    QTest::newRow("socketcan name of 16 characters") << QStringLiteral("socketcan:can_bus-left.012") << 0 << false << QStringLiteral("15 characters");
    QTest::newRow("socketcan name with slash") << QStringLiteral("socketcan:../can0") << 0 << false << QStringLiteral("letters, digits");
    QTest::newRow("socketcan name with blank") << QStringLiteral("socketcan:can 0") << 0 << false << QStringLiteral("letters, digits");
    QTest::newRow("socketcan name with shell text") << QStringLiteral("socketcan:can0;id") << 0 << false << QStringLiteral("letters, digits");
    QTest::newRow("socketcan name dot dot") << QStringLiteral("socketcan:..") << 0 << false << QStringLiteral("letters, digits");
    QTest::newRow("socketcan on windows") << QStringLiteral("socketcan:can0") << 0 << true << QStringLiteral("needs Linux");
    QTest::newRow("shell command") << QStringLiteral("$(reboot)") << 0 << false << QStringLiteral("$(reboot)");
}

void TestPortMap::badValuesSayWhatIsWrong()
{
    QFETCH(QString, value);
    QFETCH(int, index);
    QFETCH(bool, windows);
    QFETCH(QString, problemMentions);
    const PortSpec portSpec = parsePortValue(valueOf(value), index, windows ? PortPlatform::Windows : PortPlatform::Posix);
    QCOMPARE(int(portSpec.kind), int(PortSpec::Kind::Invalid));
    QVERIFY2(QString::fromStdString(portSpec.problem).contains(problemMentions), portSpec.problem.c_str());
}

void TestPortMap::variableNames()
{
    QCOMPARE(portVariableName(0), std::string("TRAVIK_COM1"));
    QCOMPARE(portVariableName(9), std::string("TRAVIK_COM10"));
}

// value: TRAVIK_SLCAN_ANSWER_MS (null: unset); expected: the wait in ms, or -1 for an unreadable value.
void TestPortMap::answerWait_data()
{
    QTest::addColumn<QString>("portValue");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("expected");
    const QString slcan = QStringLiteral("slcan:/dev/ttyACM0");
    QTest::newRow("unset") << slcan << QString() << 0;
    QTest::newRow("empty") << slcan << QStringLiteral("") << 0;
    QTest::newRow("one second") << slcan << QStringLiteral(" 1000 ") << 1000;
    QTest::newRow("longest") << slcan << QStringLiteral("60000") << 60000;
    QTest::newRow("zero") << slcan << QStringLiteral("0") << -1;
    QTest::newRow("over a minute") << slcan << QStringLiteral("60001") << -1;
    QTest::newRow("with a unit") << slcan << QStringLiteral("500ms") << -1;
    QTest::newRow("negative") << slcan << QStringLiteral("-5") << -1;
    QTest::newRow("simulated adapter ignores it") << QStringLiteral("sim") << QStringLiteral("junk") << 0;
}

void TestPortMap::answerWait()
{
    QFETCH(QString, portValue);
    QFETCH(QString, value);
    QFETCH(int, expected);
    PortSpec portSpec = parsePortValue(portValue.toStdString(), 0, PortPlatform::Posix);
    applyAnswerWait(portSpec, value.isNull() ? std::nullopt : std::optional<std::string>(value.toStdString()));
    if (expected < 0) {
        QCOMPARE(int(portSpec.kind), int(PortSpec::Kind::Invalid));
        QVERIFY2(QString::fromStdString(portSpec.problem).contains(QLatin1String("TRAVIK_SLCAN_ANSWER_MS")),
                 portSpec.problem.c_str());
    } else {
        QVERIFY(portSpec.kind != PortSpec::Kind::Invalid);
        QCOMPARE(portSpec.answerWaitMs, expected);
    }
}

QTEST_GUILESS_MAIN(TestPortMap)
#include "tst_port_map.moc"
