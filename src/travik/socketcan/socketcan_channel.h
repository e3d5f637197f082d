// A CAN channel on a Linux SocketCAN interface (can0, vcan0 ...): a CAN_RAW socket read by the
// library's own thread in batches, with the kernel's receive time stamps.
#pragma once

#include "can_socket.h"
#include "channel.h"
#include "controller_state.h"
#include "kernel_stamps.h"
#include "receive_thread.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace travik::socketcan {

class SocketCanChannel final : public Channel {
public:
    SocketCanChannel(std::string interfaceName, ClockPtr clock,
                     std::size_t queueCapacity = kDefaultQueueCapacity);
    ~SocketCanChannel() override;

    const std::string& interfaceName() const { return interfaceName_; }
    // Frames the kernel dropped because the socket's buffer was full, since open.
    uint64_t socketDrops() const { return socketDrops_.load(); }
    // Frames the interface lost before they reached any socket, since open.
    uint64_t interfaceDrops() const { return interfaceDrops_.load(); }

protected:
    bool openTransport(int bitRateKbit, bool standard) override;
    void closeTransport() override;
    bool startTransport() override;
    bool stopTransport() override;
    bool sendTransport(const BusFrame& frame) override;
    bool setBitRateTransport(int bitRateKbit, bool standard) override;
    bool resetTransport() override;
    void poll() override;

private:
    // Brings the interface up at the bit rate, where it has one and this process may set it.
    bool prepareInterface(int bitRateKbit, const std::optional<int>& netlinkState);
    bool hasController(const std::optional<int>& netlinkState) const;
    bool receiveReady();
    void checkInterfaceDrops();
    void takeErrorFrame(const CanSocket::Received& frame);
    ControllerState controller() const;

    const std::string interfaceName_;
    CanSocket socket_;
    ReceiveThread thread_; // after socket_: stopped before the socket closes

    // Frames stamped before the last start arrived while stopped.
    KernelStamps stamps_;
    std::atomic<uint8_t> controllerBits_{0}; // WL | BO
    // A frame was refused for a full transmit queue, and no frame went out since nor has the
    // queue emptied: TP.
    std::atomic<bool> transmitBlocked_{false};
    std::atomic<uint64_t> socketDrops_{0};
    std::atomic<uint64_t> interfaceDrops_{0};
    std::atomic<uint64_t> interfaceDropReading_{0}; // the interface's counters at the last look

    // Used by the receive thread only (and by open before it starts).
    std::vector<CanSocket::Received> batch_;
    uint32_t dropCounter_ = 0;
    std::chrono::steady_clock::time_point interfaceLooked_{};
};

} // namespace travik::socketcan
