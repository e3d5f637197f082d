#include "socketcan_channel.h"

#include "link_control.h"

#include <linux/can.h>
#include <linux/can/netlink.h>
#include <unistd.h>

#include <ctime>

namespace travik::socketcan {

namespace {

int64_t realtimeNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::string kbit(uint32_t bitsPerSecond)
{
    return std::to_string(bitsPerSecond / 1000) + " kbit/s";
}

} // namespace

SocketCanChannel::SocketCanChannel(std::string interfaceName, ClockPtr clock, std::size_t queueCapacity)
    : Channel(std::move(clock), queueCapacity), interfaceName_(std::move(interfaceName)), stamps_(this->clock())
{
}

SocketCanChannel::~SocketCanChannel()
{
    close();
    thread_.stop();
    socket_.close();
}

// A CAN controller reports a state over netlink; a virtual interface (vcan) has none, and no bit
// rate either. Without libsocketcan, a hardware interface is told by its device in sysfs.
bool SocketCanChannel::hasController(const std::optional<int>& netlinkState) const
{
    if (LinkControl::instance().available())
        return netlinkState.has_value();
    return access(("/sys/class/net/" + interfaceName_ + "/device").c_str(), F_OK) == 0;
}

bool SocketCanChannel::prepareInterface(int bitRateKbit, const std::optional<int>& netlinkState)
{
    const std::string& name = interfaceName_;
    if (!CanSocket::exists(name)) {
        setError("there is no network interface " + name + ". `ip link show` lists them; an adapter's "
                 "interface appears once it is plugged in and its driver is loaded.");
        return false;
    }
    const LinkControl& link = LinkControl::instance();
    const bool up = CanSocket::isUp(name);
    if (!hasController(netlinkState)) {
        if (up || link.bringUp(name))
            return true;
        setError(name + " is down and this process may not bring it up. As root run: ip link set " + name + " up");
        return false;
    }
    if (!link.available()) {
        setError("cannot read or set the bit rate of " + name + ": " + link.unavailableReason());
        return false;
    }
    const uint32_t wanted = uint32_t(bitRateKbit) * 1000;
    const std::optional<uint32_t> current = link.bitRate(name);
    if (current == wanted && up)
        return true;
    // The bit rate can only change while the interface is down; both need CAP_NET_ADMIN.
    const bool wentDown = !up || link.bringDown(name);
    const bool rateSet = wentDown && (current == wanted || link.setBitRate(name, wanted));
    if (rateSet && link.bringUp(name))
        return true;
    if (up && wentDown)
        link.bringUp(name);
    const std::string command = "ip link set " + name + " down; ip link set " + name + " type can bitrate "
        + std::to_string(wanted) + "; ip link set " + name + " up";
    std::string now = current ? name + " runs at " + kbit(*current) : name + " has no bit rate set";
    if (!up)
        now += " and is down";
    setError(now + "; " + kbit(wanted) + " was asked for and this process may not change it (that needs "
             "CAP_NET_ADMIN). As root run: " + command);
    return false;
}

bool SocketCanChannel::openTransport(int bitRateKbit, bool)
{
    thread_.stop();
    socket_.close();
    const std::optional<int> state = LinkControl::instance().state(interfaceName_);
    if (!prepareInterface(bitRateKbit, state))
        return false;
    std::string error;
    if (!socket_.open(interfaceName_, subscribedErrorClasses(), error)) {
        setError(error);
        return false;
    }
    // Read again: setting the bit rate took the controller down and up.
    const std::optional<int> now = state ? LinkControl::instance().state(interfaceName_) : std::nullopt;
    controllerBits_ = now ? stateFromNetlink(*now).levelBits() : 0;
    transmitBlocked_ = false;
    socketDrops_ = 0;
    dropCounter_ = 0;
    interfaceDrops_ = 0;
    interfaceDropReading_ = CanSocket::interfaceDrops(interfaceName_);
    interfaceLooked_ = std::chrono::steady_clock::now();
    stamps_.markStart();
    if (!thread_.start(socket_.fd(), [this] { return receiveReady(); }, error)) {
        setError(error);
        socket_.close();
        return false;
    }
    return true;
}

void SocketCanChannel::closeTransport()
{
    thread_.stop();
    socket_.close();
}

bool SocketCanChannel::startTransport()
{
    stamps_.markStart();
    interfaceDropReading_ = CanSocket::interfaceDrops(interfaceName_);
    return true;
}

bool SocketCanChannel::stopTransport()
{
    return true;
}

bool SocketCanChannel::sendTransport(const BusFrame& frame)
{
    std::string error;
    switch (socket_.send(frame, error)) {
    case CanSocket::SendResult::Sent:
        transmitBlocked_ = false;
        return true;
    case CanSocket::SendResult::QueueFull:
        transmitBlocked_ = true;
        latchTransportFlags(kTransmitPending);
        setError("the transmit queue of " + interfaceName_ + " is full; the frame was not sent");
        return false;
    case CanSocket::SendResult::Failed:
        setError(error + " (" + interfaceName_ + ")");
        return false;
    }
    return false;
}

bool SocketCanChannel::setBitRateTransport(int bitRateKbit, bool)
{
    return prepareInterface(bitRateKbit, LinkControl::instance().state(interfaceName_));
}

// A bus-off controller stays off until restarted, unless its interface restarts it by itself
// (restart-ms): RESET restarts it where this process may.
bool SocketCanChannel::resetTransport()
{
    const LinkControl& link = LinkControl::instance();
    const std::optional<int> state = link.state(interfaceName_);
    const bool busOff = state ? *state == CAN_STATE_BUS_OFF : controller().busOff;
    if (!busOff)
        return true;
    if (link.restart(interfaceName_)) {
        const std::optional<int> after = link.state(interfaceName_);
        controllerBits_ = after ? stateFromNetlink(*after).levelBits() : 0;
        return true;
    }
    setError(interfaceName_ + " is bus off and this process could not restart it (that needs CAP_NET_ADMIN"
             + (link.available() ? std::string() : " and " + link.unavailableReason())
             + "). As root run: ip link set " + interfaceName_ + " type can restart");
    return false;
}

// TP is lit while the interface's transmit queue stays full; a refused frame also lights it until
// the next status read. The queue is known to have room again once a frame went out, or once
// none of this socket's frames waits in it any more.
void SocketCanChannel::poll()
{
    if (transmitBlocked_.load()) {
        const std::optional<uint32_t> unsent = socket_.unsentBytes();
        if (!unsent || *unsent == 0)
            transmitBlocked_ = false;
    }
    setTransportFlags(uint8_t(controllerBits_.load() | (transmitBlocked_.load() ? kTransmitPending : 0)));
}

ControllerState SocketCanChannel::controller() const
{
    const uint8_t bits = controllerBits_.load();
    ControllerState state;
    state.warning = (bits & kWarning) != 0;
    state.busOff = (bits & kBusOff) != 0;
    return state;
}

void SocketCanChannel::takeErrorFrame(const CanSocket::Received& frame)
{
    const ErrorFrameEffect effect = applyErrorFrame(controller(), frame.canId, frame.data);
    controllerBits_ = effect.state.levelBits();
    if (effect.latched)
        latchTransportFlags(effect.latched);
}

// Frames lost before the socket (a full input backlog, a controller FIFO overrun the driver only
// counts) show in the interface's counters alone; they are read every tick.
void SocketCanChannel::checkInterfaceDrops()
{
    const auto now = std::chrono::steady_clock::now();
    if (now - interfaceLooked_ < std::chrono::milliseconds(ReceiveThread::kTickMilliseconds))
        return;
    interfaceLooked_ = now;
    const uint64_t reading = CanSocket::interfaceDrops(interfaceName_);
    const uint64_t before = interfaceDropReading_.exchange(reading);
    if (reading > before) {
        interfaceDrops_ += reading - before;
        if (isStarted())
            noteLostFrames();
    }
}

bool SocketCanChannel::receiveReady()
{
    batch_.clear();
    uint32_t dropped = dropCounter_;
    std::string error;
    const CanSocket::ReceiveResult result = socket_.receive(batch_, dropped, error);
    const int64_t wallNow = realtimeNanoseconds();
    for (const CanSocket::Received& frame : batch_) {
        if (frame.canId & CAN_ERR_FLAG) {
            takeErrorFrame(frame);
            continue;
        }
        // A frame stamped before the start was on the bus while the channel was stopped.
        if (const std::optional<int64_t> at = stamps_.receivedAt(frame.realtimeNanoseconds, wallNow))
            deliverAt(CanSocket::toBusFrame(frame), *at);
    }
    if (dropped != dropCounter_) {
        socketDrops_ += uint32_t(dropped - dropCounter_);
        dropCounter_ = dropped;
        if (isStarted())
            noteLostFrames();
    }
    checkInterfaceDrops();
    switch (result) {
    case CanSocket::ReceiveResult::Done:
        return true;
    case CanSocket::ReceiveResult::InterfaceGone:
        reportFailure("the interface " + interfaceName_ + " went away (adapter unplugged or driver unloaded). "
                      "Press Init to connect again.");
        return false;
    case CanSocket::ReceiveResult::Failed:
        reportFailure(error + " on " + interfaceName_ + ". Press Init to connect again.");
        return false;
    }
    return false;
}

} // namespace travik::socketcan
