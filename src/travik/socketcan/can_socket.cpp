#include "can_socket.h"

#include <linux/can.h>
#include <linux/can/raw.h>
#include <linux/sock_diag.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>

namespace travik::socketcan {

namespace {

constexpr unsigned kBatch = 64;
// Room for a burst while the receive thread is not scheduled: several thousand frames.
constexpr int kReceiveBufferBytes = 8 * 1024 * 1024;

std::string systemError(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

struct Batch {
    std::array<can_frame, kBatch> frames{};
    std::array<iovec, kBatch> iov{};
    std::array<mmsghdr, kBatch> headers{};
    // Room for a time stamp and a drop count per frame.
    alignas(cmsghdr) std::array<std::array<char, CMSG_SPACE(sizeof(timespec)) + CMSG_SPACE(sizeof(uint32_t))>,
                                kBatch> control{};

    void prepare()
    {
        for (unsigned i = 0; i < kBatch; ++i) {
            iov[i] = {&frames[i], sizeof(can_frame)};
            headers[i] = {};
            headers[i].msg_hdr.msg_iov = &iov[i];
            headers[i].msg_hdr.msg_iovlen = 1;
            headers[i].msg_hdr.msg_control = control[i].data();
            headers[i].msg_hdr.msg_controllen = control[i].size();
        }
    }
};

} // namespace

CanSocket::~CanSocket()
{
    close();
}

bool CanSocket::exists(const std::string& interfaceName)
{
    return if_nametoindex(interfaceName.c_str()) != 0;
}

bool CanSocket::isUp(const std::string& interfaceName)
{
    const int probe = socket(PF_CAN, SOCK_RAW | SOCK_CLOEXEC, CAN_RAW);
    if (probe < 0)
        return false;
    ifreq request{};
    std::strncpy(request.ifr_name, interfaceName.c_str(), IFNAMSIZ - 1);
    const bool up = ioctl(probe, SIOCGIFFLAGS, &request) == 0 && (request.ifr_flags & IFF_UP);
    ::close(probe);
    return up;
}

bool CanSocket::open(const std::string& interfaceName, uint32_t errorClasses, std::string& error)
{
    close();
    const unsigned index = if_nametoindex(interfaceName.c_str());
    if (index == 0) {
        error = "there is no network interface " + interfaceName;
        return false;
    }
    fd_ = socket(PF_CAN, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, CAN_RAW);
    if (fd_ < 0) {
        error = systemError("cannot create a CAN socket");
        return false;
    }
    const int on = 1;
    const can_err_mask_t errorMask = errorClasses;
    if (setsockopt(fd_, SOL_CAN_RAW, CAN_RAW_ERR_FILTER, &errorMask, sizeof errorMask) != 0
        || setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0
        || setsockopt(fd_, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on) != 0) {
        error = systemError("cannot set up the CAN socket");
        close();
        return false;
    }
    // Beyond the system's limit only with CAP_NET_ADMIN; otherwise as much as it allows.
    if (setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &kReceiveBufferBytes, sizeof kReceiveBufferBytes) != 0)
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &kReceiveBufferBytes, sizeof kReceiveBufferBytes);
    sockaddr_can address{};
    address.can_family = AF_CAN;
    address.can_ifindex = int(index);
    if (bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = systemError(("cannot bind a CAN socket to " + interfaceName).c_str());
        close();
        return false;
    }
    return true;
}

void CanSocket::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

