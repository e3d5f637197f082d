// The SLCAN device emulator as a program, for checks that cannot link it (a Windows program under
// wine opens its pty as a COM port): one Lawicel CANUSB on a pseudo-terminal.
//
//   slcan_device
//
// Prints "port <pty path>", then reads commands from stdin, one a line:
//   bus <frame line>   another node sends the frame ("t1232AABB") to the open CAN channel;
//                      prints "bus N" with the number of ports that received it (0 or 1)
//   commands           prints every line the host wrote so far as "host <line>", then "end"
// Ends at the end of its input.
#include "slcan_device_emulator.h"

#include <iostream>
#include <string>

using travik::test::SlcanDeviceEmulator;
using travik::test::SlcanPersonality;

int main()
{
    SlcanDeviceEmulator device(SlcanPersonality::lawicelCanusb());
    if (device.portPath().empty()) {
        std::cerr << "slcan_device: " << device.error() << '\n';
        return 1;
    }
    std::cout << "port " << device.portPath() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.rfind("bus ", 0) == 0) {
            std::cout << "bus " << device.busSends(line.substr(4)) << std::endl;
        } else if (line == "commands") {
            for (const std::string& command : device.commands())
                std::cout << "host " << command << '\n';
            std::cout << "end" << std::endl;
        } else {
            std::cerr << "slcan_device: unknown command: " << line << '\n';
        }
    }
    return 0;
}
