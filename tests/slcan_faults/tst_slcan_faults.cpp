#include "slcan_channel.h"
#include "slcan_device_emulator.h"
#include "slcan_test_support.h"

#include <QElapsedTimer>
#include <QtTest>

#include <sys/resource.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace travik;
using namespace travik::test;
using travik::slcan::SlcanChannel;
using travik::slcan::SlcanTiming;

namespace {

// No call may keep the console's window waiting longer than this, even when the adapter never
// answers. The slack covers a loaded test machine's scheduling, not the library's waiting.
constexpr qint64 kCallBoundMs = 250;
constexpr qint64 kSchedulingSlackMs = 250;

// The library's own reply deadline, with time to open the port on a loaded machine.
SlcanTiming defaultReplies()
{
    SlcanTiming timing;
    timing.open = patientTiming().open;
    return timing;
}

qint64 processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (qint64(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

template <typename Call> qint64 elapsedMs(Call call)
{
    QElapsedTimer timer;
    timer.start();
    call();
    return timer.elapsed();
}

} // namespace

class TestSlcanFaults : public QObject {
    Q_OBJECT

private slots:
    void garbageAndOverlongLinesMidStream();
    void unsolicitedStatusIsLatched();
    void bellToEveryCommandAtInit();
    void bellToEveryCommandWhileRunning();
    void adapterThatStopsAnsweringKeepsCallsShort();
    void silentAdapterFailsInit();
    void unpluggedAdapterDuringCyclicReading();
    void framesRightBehindTheStartAnswer_data();
    void framesRightBehindTheStartAnswer();
    void adapterAtAnotherLineSpeedFailsInit();
    void portSlowToCloseNeverHoldsTheCaller();
    void adapterThatStopsTakingBytes();
    void lateAnswersOnASlowLinkKeepTheirCommands();
};

void TestSlcanFaults::garbageAndOverlongLinesMidStream()
{
    SlcanDeviceEmulator device(SlcanPersonality::lawicelCanusb());
    SlcanChannel channel(device.portPath(), 115200, nullptr, Channel::kDefaultQueueCapacity, patientTiming());
    QVERIFY2(channel.open(500, true), channel.errorString().c_str());
    QVERIFY(channel.start());
    QCOMPARE(channel.status(), uint8_t(Channel::kRunning));
    device.inject(0, "t1230\r\x01\xff\xfegarbage\re1a\rt12\rt123" + std::string(300, '8') + "\rT000004561AA\r");
    const std::vector<TCanFrame> got = readFrames(channel, 2);
    QCOMPARE(got.size(), std::size_t(2));
    QCOMPARE(got[0].CobId, 0x123u);
    QCOMPARE(got[0].NByte, uint8_t(0));
    QCOMPARE(got[1].CobId, 0x456u);
    QCOMPARE(got[1].NByte, uint8_t(1));
    QCOMPARE(got[1].Data[0], uint8_t(0xAA));
    QVERIFY(waitUntil([&] { return channel.lineCounters().overlong == 1; }));
    QCOMPARE(channel.lineCounters().malformed, uint64_t(2));
    QCOMPARE(channel.lineCounters().skipped, uint64_t(1));
    // The dropped lines may have been frames: the loss shows as an overrun, once.
    QCOMPARE(channel.status(), uint8_t(Channel::kRunning | Channel::kOverrun));
    QCOMPARE(channel.status(), uint8_t(Channel::kRunning));
    // The stream goes on: replies still match their commands.
    QVERIFY(channel.sendRecord(record(0x321, {1})));
    QVERIFY(channel.setBitRate(250, true));
    QCOMPARE(device.bitRateKbit(), 250);
    QVERIFY(waitUntil([&] { return hasCommand(device, "t321101"); }));
    QCOMPARE(channel.status() & Channel::kTransmitPending, 0);
}

void TestSlcanFaults::unsolicitedStatusIsLatched()
{
    // USBtin sends Fxx on its own when its error flags change.
    SlcanDeviceEmulator device(SlcanPersonality::usbtin());
    SlcanChannel channel(device.portPath(), 115200, nullptr, Channel::kDefaultQueueCapacity, patientTiming());
    QVERIFY2(channel.open(500, true), channel.errorString().c_str());
    QVERIFY(channel.start());
    device.inject(0, "F80\r");
    QVERIFY(waitUntil([&] { return (channel.status() & Channel::kBusOff) != 0; }));
}

void TestSlcanFaults::bellToEveryCommandAtInit()
{
    SlcanDeviceEmulator device(SlcanPersonality::lawicelCanusb());
    device.setBellToEverything(true);
    SlcanChannel channel(device.portPath(), 115200, nullptr);
    QVERIFY(!channel.open(500, true));
    QVERIFY(!channel.isOpen());
    QVERIFY2(QByteArray::fromStdString(channel.errorString()).contains("refused the bit rate 500"),
             channel.errorString().c_str());
    QCOMPARE(channel.status(), Channel::kNoStatus);
}

void TestSlcanFaults::bellToEveryCommandWhileRunning()
{
    SlcanDeviceEmulator device(SlcanPersonality::lawicelCanusb());
    SlcanChannel channel(device.portPath(), 115200, nullptr, Channel::kDefaultQueueCapacity, patientTiming());
    QVERIFY2(channel.open(500, true), channel.errorString().c_str());
    QVERIFY(channel.start());
    device.setBellToEverything(true);
    // A refused frame: the adapter's transmit buffer is full or it cannot send.
    QVERIFY(channel.sendRecord(record(0x100, {1, 2})));
    QVERIFY(waitUntil([&] { return (channel.status() & Channel::kTransmitPending) != 0; }));
    // A BELL to C only means "already closed"; a BELL to O means the channel did not open.
    QVERIFY(channel.stop());
    QVERIFY(!channel.start());
    QVERIFY2(QByteArray::fromStdString(channel.errorString()).contains("refused to open"),
             channel.errorString().c_str());
    QCOMPARE(channel.status() & Channel::kRunning, 0);
    // The adapter refused the C too, so its channel is still open: Reset brings it back.
    device.setBellToEverything(false);
    QVERIFY(channel.reset());
    QVERIFY(channel.start());
    QVERIFY(channel.isOpen());
}

void TestSlcanFaults::adapterThatStopsAnsweringKeepsCallsShort()
{
    SlcanDeviceEmulator device(SlcanPersonality::lawicelCanusb());
    SlcanChannel channel(device.portPath(), 115200, nullptr, Channel::kDefaultQueueCapacity,
                         defaultReplies());
    QVERIFY2(channel.open(500, true), channel.errorString().c_str());
    QVERIFY(channel.start());
    device.setSilent(true);
    TCanFrame buffer[TRAVIK_FRAME_BUF_LEN];
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"send", [&] { channel.sendRecord(record(0x10, {1})); }},
        {"status", [&] { channel.status(); }},
        {"read", [&] { channel.read(buffer, TRAVIK_FRAME_BUF_LEN); }},
        {"bus load", [&] { channel.busLoad(); }},
        {"stop", [&] { channel.stop(); }},
        {"start", [&] { channel.start(); }},
        {"set bit rate", [&] { channel.setBitRate(125, true); }},
        {"reset", [&] { channel.reset(); }},
        {"close", [&] { channel.close(); }},
    };
    for (const auto& [name, call] : calls) {
        const qint64 ms = elapsedMs(call);
        QVERIFY2(ms < kCallBoundMs + kSchedulingSlackMs,
                 qPrintable(QStringLiteral("%1 took %2 ms").arg(QLatin1String(name)).arg(ms)));
    }
}

