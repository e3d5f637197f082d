#include "slcan_personality.h"

namespace travik::test {

SlcanPersonality SlcanPersonality::lawicelCanusb()
{
    SlcanPersonality p;
    p.name = "Lawicel CANUSB";
    p.timestamps = true;
    return p;
}

SlcanPersonality SlcanPersonality::can232()
{
    SlcanPersonality p;
    p.name = "Lawicel CAN232";
    p.transmitAck = TransmitAck::Cr; // auto-poll off, the factory setting
    p.versionReply = "V0220";
    return p;
}

SlcanPersonality SlcanPersonality::usbtin()
{
    SlcanPersonality p;
    p.name = "USBtin";
    p.versionReply = "V0100";
    p.statusNeedsOpenChannel = false;
    p.statusClearsOnRead = false; // the MCP2515 error flags are levels
    p.bareCrIsError = true;
    return p;
}

SlcanPersonality SlcanPersonality::canableUpstream()
{
    SlcanPersonality p;
    p.name = "CANable upstream";
    p.repliesOk = false;
    p.bellOnError = false;
    p.transmitAck = TransmitAck::None;
    p.versionReply = "b16c8c2 git@github.com:normaldotcom/canable-fw.git";
    p.answersStatus = false;
    p.closeWhenClosedIsError = false;
    p.bareCrRepeatsLastCommand = true;
    p.s7Kbit = 750;
    p.defaultKbit = 125;
    return p;
}

SlcanPersonality SlcanPersonality::slcanpty()
{
    SlcanPersonality p;
    p.name = "can-utils slcanpty";
    p.transmitAck = TransmitAck::Cr;
    p.statusNeedsOpenChannel = false;
    p.closeWhenClosedIsError = false;
    p.transmitsWhileClosed = true;
    p.defaultKbit = 500;
    return p;
}

std::vector<SlcanPersonality> SlcanPersonality::all()
{
    return {lawicelCanusb(), can232(), usbtin(), canableUpstream(), slcanpty()};
}

} // namespace travik::test
