// The controller's error frames as status bits. The frames are built from the kernel's own
// constants, so no CAN socket is needed.
#include "channel.h"
#include "controller_state.h"

#include <linux/can.h>
#include <linux/can/error.h>
#include <linux/can/netlink.h>

#include <QtTest>

using namespace travik;
using namespace travik::socketcan;

// Two decoders are checked here: applyErrorFrame(), which turns a state and one error frame into a
// new state, and stateFromNetlink(), which maps a state number without any earlier state.
class TestControllerState : public QObject {
    Q_OBJECT

private slots:
    void errorFrames_data();
    void errorFrames();
    void netlinkStates_data();
    void netlinkStates();
    void subscribesToWhatItDecodes();
};

namespace {

constexpr uint8_t WL = Channel::kWarning;
constexpr uint8_t BO = Channel::kBusOff;
constexpr uint8_t OV = Channel::kOverrun;
constexpr uint8_t TP = Channel::kTransmitPending;

// Builds a row's starting state. Bits other than WL and BO are ignored, because overrun and
// transmit pending are not part of the state but come back separately as latched bits.
ControllerState fromBits(uint8_t bits)
{
    ControllerState state;
    state.warning = (bits & WL) != 0;
    state.busOff = (bits & BO) != 0;
    return state;
}

} // namespace

void TestControllerState::errorFrames_data()
{
    QTest::addColumn<uint>("before");  // WL | BO
    QTest::addColumn<uint>("canId");
    QTest::addColumn<uint>("controller"); // data[1]
    QTest::addColumn<uint>("after");   // WL | BO
    // Latched bits report an event of this one frame, while "after" is the level that stays until
    // a later frame changes it.
    QTest::addColumn<uint>("latched"); // OV | TP

    const uint crtl = CAN_ERR_FLAG | CAN_ERR_CRTL;
    QTest::newRow("rx warning") << 0u << crtl << uint(CAN_ERR_CRTL_RX_WARNING) << uint(WL) << 0u;
    QTest::newRow("tx warning") << 0u << crtl << uint(CAN_ERR_CRTL_TX_WARNING) << uint(WL) << 0u;
    QTest::newRow("rx passive") << 0u << crtl << uint(CAN_ERR_CRTL_RX_PASSIVE) << uint(WL) << 0u;
    QTest::newRow("tx passive") << 0u << crtl << uint(CAN_ERR_CRTL_TX_PASSIVE) << uint(WL) << 0u;
    QTest::newRow("back to error active") << uint(WL) << crtl << uint(CAN_ERR_CRTL_ACTIVE) << 0u << 0u;
    // Starts from WL to show that an overflow alone neither sets nor clears the warning level.
    QTest::newRow("rx overflow latches OV, keeps level") << uint(WL) << crtl << uint(CAN_ERR_CRTL_RX_OVERFLOW)
                                                          << uint(WL) << uint(OV);
    QTest::newRow("tx overflow latches TP") << 0u << crtl << uint(CAN_ERR_CRTL_TX_OVERFLOW) << 0u << uint(TP);
    // One data byte can carry several conditions: the passive bit raises WL and the overflow bit
    // latches OV from the same frame.
    QTest::newRow("overflow and passive together")
        << 0u << crtl << uint(CAN_ERR_CRTL_RX_OVERFLOW | CAN_ERR_CRTL_TX_PASSIVE) << uint(WL) << uint(OV);
    QTest::newRow("unspecified controller problem") << 0u << crtl << uint(CAN_ERR_CRTL_UNSPEC) << 0u << 0u;
    // Bus off is added to the warning level and does not replace it, so WL goes in and WL | BO
    // comes out.
    QTest::newRow("bus off") << uint(WL) << uint(CAN_ERR_FLAG | CAN_ERR_BUSOFF) << 0u << uint(WL | BO) << 0u;
    QTest::newRow("bus off with passive in one frame")
        << 0u << uint(CAN_ERR_FLAG | CAN_ERR_BUSOFF | CAN_ERR_CRTL) << uint(CAN_ERR_CRTL_TX_PASSIVE)
        << uint(WL | BO) << 0u;
    QTest::newRow("restarted clears bus off and warning")
        << uint(WL | BO) << uint(CAN_ERR_FLAG | CAN_ERR_RESTARTED) << 0u << 0u << 0u;
    // A restart clears BO first and the controller byte is applied on top, so the result is WL
    // alone and not an empty state.
    QTest::newRow("restarted into warning")
        << uint(BO) << uint(CAN_ERR_FLAG | CAN_ERR_RESTARTED | CAN_ERR_CRTL) << uint(CAN_ERR_CRTL_RX_WARNING)
        << uint(WL) << 0u;
    QTest::newRow("protocol error changes nothing") << uint(WL) << uint(CAN_ERR_FLAG | CAN_ERR_PROT) << 0u
                                                    << uint(WL) << 0u;
    // The class bits count only under CAN_ERR_FLAG. Without it they are part of an ordinary
    // identifier and the data byte is payload.
    QTest::newRow("no error flag: a data frame") << 0u << uint(CAN_ERR_BUSOFF | CAN_ERR_CRTL)
                                                 << uint(CAN_ERR_CRTL_RX_OVERFLOW) << 0u << 0u;
    // 0x44 equals CAN_ERR_BUSOFF | CAN_ERR_CRTL (0x40 | 0x04), here as an extended identifier. BO
    // must survive although the data byte looks like a return to error active.
    QTest::newRow("extended data frame with overflow-like data")
        << uint(BO) << uint(CAN_EFF_FLAG | 0x44) << uint(CAN_ERR_CRTL_ACTIVE) << uint(BO) << 0u;
}