void TestSlcanFaults::silentAdapterFailsInit()
{
    SlcanDeviceEmulator device(SlcanPersonality::lawicelCanusb());
    device.setSilent(true);
    SlcanChannel channel(device.portPath(), 115200, nullptr);
    bool opened = true;
    const qint64 ms = elapsedMs([&] { opened = channel.open(500, true); });
    QVERIFY(!opened);
    QVERIFY2(ms < kCallBoundMs + kSchedulingSlackMs, qPrintable(QString::number(ms)));
    QVERIFY2(QByteArray::fromStdString(channel.errorString()).contains(device.portPath().c_str()),
             channel.errorString().c_str());
    QCOMPARE(channel.status(), Channel::kNoStatus);
}

void TestSlcanFaults::unpluggedAdapterDuringCyclicReading()
{
    SlcanDeviceEmulator device(SlcanPersonality::lawicelCanusb());
    SlcanChannel channel(device.portPath(), 115200, nullptr, Channel::kDefaultQueueCapacity, patientTiming());
    QVERIFY2(channel.open(500, true), channel.errorString().c_str());
    QVERIFY(channel.start());
    device.busSends("t1001AA");
    QCOMPARE(readFrames(channel, 1).size(), std::size_t(1));

    device.unplug(0);
    TCanFrame buffer[TRAVIK_FRAME_BUF_LEN];
    QVERIFY(waitUntil([&] {
        channel.read(buffer, TRAVIK_FRAME_BUF_LEN);
        return channel.status() == Channel::kNoStatus;
    }));
    QVERIFY2(QByteArray::fromStdString(channel.errorString()).contains(device.portPath().c_str()),
             channel.errorString().c_str());

    // Cyclic reading goes on for a second; the library must not spin on the dead port meanwhile.
    const qint64 cpuBefore = processCpuMs();
    QElapsedTimer window;
    window.start();
    while (window.elapsed() < 1000) {
        QCOMPARE(channel.read(buffer, TRAVIK_FRAME_BUF_LEN), 0);
        QThread::msleep(10);
    }
    const qint64 cpu = processCpuMs() - cpuBefore;
    QVERIFY2(cpu < 200, qPrintable(QStringLiteral("%1 ms CPU in one second after the hang-up").arg(cpu)));
    QCOMPARE(channel.status(), Channel::kNoStatus);
    QCOMPARE(channel.busLoad(), Channel::kNoBusLoad);
    QVERIFY(!channel.sendRecord(record(0x10, {})));
    QVERIFY(!channel.start());

    // The next open reports that the adapter is still gone.
    QVERIFY(!channel.open(500, true));
    QVERIFY(!channel.errorString().empty());
    QCOMPARE(channel.status(), Channel::kNoStatus);
}

