// An SLCAN adapter on pseudo-terminals, for tests: the host opens portPath(n) like a serial port.
// It answers each port's commands in the manner of one personality. With two or more ports it is
// one bus: a frame sent on one port is received on every other port whose CAN channel is open.
#pragma once

#include "slcan_personality.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <utility>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace travik::test {

class SlcanDeviceEmulator {
public:
    explicit SlcanDeviceEmulator(SlcanPersonality personality, int portCount = 1);
    ~SlcanDeviceEmulator();
    SlcanDeviceEmulator(const SlcanDeviceEmulator&) = delete;
    SlcanDeviceEmulator& operator=(const SlcanDeviceEmulator&) = delete;

    // Empty when the pseudo-terminals could not be made; then error() says why.
    std::string portPath(int port = 0) const;
    const std::string& error() const { return error_; }
    const SlcanPersonality& personality() const { return personality_; }

    // Another node on the bus sends a frame line ("t1232AABB", no CR): every port with an open
    // CAN channel receives it. Returns how many ports did.
    int busSends(const std::string& frameLine);
    // Bytes written to the host as they are (garbage, overlong lines, partial lines).
    void inject(int port, const std::string& bytes);
    void setBellToEverything(bool on);
    // Bytes written right behind the answer to every O, in the same write (frames the adapter
    // received as its channel opened).
    void setAfterOpen(const std::string& bytes);
    // Answers every command with garbled bytes, as an adapter talking at another line speed.
    void setLineNoise(bool on);
    void setSilent(bool on); // stops answering anything
    // Sends back every byte the host writes and answers nothing, as a loopback plug, a terminal or
    // a modem with its echo on does.
    void setEcho(bool on);
    // Stops (false) or resumes taking bytes from the host, as a hung adapter does: the line's
    // buffer fills and the host's writes stop completing.
    void setReading(bool on);
    // Every answer to a command or a frame leaves this long after the command came, as over a slow
    // link (a Bluetooth serial bridge, a serial server on the network).
    void setAnswerDelay(std::chrono::milliseconds delay);
    void setStatusFlags(uint8_t flags);
    // Closes the device's end of the line, as unplugging the adapter does.
    void unplug(int port);

    // The lines the host wrote on a port, without their CR, oldest first.
    std::vector<std::string> commands(int port = 0) const;
    void clearCommands(int port = 0);
    bool isChannelOpen(int port = 0) const;
    int bitRateKbit(int port = 0) const;

private:
    struct Port {
        int master = -1;
        int slave = -1;
        std::string path;
        std::string input;
        std::string output;
        std::deque<std::pair<std::chrono::steady_clock::time_point, std::string>> delayed; // answers not due yet
        std::string lastCommand;
        std::vector<std::string> commands;
        bool channelOpen = false;
        int kbit = 0;
        bool unplugRequested = false;
    };

    void run();
    void wake();
    void readFrom(std::size_t index);
    void handle(std::size_t index, const std::string& line);
    void handleFrame(std::size_t index, const std::string& line);
    void reply(Port& port, const std::string& bytes);
    void ok(Port& port);
    void refuse(Port& port);
    void sendLine(Port& port, const std::string& frameLine);
    void closeFds(Port& port);

    const SlcanPersonality personality_;
    std::string error_;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();

    mutable std::mutex mutex_; // guards everything below
    std::vector<Port> ports_;
    bool stop_ = false;
    bool bellToEverything_ = false;
    std::string afterOpen_;
    bool lineNoise_ = false;
    uint32_t noiseState_ = 12345;
    bool silent_ = false;
    bool echo_ = false;
    bool reading_ = true;
    std::chrono::milliseconds answerDelay_{0};
    uint8_t statusFlags_ = 0;

    std::thread thread_;
};

// True when the frame line is well-formed SLCAN ("t1232AABB", "R1FFFFFFF0"), checked apart from the
// library's own codec.
bool isWellFormedFrameLine(const std::string& line);

} // namespace travik::test