void TestControllerState::errorFrames()
{
    QFETCH(uint, before);
    QFETCH(uint, canId);
    QFETCH(uint, controller);
    QFETCH(uint, after);
    QFETCH(uint, latched);
    // The other data bytes stay zero, so a row's outcome depends on the identifier, the controller
    // byte and the starting state alone.
    uint8_t data[8] = {};
    data[1] = uint8_t(controller);
    const ErrorFrameEffect effect = applyErrorFrame(fromBits(uint8_t(before)), canId, data);
    QCOMPARE(uint(effect.state.levelBits()), after);
    QCOMPARE(uint(effect.latched), latched);
}

void TestControllerState::netlinkStates_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<uint>("bits");
    QTest::newRow("error active") << int(CAN_STATE_ERROR_ACTIVE) << 0u;
    QTest::newRow("error warning") << int(CAN_STATE_ERROR_WARNING) << uint(WL);
    QTest::newRow("error passive") << int(CAN_STATE_ERROR_PASSIVE) << uint(WL);
    QTest::newRow("bus off") << int(CAN_STATE_BUS_OFF) << uint(BO);
    // Stopped and sleeping are not fault states, so neither yields a bit.
    QTest::newRow("stopped") << int(CAN_STATE_STOPPED) << 0u;
    QTest::newRow("sleeping") << int(CAN_STATE_SLEEPING) << 0u;
}

void TestControllerState::netlinkStates()
{
    QFETCH(int, state);
    QFETCH(uint, bits);
    QCOMPARE(uint(stateFromNetlink(state).levelBits()), bits);
}

void TestControllerState::subscribesToWhatItDecodes()
{
    const uint32_t classes = subscribedErrorClasses();
    // Each constant is a single bit, so a nonzero AND proves that its class is subscribed. These
    // are the classes the errorFrames() rows expect to change the state or latch a bit.
    for (const uint32_t needed : {CAN_ERR_CRTL, CAN_ERR_BUSOFF, CAN_ERR_RESTARTED})
        QVERIFY(classes & needed);
    // Acknowledge errors come with every frame sent on a bus with no other node.
    QVERIFY(!(classes & CAN_ERR_ACK));
}

QTEST_GUILESS_MAIN(TestControllerState)
#include "tst_controller_state.moc"
