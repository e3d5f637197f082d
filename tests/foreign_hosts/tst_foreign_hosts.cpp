#include "emulator_waits.h"

#include <QProcess>
#include <QThread>
#include <QtTest>

using namespace travik::test;

// libtravik in programs that are not the console and have no Qt, no application object and no
// event loop: the library must do everything with threads of its own.
class TestForeignHosts : public QObject {
    Q_OBJECT

private slots:
    void drivesAnSlcanAdapter_data();
    void drivesAnSlcanAdapter();
};

void TestForeignHosts::drivesAnSlcanAdapter_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    const QString library = QStringLiteral(TRAVIK_LIBRARY_FILE);
    QTest::newRow("C program") << QStringLiteral(TRAVIK_C_HOST) << QStringList{library};
    QTest::newRow("Python through ctypes")
        << QStringLiteral("/usr/bin/python3") << QStringList{QStringLiteral(TRAVIK_CTYPES_HOST), library};
}

void TestForeignHosts::drivesAnSlcanAdapter()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    SlcanDeviceEmulator device(SlcanPersonality::lawicelCanusb());
    QVERIFY2(!device.portPath().empty(), device.error().c_str());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TRAVIK_COM1"), QStringLiteral("slcan:") + QString::fromStdString(device.portPath()));
    environment.insert(QStringLiteral("TRAVIK_SLCAN_ANSWER_MS"), QStringLiteral("5000"));
#ifdef TRAVIK_SANITIZER_RUNTIME
    if (program.endsWith(QLatin1String("python3"))) {
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(TRAVIK_SANITIZER_RUNTIME));
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    }
#endif
    QProcess host;
    host.setProcessEnvironment(environment);
    host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    host.start(program, arguments);
    QVERIFY2(host.waitForStarted(), qPrintable(host.errorString()));

    QByteArray output;
    QVERIFY2(waitUntil([&] {
                 host.waitForReadyRead(10);
                 output += host.readAllStandardOutput();
                 return output.contains("started\n") || host.state() == QProcess::NotRunning;
             }, 20000),
             output.constData());
    QVERIFY2(output.contains("started\n"), output.constData());
    QVERIFY(waitUntil([&] { return hasCommand(device, "t1232AABB"); }));
    QCOMPARE(device.busSends("t1001AA"), 1);
    QThread::msleep(20);
    QCOMPARE(device.busSends("t7FF2CCDD"), 1);

    QVERIFY2(host.waitForFinished(20000), "the program did not finish");
    output += host.readAllStandardOutput();
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.exitCode(), 0);

    const QList<QByteArray> lines = output.trimmed().split('\n');
    QCOMPARE(lines.size(), 9);
    QCOMPARE(lines[0], QByteArray("init 1"));
    QCOMPARE(lines[1], QByteArray("started"));
    const QList<QByteArray> first = lines[2].split(' ');
    const QList<QByteArray> second = lines[3].split(' ');
    QCOMPARE(first.mid(0, 4), (QList<QByteArray>{"frame", "100", "1", "AA"}));
    QCOMPARE(second.mid(0, 4), (QList<QByteArray>{"frame", "7FF", "2", "CCDD"}));
    // Time stamps in 100 us units from the open: in arrival order, and within the run.
    const quint32 t1 = first.value(4).toUInt();
    const quint32 t2 = second.value(4).toUInt();
    QVERIFY2(t1 > 0 && t1 <= t2 && t2 < 600000, lines[2] + " / " + lines[3]);
    QCOMPARE(lines[4], QByteArray("status 1"));
    const int load = lines[5].mid(5).toInt();
    QVERIFY2(lines[5].startsWith("load ") && load >= 0 && load <= 100, lines[5].constData());
    QCOMPARE(lines[6], QByteArray("version 100"));
    QCOMPARE(lines[7], QByteArray("deinit 1"));
    QCOMPARE(lines[8], QByteArray("status 255"));
    QVERIFY(waitUntil([&] { return device.commands().back() == "C"; }));
}

QTEST_GUILESS_MAIN(TestForeignHosts)
#include "tst_foreign_hosts.moc"
