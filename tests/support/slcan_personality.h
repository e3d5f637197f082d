// How one family of SLCAN adapters answers, for the device emulator.
#pragma once

#include <string>
#include <vector>

namespace travik::test {

struct SlcanPersonality {
    enum class TransmitAck { LetterZ, Cr, None }; // z/Z, a bare CR, or nothing

    std::string name;
    bool repliesOk = true;   // CR after an accepted command
    bool bellOnError = true; // BELL after a refused or unknown command
    TransmitAck transmitAck = TransmitAck::LetterZ;
    std::string versionReply = "V1013";
    bool answersStatus = true;          // knows F
    bool statusNeedsOpenChannel = true; // BELL to F while the CAN channel is closed
    bool statusClearsOnRead = true;
    bool closeWhenClosedIsError = true; // BELL to C while the CAN channel is closed
    bool transmitsWhileClosed = false;
    bool bareCrRepeatsLastCommand = false;
    bool bareCrIsError = false;
    int s7Kbit = 800;
    int defaultKbit = 0;     // 0: O needs an S first
    bool timestamps = false; // Z1: frame lines end in a millisecond stamp

    static SlcanPersonality lawicelCanusb();
    static SlcanPersonality can232();
    static SlcanPersonality usbtin();
    static SlcanPersonality canableUpstream();
    static SlcanPersonality slcanpty();
    static std::vector<SlcanPersonality> all();
};

} // namespace travik::test