CanSocket::ReceiveResult CanSocket::receive(std::vector<Received>& out, uint32_t& dropped, std::string& error)
{
    static thread_local Batch batch;
    for (;;) {
        batch.prepare();
        const int count = recvmmsg(fd_, batch.headers.data(), kBatch, MSG_DONTWAIT, nullptr);
        if (count < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            if (errno == EINTR || errno == ENETDOWN) // taken down (a bit rate change): comes back up
                continue;
            if (errno == ENODEV)
                return ReceiveResult::InterfaceGone;
            error = systemError("reading the CAN socket failed");
            return ReceiveResult::Failed;
        }
        for (int i = 0; i < count; ++i) {
            const msghdr& header = batch.headers[i].msg_hdr;
            if (batch.headers[i].msg_len < sizeof(can_frame))
                continue;
            Received frame;
            const can_frame& raw = batch.frames[i];
            frame.canId = raw.can_id;
            frame.length = std::min<uint8_t>(raw.len, 8);
            std::memcpy(frame.data, raw.data, sizeof frame.data);
            for (const cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(const_cast<msghdr*>(&header),
                                                                               const_cast<cmsghdr*>(c))) {
                if (c->cmsg_level != SOL_SOCKET)
                    continue;
                if (c->cmsg_type == SCM_TIMESTAMPNS) {
                    timespec stamp{};
                    std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
                    frame.realtimeNanoseconds = int64_t(stamp.tv_sec) * 1'000'000'000 + stamp.tv_nsec;
                } else if (c->cmsg_type == SO_RXQ_OVFL) {
                    std::memcpy(&dropped, CMSG_DATA(c), sizeof dropped);
                }
            }
            out.push_back(frame);
        }
        if (unsigned(count) < kBatch)
            break;
    }
    // The frames' own counts miss what was dropped after the last frame queued: ask the socket.
    uint32_t meminfo[SK_MEMINFO_VARS]{};
    socklen_t size = sizeof meminfo;
    if (getsockopt(fd_, SOL_SOCKET, SO_MEMINFO, meminfo, &size) == 0 && size > SK_MEMINFO_DROPS * sizeof(uint32_t)
        && meminfo[SK_MEMINFO_DROPS] - dropped < 0x80000000u)
        dropped = meminfo[SK_MEMINFO_DROPS];
    return ReceiveResult::Done;
}

uint64_t CanSocket::interfaceDrops(const std::string& interfaceName)
{
    uint64_t total = 0;
    for (const char* counter : {"rx_dropped", "rx_over_errors", "rx_fifo_errors"}) {
        std::ifstream file("/sys/class/net/" + interfaceName + "/statistics/" + counter);
        uint64_t value = 0;
        if (file >> value)
            total += value;
    }
    return total;
}

CanSocket::SendResult CanSocket::send(const BusFrame& frame, std::string& error)
{
    can_frame raw{};
    raw.can_id = frame.extended ? (frame.id & CAN_EFF_MASK) | CAN_EFF_FLAG : frame.id & CAN_SFF_MASK;
    if (frame.remote)
        raw.can_id |= CAN_RTR_FLAG;
    raw.len = std::min<uint8_t>(frame.length, 8);
    if (!frame.remote)
        std::memcpy(raw.data, frame.data.data(), raw.len);
    const ssize_t written = ::write(fd_, &raw, sizeof raw);
    if (written == ssize_t(sizeof raw))
        return SendResult::Sent;
    if (written < 0 && (errno == ENOBUFS || errno == EAGAIN || errno == EWOULDBLOCK))
        return SendResult::QueueFull;
    error = written < 0 ? systemError("sending on the CAN socket failed") : "a frame was sent only in part";
    return SendResult::Failed;
}

std::optional<uint32_t> CanSocket::unsentBytes() const
{
    uint32_t meminfo[SK_MEMINFO_VARS]{};
    socklen_t size = sizeof meminfo;
    if (fd_ < 0 || getsockopt(fd_, SOL_SOCKET, SO_MEMINFO, meminfo, &size) != 0
        || size <= SK_MEMINFO_WMEM_ALLOC * sizeof(uint32_t))
        return std::nullopt;
    return meminfo[SK_MEMINFO_WMEM_ALLOC];
}

BusFrame CanSocket::toBusFrame(const Received& received)
{
    BusFrame frame;
    frame.extended = (received.canId & CAN_EFF_FLAG) != 0;
    frame.remote = (received.canId & CAN_RTR_FLAG) != 0;
    frame.id = received.canId & (frame.extended ? CAN_EFF_MASK : CAN_SFF_MASK);
    frame.length = received.length;
    if (!frame.remote)
        std::copy(received.data, received.data + received.length, frame.data.begin());
    return frame;
}

} // namespace travik::socketcan
