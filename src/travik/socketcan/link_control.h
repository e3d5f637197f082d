// Netlink settings of a CAN interface (bit rate, state, restart) through Debian's libsocketcan.
// The library is loaded when first needed, so libtravik still loads on a machine without it;
// then only what needs netlink (a hardware interface's bit rate) is refused, with the reason.
#pragma once

#include <linux/can/netlink.h>

#include <cstdint>
#include <optional>
#include <string>

namespace travik::socketcan {

class LinkControl {
public:
    // Loaded once per process; safe from any thread.
    static const LinkControl& instance();

    bool available() const { return getBitTiming_ != nullptr; }
    // Why the library is missing: "libsocketcan.so.2 ... (Debian package libsocketcan2)".
    const std::string& unavailableReason() const { return unavailableReason_; }

    // nullopt when the interface has no bit rate (a virtual one, or none set yet) or on failure.
    std::optional<uint32_t> bitRate(const std::string& interfaceName) const;
    // CAN_STATE_*; nullopt when the interface has no CAN controller (vcan) or on failure.
    std::optional<int> state(const std::string& interfaceName) const;
    // False when not permitted (no CAP_NET_ADMIN) or refused by the driver.
    bool setBitRate(const std::string& interfaceName, uint32_t bitsPerSecond) const;
    bool restart(const std::string& interfaceName) const;
    bool bringUp(const std::string& interfaceName) const;
    bool bringDown(const std::string& interfaceName) const;

private:
    LinkControl();

    using NameCall = int (*)(const char*);
    using BitTimingCall = int (*)(const char*, can_bittiming*);
    using SetBitRateCall = int (*)(const char*, uint32_t);
    using StateCall = int (*)(const char*, int*);

    BitTimingCall getBitTiming_ = nullptr;
    SetBitRateCall setBitRate_ = nullptr;
    StateCall getState_ = nullptr;
    NameCall restart_ = nullptr;
    NameCall start_ = nullptr;
    NameCall stop_ = nullptr;
    std::string unavailableReason_;
};

} // namespace travik::socketcan
