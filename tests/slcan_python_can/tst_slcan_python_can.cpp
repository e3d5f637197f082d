#include "slcan_channel.h"
#include "slcan_device_emulator.h"
#include "slcan_test_support.h"

#include <QProcess>
#include <QtTest>

#include <memory>

using namespace travik;
using namespace travik::test;
using travik::slcan::SlcanChannel;

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");

} // namespace

// python-can (Debian's python3-can) as an independent SLCAN implementation: it and the library
// sit on the two ports of one emulated bus.
class TestSlcanPythonCan : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void framesSentHereArriveAtPythonCan_data() { addFrameRows(); }
    void framesSentHereArriveAtPythonCan();
    void framesPythonCanSendsArriveHere_data() { addFrameRows(); }
    void framesPythonCanSendsArriveHere();

private:
    static void addFrameRows();
    QByteArray ask(const QByteArray& command, int timeoutMs = 10000);
    bool openChannel(bool standard);

    std::unique_ptr<SlcanDeviceEmulator> m_bus;
    std::unique_ptr<SlcanChannel> m_channel;
    QProcess m_peer;
};

void TestSlcanPythonCan::initTestCase()
{
    QProcess probe;
    probe.start(kPython, {QStringLiteral("-c"), QStringLiteral("import can")});
    if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        QSKIP(
            "python-can is not installed for /usr/bin/python3 (apt-get install python3-can python3-serial)");

    m_bus = std::make_unique<SlcanDeviceEmulator>(SlcanPersonality::lawicelCanusb(), 2);
    QVERIFY2(m_bus->error().empty(), m_bus->error().c_str());
    // python-can flushes its input when it opens the port, so it goes first.
    m_peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_peer.start(kPython,
                 {QStringLiteral(TRAVIK_PYTHON_CAN_PEER), QString::fromStdString(m_bus->portPath(1))});
    QCOMPARE(ask(QByteArray(), 30000), QByteArray("ready"));
    QVERIFY(waitUntil([&] { return m_bus->isChannelOpen(1); }));
    QCOMPARE(m_bus->bitRateKbit(1), 500);
    m_channel = std::make_unique<SlcanChannel>(m_bus->portPath(0), 115200, nullptr,
                                               Channel::kDefaultQueueCapacity, patientTiming());
}

void TestSlcanPythonCan::cleanupTestCase()
{
    if (m_peer.state() != QProcess::NotRunning) {
        m_peer.write("quit\n");
        if (!m_peer.waitForFinished(5000))
            m_peer.kill();
        m_peer.waitForFinished(5000);
    }
    m_channel.reset();
}

void TestSlcanPythonCan::addFrameRows()
{
    QTest::addColumn<bool>("extended");
    QTest::addColumn<uint>("id");
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("std id 0, no data") << false << 0x000u << QByteArray();
    QTest::newRow("std highest id, 8 bytes") << false << 0x7FFu << QByteArray::fromHex("0102030405060708");
    QTest::newRow("std 2 bytes") << false << 0x123u << QByteArray::fromHex("AABB");
    QTest::newRow("ext id 0, no data") << true << 0x0u << QByteArray();
    QTest::newRow("ext highest id, 8 bytes")
        << true << 0x1FFFFFFFu << QByteArray::fromHex("FF00FF00FF00FF00");
    QTest::newRow("ext 3 bytes") << true << 0x12345678u << QByteArray::fromHex("010203");
}

QByteArray TestSlcanPythonCan::ask(const QByteArray& command, int timeoutMs)
{
    if (!command.isEmpty())
        m_peer.write(command + '\n');
    QDeadlineTimer deadline(timeoutMs);
    while (!m_peer.canReadLine()) {
        if (deadline.hasExpired() || m_peer.state() == QProcess::NotRunning)
            return QByteArray("no answer to ") + command;
        m_peer.waitForReadyRead(100);
    }
    return m_peer.readLine().trimmed();
}

bool TestSlcanPythonCan::openChannel(bool standard)
{
    return m_channel->open(500, standard) && m_channel->start() &&
           waitUntil([&] { return m_bus->isChannelOpen(0); });
}

void TestSlcanPythonCan::framesSentHereArriveAtPythonCan()
{
    QFETCH(bool, extended);
    QFETCH(uint, id);
    QFETCH(QByteArray, data);
    QVERIFY2(openChannel(!extended), m_channel->errorString().c_str());
    TCanFrame frame{};
    frame.CobId = id;
    frame.NByte = uint8_t(data.size());
    std::copy(data.begin(), data.end(), frame.Data);
    QVERIFY(m_channel->sendRecord(frame));
    const QByteArray expected = QByteArray("rx ") + (extended ? "1 " : "0 ") +
                                QByteArray::number(id, 16).toUpper() + ' ' + QByteArray::number(data.size()) +
                                ' ' + (data.isEmpty() ? QByteArray("-") : data.toHex().toUpper());
    QCOMPARE(ask("recv 5"), expected);
}

void TestSlcanPythonCan::framesPythonCanSendsArriveHere()
{
    QFETCH(bool, extended);
    QFETCH(uint, id);
    QFETCH(QByteArray, data);
    QVERIFY2(openChannel(true), m_channel->errorString().c_str());
    const QByteArray command = QByteArray("send ") + (extended ? "1 " : "0 ") + QByteArray::number(id, 16) +
                               ' ' + (data.isEmpty() ? QByteArray("-") : data.toHex());
    QCOMPARE(ask(command), QByteArray("sent"));
    const std::vector<TCanFrame> got = readFrames(*m_channel, 1);
    QCOMPARE(got.size(), std::size_t(1));
    QCOMPARE(got[0].CobId, id);
    QCOMPARE(int(got[0].NByte), data.size());
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(got[0].Data), data.size()), data);
}

QTEST_GUILESS_MAIN(TestSlcanPythonCan)
#include "tst_slcan_python_can.moc"
