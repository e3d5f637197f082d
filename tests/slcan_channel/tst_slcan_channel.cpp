#include "slcan_channel.h"
#include "slcan_device_emulator.h"
#include "slcan_test_support.h"

#include <QtTest>

using namespace travik;
using namespace travik::test;
using travik::slcan::SlcanChannel;

Q_DECLARE_METATYPE(travik::test::SlcanPersonality)

namespace {

void addPersonalityRows()
{
    QTest::addColumn<SlcanPersonality>("personality");
    for (const SlcanPersonality& p : SlcanPersonality::all())
        QTest::newRow(p.name.c_str()) << p;
}

bool acknowledgingAdapter(const SlcanPersonality& p)
{
    return p.repliesOk;
}

// One emulated adapter and a channel on it.
struct Rig {
    explicit Rig(const SlcanPersonality& personality) : device(personality) {}

    SlcanDeviceEmulator device;
    SlcanChannel channel{device.portPath(), 115200, nullptr, Channel::kDefaultQueueCapacity, patientTiming()};

    // What the host wrote, less the status reads it makes on its own while the channel runs.
    std::vector<std::string> commandsBesidesStatusReads() const
    {
        std::vector<std::string> seen = device.commands();
        seen.erase(std::remove(seen.begin(), seen.end(), std::string("F")), seen.end());
        return seen;
    }

    bool noBareCr() const
    {
        const std::vector<std::string> seen = device.commands();
        return std::find(seen.begin(), seen.end(), std::string()) == seen.end();
    }
};

} // namespace

class TestSlcanChannel : public QObject {
    Q_OBJECT

private slots:
    void initBringsAdapterToKnownState_data() { addPersonalityRows(); }
    void initBringsAdapterToKnownState();
    void sendWritesOneLinePerFrame_data() { addPersonalityRows(); }
    void sendWritesOneLinePerFrame();
    void receivesFramesOfBothTypes_data() { addPersonalityRows(); }
    void receivesFramesOfBothTypes();
    void statusShowsAdapterFlags_data();
    void statusShowsAdapterFlags();
    void latchedFlagShowsOnce();
    void flagMapping_data();
    void flagMapping();
    void bitRateAndResetReapplyTheRate_data() { addPersonalityRows(); }
    void bitRateAndResetReapplyTheRate();
    void closeClosesTheAdapterChannel_data() { addPersonalityRows(); }
    void closeClosesTheAdapterChannel();
    void missingPortFailsWithReason();
};

void TestSlcanChannel::initBringsAdapterToKnownState()
{
    QFETCH(SlcanPersonality, personality);
    Rig rig(personality);
    QVERIFY2(rig.channel.open(800, true), rig.channel.errorString().c_str());
    QCOMPARE(rig.device.commands(), std::vector<std::string>({"C", "S7", "V"}));
    QCOMPARE(rig.channel.acknowledges(), acknowledgingAdapter(personality));
    // S7 is 800 kbit/s in the Lawicel table; the upstream CANable firmware takes it as 750.
    QCOMPARE(rig.device.bitRateKbit(), personality.s7Kbit);
    QVERIFY(!rig.device.isChannelOpen());
    QCOMPARE(rig.channel.status(), uint8_t(0));
    QVERIFY(rig.channel.start());
    QVERIFY(waitUntil([&] { return rig.device.isChannelOpen(); }));
    QCOMPARE(rig.channel.status() & Channel::kRunning, Channel::kRunning);
    QVERIFY(rig.noBareCr());
}

void TestSlcanChannel::sendWritesOneLinePerFrame()
{
    QFETCH(SlcanPersonality, personality);
    for (const bool standard : {true, false}) {
        Rig rig(personality);
        QVERIFY2(rig.channel.open(500, standard), rig.channel.errorString().c_str());
        QVERIFY(rig.channel.start());
        QVERIFY(waitUntil([&] { return rig.device.isChannelOpen(); }));
        const std::string expected[] = {standard ? "t1232AABB" : "T000001232AABB",
                                        standard ? "t7FF80102030405060708" : "T1FFFFFFF80102030405060708",
                                        standard ? "t0000" : "T000000000"};
        QVERIFY(rig.channel.sendRecord(record(0x123, {0xAA, 0xBB})));
        QVERIFY(rig.channel.sendRecord(record(standard ? 0x7FF : 0x1FFFFFFF, {1, 2, 3, 4, 5, 6, 7, 8})));
        QVERIFY(rig.channel.sendRecord(record(0, {})));
        QVERIFY(waitUntil([&] { return hasCommand(rig.device, expected[2]); }));
        const std::vector<std::string> seen = rig.commandsBesidesStatusReads();
        const std::vector<std::string> sent(seen.end() - 3, seen.end());
        QCOMPARE(sent, std::vector<std::string>(std::begin(expected), std::end(expected)));
        // Every acknowledgement (z, Z or CR) was taken as a transmit accepted.
        QCOMPARE(rig.channel.status() & Channel::kTransmitPending, 0);
        QVERIFY(rig.noBareCr());
    }
}

