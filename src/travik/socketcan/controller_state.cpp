#include "controller_state.h"

#include "channel.h"

#include <linux/can.h>
#include <linux/can/error.h>
#include <linux/can/netlink.h>

namespace travik::socketcan {

uint8_t ControllerState::levelBits() const
{
    uint8_t bits = 0;
    if (warning)
        bits |= Channel::kWarning;
    if (busOff)
        bits |= Channel::kBusOff;
    return bits;
}

uint32_t subscribedErrorClasses()
{
    return CAN_ERR_CRTL | CAN_ERR_BUSOFF | CAN_ERR_RESTARTED;
}

ErrorFrameEffect applyErrorFrame(ControllerState before, uint32_t canId, const uint8_t (&data)[8])
{
    ErrorFrameEffect effect{before, 0};
    if (!(canId & CAN_ERR_FLAG))
        return effect;
    ControllerState& state = effect.state;
    if (canId & CAN_ERR_RESTARTED)
        state = ControllerState{};
    if (canId & CAN_ERR_CRTL) {
        const uint8_t controller = data[1];
        constexpr uint8_t kWarningOrPassive =
            CAN_ERR_CRTL_RX_WARNING | CAN_ERR_CRTL_TX_WARNING | CAN_ERR_CRTL_RX_PASSIVE | CAN_ERR_CRTL_TX_PASSIVE;
        if (controller & CAN_ERR_CRTL_ACTIVE)
            state.warning = false;
        if (controller & kWarningOrPassive)
            state.warning = true;
        if (controller & CAN_ERR_CRTL_RX_OVERFLOW)
            effect.latched |= Channel::kOverrun;
        if (controller & CAN_ERR_CRTL_TX_OVERFLOW)
            effect.latched |= Channel::kTransmitPending;
    }
    // Bus off last: a frame may report the passive state that led to it as well.
    if (canId & CAN_ERR_BUSOFF)
        state.busOff = true;
    return effect;
}

ControllerState stateFromNetlink(int canState)
{
    ControllerState state;
    switch (canState) {
    case CAN_STATE_ERROR_WARNING:
    case CAN_STATE_ERROR_PASSIVE:
        state.warning = true;
        break;
    case CAN_STATE_BUS_OFF:
        state.busOff = true;
        break;
    default: // error active, stopped, sleeping
        break;
    }
    return state;
}

} // namespace travik::socketcan
