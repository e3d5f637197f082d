#include "emulator_waits.h"
#include "loaded_library.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QtTest>

using namespace travik::test;

// libtravik's 13 C functions on an SLCAN adapter named by TRAVIK_COM<n>.
class TestSlcanLibrary : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void exportedFunctionsDriveTheAdapter();
    void portValueForms_data();
    void portValueForms();
    void silentAdapterFailsInit();
    void programEndsWithoutDeInit();

private:
    std::unique_ptr<travik::LoadedLibrary> m_library;
};

void TestSlcanLibrary::initTestCase()
{
    m_library = travik::LoadedLibrary::loadFile(TRAVIK_LIBRARY_FILE);
    QVERIFY2(m_library->isComplete(), m_library->problem().c_str());
}

// Behaviour, not time bounds, is tested here: the library waits as long for the emulated adapter
// as the other SLCAN tests do, so a loaded machine cannot fail a test.
void TestSlcanLibrary::init()
{
    qputenv("TRAVIK_SLCAN_ANSWER_MS", "5000");
}

void TestSlcanLibrary::cleanup()
{
    m_library->DeInitAnalyzer();
    qunsetenv("TRAVIK_COM3");
    qunsetenv("TRAVIK_SLCAN_ANSWER_MS");
}

void TestSlcanLibrary::exportedFunctionsDriveTheAdapter()
{
    SlcanDeviceEmulator device(SlcanPersonality::lawicelCanusb());
    qputenv("TRAVIK_COM3", QByteArray("slcan:") + device.portPath().c_str());
    QCOMPARE(m_library->InitAnalyzer(2, 500, true), 1);
    QCOMPARE(int(m_library->GetStatus()), 0);
    m_library->CanStart();
    QCOMPARE(int(m_library->GetStatus()), 1);

    TCanFrame frame{};
    frame.CobId = 0x7FF;
    frame.NByte = 2;
    frame.Data[0] = 0xAA;
    frame.Data[1] = 0x55;
    m_library->SetCanFrame(frame);
    QVERIFY(waitUntil([&] { return hasCommand(device, "t7FF2AA55"); }));

    QCOMPARE(device.busSends("t1233010203"), 1);
    static TCanFrame buffer[TRAVIK_FRAME_BUF_LEN];
    int n = 0;
    QVERIFY(waitUntil([&] { return (n = m_library->GetCanFrames(buffer)) != 0; }));
    QCOMPARE(n, 1);
    QCOMPARE(buffer[0].CobId, 0x123u);
    QCOMPARE(buffer[0].NByte, uint8_t(3));
    QCOMPARE(buffer[0].Data[2], uint8_t(3));

    m_library->SetBaudRate(250, true);
    QCOMPARE(device.bitRateKbit(), 250);
    QCOMPARE(int(m_library->GetStatus()), 1);
    m_library->Reset();
    QCOMPARE(int(m_library->GetStatus()), 0);
    QVERIFY(!device.isChannelOpen());
    QVERIFY(m_library->DeInitAnalyzer());
    QCOMPARE(int(m_library->GetStatus()), 255);
    QVERIFY(waitUntil([&] { return device.commands().back() == "C"; }));
}

void TestSlcanLibrary::portValueForms_data()
{
    QTest::addColumn<QByteArray>("prefix");
    QTest::addColumn<QByteArray>("suffix");
    QTest::newRow("slcan: and a serial baud rate") << QByteArray("slcan:") << QByteArray("@57600");
    QTest::newRow("bare device path") << QByteArray() << QByteArray();
}

void TestSlcanLibrary::portValueForms()
{
    QFETCH(QByteArray, prefix);
    QFETCH(QByteArray, suffix);
    SlcanDeviceEmulator device(SlcanPersonality::usbtin());
    qputenv("TRAVIK_COM3", prefix + device.portPath().c_str() + suffix);
    QCOMPARE(m_library->InitAnalyzer(2, 125, false), 1);
    QCOMPARE(device.bitRateKbit(), 125);
}

void TestSlcanLibrary::silentAdapterFailsInit()
{
    SlcanDeviceEmulator device(SlcanPersonality::lawicelCanusb());
    device.setSilent(true);
    qunsetenv("TRAVIK_SLCAN_ANSWER_MS");
    qputenv("TRAVIK_COM3", QByteArray("slcan:") + device.portPath().c_str());
    QCOMPARE(m_library->InitAnalyzer(2, 500, true), 0);
    QCOMPARE(int(m_library->GetStatus()), 255);
}

void TestSlcanLibrary::programEndsWithoutDeInit()
{
    SlcanDeviceEmulator device(SlcanPersonality::lawicelCanusb());
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TRAVIK_COM1"),
                       QStringLiteral("slcan:") + QString::fromStdString(device.portPath()));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(TRAVIK_EXIT_HELPER), QStringList());
    QVERIFY2(program.waitForFinished(20000), "the program did not end with the connection open");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(program.readAllStandardOutput().trimmed(), QByteArray("init 1 status 1"));
    QVERIFY(waitUntil([&] { return hasCommand(device, "t123142"); }));
}

QTEST_GUILESS_MAIN(TestSlcanLibrary)
#include "tst_slcan_library.moc"
