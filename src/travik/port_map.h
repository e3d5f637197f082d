#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace travik {

// What one port index (Com1-Com10) of the console stands for, from its TRAVIK_COM<n> value:
//   sim | sim:load=<0-100>,seed=<n>   the simulated adapter
//   slcan:<port>[@<baud>]             an SLCAN adapter on a serial port (default 115200 Bd)
//   /dev/... (COM<n> on Windows)      the same as slcan:<value>
//   socketcan:<interface>             a SocketCAN network interface such as can0 (Linux only)
//   unset or empty                    the platform's own port as SLCAN: /dev/ttyS<n> or COM<n+1>
// A value is only ever a device name handed to the serial port; it is never run or expanded.
struct PortSpec {
    enum class Kind { Simulated, Slcan, SocketCan, Invalid };

    Kind kind = Kind::Invalid;
    // Simulated.
    int loadPercent = 0;
    uint32_t seed = 1;
    // Slcan: the serial port; SocketCan: the network interface name.
    std::string port;
    int baud = 115200;
    // How long to wait for the adapter's answers, in ms; 0 for the library's own quarter-second
    // bound. Set from TRAVIK_SLCAN_ANSWER_MS, for adapters behind slow links.
    int answerWaitMs = 0;
    // Invalid: what is wrong with the value.
    std::string problem;
};

enum class PortPlatform { Posix, Windows };

#ifdef _WIN32
inline constexpr PortPlatform kHostPortPlatform = PortPlatform::Windows;
#else
inline constexpr PortPlatform kHostPortPlatform = PortPlatform::Posix;
#endif

#ifdef __linux__
inline constexpr bool kHostHasSocketCan = true;
#else
inline constexpr bool kHostHasSocketCan = false;
#endif

inline constexpr int kPortCount = 10;
inline constexpr int kDefaultSerialBaud = 115200;

// The variable that maps port index n (0-9): TRAVIK_COM1 ... TRAVIK_COM10.
std::string portVariableName(int index);

inline constexpr const char* kAnswerWaitVariable = "TRAVIK_SLCAN_ANSWER_MS";
inline constexpr int kMaxAnswerWaitMs = 60000;
// Reads a TRAVIK_SLCAN_ANSWER_MS value (1-60000 ms) into an SLCAN port's settings; an unreadable value
// makes the port value invalid. Other kinds of port are left as they are.
void applyAnswerWait(PortSpec& portSpec, const std::optional<std::string>& value);

PortSpec parsePortValue(const std::optional<std::string>& value, int index,
                        PortPlatform platform = kHostPortPlatform, bool hasSocketCan = kHostHasSocketCan);

} // namespace travik
