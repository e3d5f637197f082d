// What a CAN controller's error frames and netlink state say about it, as the channel's status
// bits. Pure functions over the kernel's error-frame layout: no sockets.
#pragma once

#include <cstdint>

namespace travik::socketcan {

struct ControllerState {
    bool warning = false; // error warning or error passive, receive or transmit side
    bool busOff = false;

    // WL and BO as the status byte shows them.
    uint8_t levelBits() const;

    friend bool operator==(const ControllerState&, const ControllerState&) = default;
};

struct ErrorFrameEffect {
    ControllerState state;
    // Events kept until the next status read: OV (controller receive overflow), TP (transmit
    // overflow).
    uint8_t latched = 0;

    friend bool operator==(const ErrorFrameEffect&, const ErrorFrameEffect&) = default;
};

// The error classes the channel asks the kernel for (CAN_RAW_ERR_FILTER). Protocol, acknowledge
// and transceiver errors are left out: on a bus with one node they come with every frame.
uint32_t subscribedErrorClasses();

// The state after the error frame `canId` / `data` (a frame whose identifier carries
// CAN_ERR_FLAG), from the state before it. Any other frame changes nothing.
ErrorFrameEffect applyErrorFrame(ControllerState before, uint32_t canId, const uint8_t (&data)[8]);

// The state a controller reports over netlink (CAN_STATE_* of linux/can/netlink.h).
ControllerState stateFromNetlink(int canState);

} // namespace travik::socketcan