void TestSlcanFaults::framesRightBehindTheStartAnswer_data()
{
    QTest::addColumn<bool>("refused");
    QTest::newRow("start accepted: both frames kept") << false;
    QTest::newRow("start refused: nothing kept") << true;
}

void TestSlcanFaults::framesRightBehindTheStartAnswer()
{
    QFETCH(bool, refused);
    // The frames and the answer come in one read; repeated, as the loss depended on thread timing.
    for (int run = 0; run < 20; ++run) {
        SlcanDeviceEmulator device(SlcanPersonality::lawicelCanusb());
        device.setAfterOpen("t1001AA\rt1011BB\r");
        SlcanChannel channel(device.portPath(), 115200, nullptr, Channel::kDefaultQueueCapacity, patientTiming());
        QVERIFY2(channel.open(500, true), channel.errorString().c_str());
        device.setBellToEverything(refused);
        QCOMPARE(channel.start(), !refused);
        if (refused) {
            QVERIFY(waitUntil([&] { return hasCommand(device, "O"); }));
            QThread::msleep(20);
            TCanFrame buffer[TRAVIK_FRAME_BUF_LEN];
            QCOMPARE(channel.read(buffer, TRAVIK_FRAME_BUF_LEN), 0);
            continue;
        }
        const std::vector<TCanFrame> frames = readFrames(channel, 2);
        QCOMPARE(frames.size(), std::size_t(2));
        QCOMPARE(frames[0].CobId, 0x100u);
        QCOMPARE(frames[1].CobId, 0x101u);
        QCOMPARE(channel.status(), Channel::kRunning);
    }
}

void TestSlcanFaults::adapterAtAnotherLineSpeedFailsInit()
{
    // A CAN232 talks at 57600 Bd from the factory; opened at 115200 its answers arrive garbled.
    SlcanDeviceEmulator device(SlcanPersonality::can232());
    device.setLineNoise(true);
    SlcanTiming timing;
    timing.open = std::chrono::milliseconds(1000);
    SlcanChannel channel(device.portPath(), 115200, nullptr, Channel::kDefaultQueueCapacity, timing);
    QVERIFY(!channel.open(500, true));
    QVERIFY2(QByteArray::fromStdString(channel.errorString()).contains("line speed"), channel.errorString().c_str());
    QCOMPARE(channel.status(), Channel::kNoStatus);
}

void TestSlcanFaults::portSlowToCloseNeverHoldsTheCaller()
{
    SlcanDeviceEmulator device(SlcanPersonality::lawicelCanusb());
    // Stands for a tty whose close waits for unsent output that a hung adapter never takes. The
    // hook may outlive this test (it finishes in the background), so it owns what it touches.
    auto closes = std::make_shared<std::atomic<int>>(0);
    slcan::SerialLink::Hooks hooks;
    hooks.closing = [closes] {
        ++*closes;
        std::this_thread::sleep_for(std::chrono::seconds(3));
    };
    auto channel = std::make_unique<SlcanChannel>(device.portPath(), 115200, nullptr,
                                                  Channel::kDefaultQueueCapacity, patientTiming(), hooks);
    QVERIFY2(channel->open(500, true), channel->errorString().c_str());
    QVERIFY(channel->start());
    qint64 ms = elapsedMs([&] { channel->close(); });
    QVERIFY2(ms < kCallBoundMs + kSchedulingSlackMs, qPrintable(QStringLiteral("close took %1 ms").arg(ms)));
    QVERIFY(waitUntil([&] { return closes->load() == 1; }));

    // The same port opens again while the old handle is still closing, and works.
    QVERIFY2(channel->open(500, true), channel->errorString().c_str());
    QVERIFY(channel->start());
    device.busSends("t1001AA");
    QCOMPARE(readFrames(*channel, 1).size(), std::size_t(1));

    // Destroying the channel mid-close neither waits nor takes the process down.
    ms = elapsedMs([&] { channel.reset(); });
    QVERIFY2(ms < kCallBoundMs + kSchedulingSlackMs, qPrintable(QStringLiteral("destroy took %1 ms").arg(ms)));
    QVERIFY(waitUntil([&] { return closes->load() == 2; }));
}