void TestSlcanChannel::receivesFramesOfBothTypes()
{
    QFETCH(SlcanPersonality, personality);
    Rig rig(personality);
    QVERIFY2(rig.channel.open(500, true), rig.channel.errorString().c_str());
    QVERIFY(rig.channel.start());
    QVERIFY(waitUntil([&] { return rig.device.isChannelOpen(); }));
    QCOMPARE(rig.device.busSends("t1232AABB"), 1);
    QCOMPARE(rig.device.busSends("T1FFFFFFF81122334455667788"), 1);
    QCOMPARE(rig.device.busSends("t7ff0"), 1);
    const std::vector<TCanFrame> got = readFrames(rig.channel, 3);
    QCOMPARE(got.size(), std::size_t(3));
    QCOMPARE(got[0].CobId, 0x123u);
    QCOMPARE(got[0].NByte, uint8_t(2));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(got[0].Data), 8),
             QByteArray::fromHex("AABB000000000000"));
    QCOMPARE(got[1].CobId, 0x1FFFFFFFu);
    QCOMPARE(got[1].NByte, uint8_t(8));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(got[1].Data), 8),
             QByteArray::fromHex("1122334455667788"));
    QCOMPARE(got[2].CobId, 0x7FFu);
    QCOMPARE(got[2].NByte, uint8_t(0));
    QVERIFY(got[0].Time <= got[1].Time && got[1].Time <= got[2].Time);
    QCOMPARE(rig.channel.lineCounters().malformed, uint64_t(0));
}

void TestSlcanChannel::statusShowsAdapterFlags_data()
{
    QTest::addColumn<SlcanPersonality>("personality");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("lamps");
    QTest::newRow("CANUSB error warning")
        << SlcanPersonality::lawicelCanusb() << 0x04 << int(Channel::kWarning);
    QTest::newRow("CANUSB data overrun")
        << SlcanPersonality::lawicelCanusb() << 0x08 << int(Channel::kOverrun);
    QTest::newRow("CAN232 transmit FIFO full")
        << SlcanPersonality::can232() << 0x02 << int(Channel::kTransmitPending);
    QTest::newRow("USBtin bus-off") << SlcanPersonality::usbtin() << 0x80 << int(Channel::kBusOff);
    QTest::newRow("USBtin error passive") << SlcanPersonality::usbtin() << 0x20 << int(Channel::kWarning);
    QTest::newRow("slcanpty all clear") << SlcanPersonality::slcanpty() << 0x00 << 0;
}

void TestSlcanChannel::statusShowsAdapterFlags()
{
    QFETCH(SlcanPersonality, personality);
    QFETCH(int, flags);
    QFETCH(int, lamps);
    Rig rig(personality);
    QVERIFY2(rig.channel.open(500, true), rig.channel.errorString().c_str());
    QVERIFY(rig.channel.start());
    rig.device.setStatusFlags(uint8_t(flags));
    // The channel reads the flags while it runs; wait until it has asked at least once more.
    rig.device.clearCommands();
    QVERIFY(waitUntil([&] { return hasCommand(rig.device, "F"); }));
    uint8_t seen = 0;
    if (lamps == 0) {
        seen = rig.channel.status();
    } else {
        QVERIFY(waitUntil([&] {
            seen = rig.channel.status();
            return (seen & lamps) == lamps;
        }));
    }
    QCOMPARE(int(seen), int(Channel::kRunning) | lamps);
}

void TestSlcanChannel::latchedFlagShowsOnce()
{
    // The CANUSB clears its flags when read; the channel keeps them until the next status read.
    Rig rig(SlcanPersonality::lawicelCanusb());
    QVERIFY2(rig.channel.open(500, true), rig.channel.errorString().c_str());
    QVERIFY(rig.channel.start());
    rig.device.setStatusFlags(0x80);
    rig.device.clearCommands();
    QVERIFY(waitUntil([&] { return hasCommand(rig.device, "F"); }));
    // A second F goes out only once the first was answered: the flag has come and the adapter
    // has cleared it, yet the first read still shows it.
    QVERIFY(waitUntil([&] { return rig.device.commands().size() >= 2; }));
    QCOMPARE(rig.channel.status(), uint8_t(Channel::kRunning | Channel::kBusOff));
    QCOMPARE(rig.channel.status(), uint8_t(Channel::kRunning));
}

