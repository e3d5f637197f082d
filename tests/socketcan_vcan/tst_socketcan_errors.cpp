// The controller's error frames through a real CAN socket: vcan never produces them, so a peer
// socket writes them onto vcan0, where the channel's socket receives them like a driver's.
#include "socketcan_channel.h"

#include <linux/can.h>
#include <linux/can/error.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QScopeGuard>
#include <QtTest>

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace travik;

class TestSocketCanErrors : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void errorFramesLightTheLamps_data();
    void errorFramesLightTheLamps();
    void resetSaysWhenBusOffCannotBeRestarted();
    void fullTransmitQueueLightsTransmitPending();

private:
    void peerSends(uint32_t canId, uint8_t controller = 0);
    // A data frame after the error frames: once the channel has seen it, it has taken them too.
    void waitForThread();

    std::string interface_;
    int peer_ = -1;
    std::unique_ptr<socketcan::SocketCanChannel> channel_;
};

namespace {

constexpr uint CR = Channel::kRunning;
constexpr uint OV = Channel::kOverrun;
constexpr uint WL = Channel::kWarning;
constexpr uint BO = Channel::kBusOff;
constexpr uint TP = Channel::kTransmitPending;
constexpr uint kCtrl = CAN_ERR_FLAG | CAN_ERR_CRTL;

} // namespace

void TestSocketCanErrors::init()
{
    const char* named = std::getenv("TRAVIK_SOCKETCAN_INTERFACE");
    interface_ = named && *named ? named : "vcan0";
    peer_ = socket(PF_CAN, SOCK_RAW | SOCK_CLOEXEC, CAN_RAW);
    QVERIFY(peer_ >= 0);
    sockaddr_can address{};
    address.can_family = AF_CAN;
    address.can_ifindex = int(if_nametoindex(interface_.c_str()));
    QVERIFY(bind(peer_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0);
    channel_ = std::make_unique<socketcan::SocketCanChannel>(interface_, nullptr);
    QVERIFY2(channel_->open(500, true), channel_->errorString().c_str());
    QVERIFY(channel_->start());
}

void TestSocketCanErrors::cleanup()
{
    channel_.reset();
    if (peer_ >= 0)
        close(peer_);
    peer_ = -1;
}

void TestSocketCanErrors::peerSends(uint32_t canId, uint8_t controller)
{
    can_frame frame{};
    frame.can_id = canId;
    frame.len = CAN_ERR_DLC;
    frame.data[1] = controller;
    QCOMPARE(write(peer_, &frame, sizeof frame), ssize_t(sizeof frame));
}

void TestSocketCanErrors::waitForThread()
{
    const uint64_t seen = channel_->framesSeen();
    peerSends(0x100);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (channel_->framesSeen() == seen && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    QVERIFY(channel_->framesSeen() > seen);
}

void TestSocketCanErrors::errorFramesLightTheLamps_data()
{
    QTest::addColumn<QList<uint>>("ids");
    QTest::addColumn<QList<uint>>("controller");
    QTest::addColumn<uint>("first");  // status at the first read
    QTest::addColumn<uint>("second"); // and at the next

    QTest::newRow("warning is a level") << QList<uint>{kCtrl} << QList<uint>{CAN_ERR_CRTL_RX_WARNING} << (CR | WL)
                                        << (CR | WL);
    QTest::newRow("passive shows as WL") << QList<uint>{kCtrl} << QList<uint>{CAN_ERR_CRTL_TX_PASSIVE}
                                         << (CR | WL) << (CR | WL);
    QTest::newRow("back to error active") << QList<uint>{kCtrl, kCtrl}
                                          << QList<uint>{CAN_ERR_CRTL_RX_WARNING, CAN_ERR_CRTL_ACTIVE} << CR << CR;
    QTest::newRow("controller overflow is latched until read")
        << QList<uint>{kCtrl} << QList<uint>{CAN_ERR_CRTL_RX_OVERFLOW} << (CR | OV) << CR;
    QTest::newRow("bus off") << QList<uint>{CAN_ERR_FLAG | CAN_ERR_BUSOFF} << QList<uint>{0} << (CR | BO)
                             << (CR | BO);
    QTest::newRow("restarted after bus off")
        << QList<uint>{CAN_ERR_FLAG | CAN_ERR_BUSOFF, CAN_ERR_FLAG | CAN_ERR_RESTARTED} << QList<uint>{0, 0} << CR
        << CR;
}

void TestSocketCanErrors::errorFramesLightTheLamps()
{
    QFETCH(QList<uint>, ids);
    QFETCH(QList<uint>, controller);
    QFETCH(uint, first);
    QFETCH(uint, second);
    QCOMPARE(uint(channel_->status()), CR);
    for (int i = 0; i < ids.size(); ++i)
        peerSends(ids[i], uint8_t(controller[i]));
    waitForThread();
    QCOMPARE(uint(channel_->status()), first);
    QCOMPARE(uint(channel_->status()), second);
}

void TestSocketCanErrors::resetSaysWhenBusOffCannotBeRestarted()
{
    peerSends(CAN_ERR_FLAG | CAN_ERR_BUSOFF);
    waitForThread();
    // A virtual interface has no controller to restart: the lamp stays and the reason is given.
    QVERIFY(!channel_->reset());
    QVERIFY2(QString::fromStdString(channel_->errorString()).contains(
                 QStringLiteral("ip link set %1 type can restart").arg(QString::fromStdString(interface_))),
             channel_->errorString().c_str());
    QCOMPARE(uint(channel_->status()), BO);
    QVERIFY(channel_->start());
    peerSends(CAN_ERR_FLAG | CAN_ERR_RESTARTED);
    waitForThread();
    QCOMPARE(uint(channel_->status()), CR);
}

// vcan takes every frame at once; a token bucket in front of it stands for a controller that sends
// slower than frames are given to it, so its transmit queue fills.
void TestSocketCanErrors::fullTransmitQueueLightsTransmitPending()
{
    const std::string queue = "tc qdisc replace dev " + interface_ + " root tbf rate 1kbit burst 1kb limit 160";
    QVERIFY2(std::system(queue.c_str()) == 0, queue.c_str());
    const std::string restore = "tc qdisc del dev " + interface_ + " root";
    const auto restored = qScopeGuard([&restore] { QCOMPARE(std::system(restore.c_str()), 0); });
    BusFrame frame;
    frame.id = 0x123;
    frame.length = 8;
    int sent = 0;
    while (sent < 10000 && channel_->send(frame))
        ++sent;
    QVERIFY2(sent < 10000, "every frame was taken");
    QVERIFY2(!channel_->errorString().empty(), "a refused frame gives no reason");
    // Lit while the queue stays full (10 frames at 1 kbit/s: over a second), not only once.
    QCOMPARE(uint(channel_->status()), CR | TP);
    QCOMPARE(uint(channel_->status()), CR | TP);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (channel_->status() != CR && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    QCOMPARE(uint(channel_->status()), CR);
    QVERIFY(channel_->send(frame));
}

QTEST_GUILESS_MAIN(TestSocketCanErrors)
#include "tst_socketcan_errors.moc"