// A hung adapter stops reading its line: frames sent meanwhile must not pile up in memory, and
// the status must say that they are refused.
void TestSlcanFaults::adapterThatStopsTakingBytes()
{
    SlcanDeviceEmulator device(SlcanPersonality::lawicelCanusb());
    SlcanChannel channel(device.portPath(), 115200, nullptr, Channel::kDefaultQueueCapacity, patientTiming());
    QVERIFY2(channel.open(500, true), channel.errorString().c_str());
    QVERIFY(channel.start());
    device.setReading(false);

    // The line's own buffers take some tens of kilobytes first; an unbounded queue would take all
    // 4 MB of these frames.
    const TCanFrame frame = record(0x7FF, {1, 2, 3, 4, 5, 6, 7, 8});
    const std::size_t lineBytes = sizeof "t7FF80102030405060708";
    const auto fill = [&] {
        int accepted = 0;
        for (int i = 0; i < 100000; ++i)
            accepted += channel.sendRecord(frame) ? 1 : 0;
        return accepted;
    };
    int accepted = fill();
    QVERIFY2(accepted < 100000, "every frame was taken by an adapter that reads nothing");
    QVERIFY2(!channel.errorString().empty(), "a refused frame gives no reason");
    // Once the line's buffers have settled, the queue fills again and stays full.
    QThread::msleep(100);
    accepted += fill();
    QVERIFY2(std::size_t(accepted) * lineBytes < 512 * 1024, qPrintable(QString::number(accepted)));
    // Lit while the queue stays full, not only at the first read after the refusal.
    QCOMPARE(channel.status(), uint8_t(Channel::kRunning | Channel::kTransmitPending));
    QCOMPARE(channel.status(), uint8_t(Channel::kRunning | Channel::kTransmitPending));

    device.setReading(true);
    QVERIFY(waitUntil([&] { return channel.status() == Channel::kRunning; }, 20000));
    QVERIFY(channel.sendRecord(record(0x123, {0x42})));
    QVERIFY(waitUntil([&] { return hasCommand(device, "t123142"); }, 20000));
}

// Over a slow link (TRAVIK_SLCAN_ANSWER_MS raised for it) answers come late but in order. A frame's
// answer that is late, but within the time the library waits for answers, must not be taken for
// the answer to a command written after it: every later answer would shift by one.
void TestSlcanFaults::lateAnswersOnASlowLinkKeepTheirCommands()
{
    constexpr auto kDelay = std::chrono::milliseconds(3000);
    SlcanDeviceEmulator device(SlcanPersonality::lawicelCanusb());
    SlcanTiming timing;
    timing.open = timing.replies = std::chrono::milliseconds(3 * kDelay);
    SlcanChannel channel(device.portPath(), 115200, nullptr, Channel::kDefaultQueueCapacity, timing);
    QVERIFY2(channel.open(500, true), channel.errorString().c_str());
    QVERIFY(channel.start());
    QCOMPARE(channel.status(), uint8_t(Channel::kRunning));

    // Two frames the adapter refuses, answered late.
    device.setAnswerDelay(kDelay);
    device.setBellToEverything(true);
    QVERIFY(channel.sendRecord(record(0x100, {1})));
    QVERIFY(channel.sendRecord(record(0x101, {2})));
    QVERIFY(waitUntil([&] { return hasCommand(device, "t101102"); }));
    device.setBellToEverything(false);
    // Commands go out while the frames' answers are still on their way.
    QThread::msleep(1500);
    QVERIFY2(channel.setBitRate(250, true), channel.errorString().c_str());
    QCOMPARE(device.bitRateKbit(), 250);
    QVERIFY(waitUntil([&] { return (channel.status() & Channel::kTransmitPending) != 0; }, 20000));
}

QTEST_GUILESS_MAIN(TestSlcanFaults)
#include "tst_slcan_faults.moc"