void TestSlcanChannel::flagMapping_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("lamps");
    QTest::newRow("none") << 0x00 << 0;
    QTest::newRow("receive FIFO full") << 0x01 << int(Channel::kOverrun);
    QTest::newRow("transmit FIFO full") << 0x02 << int(Channel::kTransmitPending);
    QTest::newRow("error warning") << 0x04 << int(Channel::kWarning);
    QTest::newRow("data overrun") << 0x08 << int(Channel::kOverrun);
    QTest::newRow("bit 4 unused") << 0x10 << 0;
    QTest::newRow("error passive") << 0x20 << int(Channel::kWarning);
    QTest::newRow("arbitration lost") << 0x40 << 0;
    QTest::newRow("bus error / bus-off") << 0x80 << int(Channel::kBusOff);
    QTest::newRow("all") << 0xFF
                         << int(Channel::kOverrun | Channel::kTransmitPending | Channel::kWarning |
                                Channel::kBusOff);
}

void TestSlcanChannel::flagMapping()
{
    QFETCH(int, flags);
    QFETCH(int, lamps);
    QCOMPARE(int(SlcanChannel::lampBitsFromFlags(uint8_t(flags))), lamps);
}

void TestSlcanChannel::bitRateAndResetReapplyTheRate()
{
    QFETCH(SlcanPersonality, personality);
    Rig rig(personality);
    QVERIFY2(rig.channel.open(500, true), rig.channel.errorString().c_str());
    QVERIFY(rig.channel.start());
    QVERIFY(waitUntil([&] { return rig.device.isChannelOpen(); }));
    rig.device.clearCommands();
    // A running channel is closed, set to the new rate and opened again.
    QVERIFY2(rig.channel.setBitRate(250, true), rig.channel.errorString().c_str());
    QVERIFY(waitUntil([&] { return rig.commandsBesidesStatusReads().size() >= 3; }));
    QCOMPARE(rig.commandsBesidesStatusReads(), std::vector<std::string>({"C", "S5", "O"}));
    QCOMPARE(rig.device.bitRateKbit(), 250);
    QVERIFY(rig.device.isChannelOpen());
    QCOMPARE(rig.channel.status() & Channel::kRunning, Channel::kRunning);

    rig.device.clearCommands();
    QVERIFY(rig.channel.reset());
    QVERIFY(waitUntil([&] { return rig.commandsBesidesStatusReads().size() >= 2; }));
    QCOMPARE(rig.commandsBesidesStatusReads(), std::vector<std::string>({"C", "S5"}));
    QVERIFY(!rig.device.isChannelOpen());
    QCOMPARE(rig.channel.status(), uint8_t(0));
    QVERIFY(rig.channel.start());
    QVERIFY(waitUntil([&] { return rig.device.isChannelOpen(); }));
    QVERIFY(rig.noBareCr());
}

void TestSlcanChannel::closeClosesTheAdapterChannel()
{
    QFETCH(SlcanPersonality, personality);
    Rig rig(personality);
    QVERIFY2(rig.channel.open(125, true), rig.channel.errorString().c_str());
    QVERIFY(rig.channel.start());
    QVERIFY(waitUntil([&] { return rig.device.isChannelOpen(); }));
    rig.channel.close();
    QVERIFY(waitUntil([&] { return !rig.device.isChannelOpen(); }));
    QCOMPARE(rig.device.commands().back(), std::string("C"));
    QCOMPARE(rig.channel.status(), Channel::kNoStatus);
}

void TestSlcanChannel::missingPortFailsWithReason()
{
    SlcanChannel channel("/dev/travik-no-such-port", 115200, nullptr);
    QVERIFY(!channel.open(500, true));
    QVERIFY(!channel.isOpen());
    QVERIFY2(QByteArray::fromStdString(channel.errorString()).contains("/dev/travik-no-such-port"),
             channel.errorString().c_str());
    QCOMPARE(channel.status(), Channel::kNoStatus);
}

QTEST_GUILESS_MAIN(TestSlcanChannel)
#include "tst_slcan_channel.moc"
