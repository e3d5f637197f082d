// A CAN_RAW socket bound to one interface: non-blocking, kernel receive time stamps, the socket's
// drop counter, and the controller's error frames.
#pragma once

#include "bus_frame.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace travik::socketcan {

class CanSocket {
public:
    struct Received {
        uint32_t canId = 0; // the kernel's identifier word with its EFF / RTR / ERR flags
        uint8_t length = 0;
        uint8_t data[8]{};
        int64_t realtimeNanoseconds = 0; // kernel receive time; 0 when the kernel gave none
    };
    enum class ReceiveResult { Done, InterfaceGone, Failed };
    enum class SendResult { Sent, QueueFull, Failed };

    CanSocket() = default;
    ~CanSocket();
    CanSocket(const CanSocket&) = delete;
    CanSocket& operator=(const CanSocket&) = delete;

    // False with `error` when the socket cannot be made or bound.
    bool open(const std::string& interfaceName, uint32_t errorClasses, std::string& error);
    void close();
    int fd() const { return fd_; }

    // Takes everything queued on the socket, in batches, without waiting. `dropped` is the
    // socket's running count of frames lost because its buffer was full, as of the last frame
    // taken or later.
    ReceiveResult receive(std::vector<Received>& out, uint32_t& dropped, std::string& error);
    // Never waits: a full transmit queue answers QueueFull.
    SendResult send(const BusFrame& frame, std::string& error);
    // Bytes of frames sent on this socket that are still queued for the interface; nothing when
    // the kernel does not say.
    std::optional<uint32_t> unsentBytes() const;

    // The interface's IFF_UP flag; nullopt-like false when it cannot be read.
    static bool isUp(const std::string& interfaceName);
    static bool exists(const std::string& interfaceName);

    // Frames the interface lost before any socket had them (the kernel's input backlog, the
    // controller's FIFO): rx_dropped + rx_over_errors + rx_fifo_errors. 0 when unreadable.
    static uint64_t interfaceDrops(const std::string& interfaceName);

    static BusFrame toBusFrame(const Received& received);

private:
    int fd_ = -1;
};

} // namespace travik::socketcan
