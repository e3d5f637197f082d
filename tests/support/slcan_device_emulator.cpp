#include "slcan_device_emulator.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace travik::test {

namespace {

bool isHex(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

bool allHex(const std::string& text, std::size_t from, std::size_t count)
{
    for (std::size_t i = from; i < from + count; ++i) {
        if (!isHex(text[i]))
            return false;
    }
    return true;
}

} // namespace

bool isWellFormedFrameLine(const std::string& line)
{
    if (line.empty())
        return false;
    const char type = line[0];
    if (type != 't' && type != 'T' && type != 'r' && type != 'R')
        return false;
    const bool extended = type == 'T' || type == 'R';
    const bool remote = type == 'r' || type == 'R';
    const std::size_t idDigits = extended ? 8 : 3;
    if (line.size() < idDigits + 2 || !allHex(line, 1, idDigits))
        return false;
    const char dlc = line[idDigits + 1];
    if (dlc < '0' || dlc > '8')
        return false;
    const std::size_t dataDigits = remote ? 0 : 2 * static_cast<std::size_t>(dlc - '0');
    return line.size() == idDigits + 2 + dataDigits && allHex(line, idDigits + 2, dataDigits);
}

SlcanDeviceEmulator::SlcanDeviceEmulator(SlcanPersonality personality, int portCount)
    : personality_(std::move(personality))
{
    int wake[2];
    if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        error_ = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
    for (int i = 0; i < portCount; ++i) {
        Port port;
        if (openpty(&port.master, &port.slave, nullptr, nullptr, nullptr) != 0) {
            error_ = std::string("openpty: ") + std::strerror(errno);
            break;
        }
        // Raw before the host opens it: no echo of what the device writes, no line editing.
        termios raw{};
        tcgetattr(port.slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(port.slave, TCSANOW, &raw);
        fcntl(port.master, F_SETFL, fcntl(port.master, F_GETFL) | O_NONBLOCK);
        fcntl(port.master, F_SETFD, FD_CLOEXEC);
        fcntl(port.slave, F_SETFD, FD_CLOEXEC);
        port.path = ttyname(port.slave);
        port.kbit = personality_.defaultKbit;
        ports_.push_back(std::move(port));
    }
    if (error_.empty())
        thread_ = std::thread([this] { run(); });
}

SlcanDeviceEmulator::~SlcanDeviceEmulator()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake();
    if (thread_.joinable())
        thread_.join();
    for (Port& port : ports_)
        closeFds(port);
    if (wakeRead_ >= 0)
        ::close(wakeRead_);
    if (wakeWrite_ >= 0)
        ::close(wakeWrite_);
}

std::string SlcanDeviceEmulator::portPath(int port) const
{
    std::lock_guard lock(mutex_);
    if (port < 0 || std::size_t(port) >= ports_.size())
        return {};
    return ports_[std::size_t(port)].path;
}

int SlcanDeviceEmulator::busSends(const std::string& frameLine)
{
    int count = 0;
    {
        std::lock_guard lock(mutex_);
        if (silent_)
            return 0;
        for (Port& port : ports_) {
            if (port.channelOpen && port.master >= 0) {
                sendLine(port, frameLine);
                ++count;
            }
        }
    }
    wake();
    return count;
}

void SlcanDeviceEmulator::inject(int port, const std::string& bytes)
{
    {
        std::lock_guard lock(mutex_);
        ports_.at(std::size_t(port)).output += bytes;
    }
    wake();
}

void SlcanDeviceEmulator::setBellToEverything(bool on)
{
    std::lock_guard lock(mutex_);
    bellToEverything_ = on;
}

void SlcanDeviceEmulator::setAfterOpen(const std::string& bytes)
{
    std::lock_guard lock(mutex_);
    afterOpen_ = bytes;
}

void SlcanDeviceEmulator::setLineNoise(bool on)
{
    std::lock_guard lock(mutex_);
    lineNoise_ = on;
}

void SlcanDeviceEmulator::setSilent(bool on)
{
    std::lock_guard lock(mutex_);
    silent_ = on;
}

void SlcanDeviceEmulator::setEcho(bool on)
{
    std::lock_guard lock(mutex_);
    echo_ = on;
}

void SlcanDeviceEmulator::setReading(bool on)
{
    {
        std::lock_guard lock(mutex_);
        reading_ = on;
    }
    wake();
}

void SlcanDeviceEmulator::setAnswerDelay(std::chrono::milliseconds delay)
{
    std::lock_guard lock(mutex_);
    answerDelay_ = delay;
}

void SlcanDeviceEmulator::setStatusFlags(uint8_t flags)
{
    std::lock_guard lock(mutex_);
    statusFlags_ = flags;
}

void SlcanDeviceEmulator::unplug(int port)
{
    {
        std::lock_guard lock(mutex_);
        ports_.at(std::size_t(port)).unplugRequested = true;
    }
    wake();
    // The emulator's thread closes the descriptors: one being polled elsewhere would stay open.
    for (int i = 0; i < 2000; ++i) {
        {
            std::lock_guard lock(mutex_);
            if (ports_[std::size_t(port)].master < 0)
                return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::vector<std::string> SlcanDeviceEmulator::commands(int port) const
{
    std::lock_guard lock(mutex_);
    return ports_.at(std::size_t(port)).commands;
}

void SlcanDeviceEmulator::clearCommands(int port)
{
    std::lock_guard lock(mutex_);
    ports_.at(std::size_t(port)).commands.clear();
}

bool SlcanDeviceEmulator::isChannelOpen(int port) const
{
    std::lock_guard lock(mutex_);
    return ports_.at(std::size_t(port)).channelOpen;
}

int SlcanDeviceEmulator::bitRateKbit(int port) const
{
    std::lock_guard lock(mutex_);
    return ports_.at(std::size_t(port)).kbit;
}

void SlcanDeviceEmulator::wake()
{
    if (wakeWrite_ >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeWrite_, &byte, 1);
    }
}

void SlcanDeviceEmulator::run()
{
    std::vector<pollfd> fds;
    std::vector<std::size_t> owners;
    for (;;) {
        fds.clear();
        owners.clear();
        fds.push_back({wakeRead_, POLLIN, 0});
        int timeoutMs = -1;
        {
            std::lock_guard lock(mutex_);
            if (stop_)
                return;
            const auto now = std::chrono::steady_clock::now();
            for (Port& port : ports_) {
                while (!port.delayed.empty() && port.delayed.front().first <= now) {
                    port.output += port.delayed.front().second;
                    port.delayed.pop_front();
                }
                if (!port.delayed.empty()) {
                    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(port.delayed.front().first - now);
                    timeoutMs = timeoutMs < 0 ? int(wait.count()) : std::min(timeoutMs, int(wait.count()));
                }
            }
            for (std::size_t i = 0; i < ports_.size(); ++i) {
                Port& port = ports_[i];
                if (port.unplugRequested && port.master >= 0) {
                    // The device's own end goes; the line stays taken (its slave end open here), so
                    // no other test's pseudo-terminal can take the freed name, and opening it again
                    // fails as for an unplugged adapter.
                    ::close(port.master);
                    port.master = -1;
                    port.channelOpen = false;
                    port.output.clear();
                }
                if (port.master < 0)
                    continue;
                const short events = short((reading_ ? POLLIN : 0) | (port.output.empty() ? 0 : POLLOUT));
                fds.push_back({port.master, events, 0});
                owners.push_back(i);
            }
        }
        if (::poll(fds.data(), nfds_t(fds.size()), timeoutMs) < 0 && errno != EINTR)
            return;
        if (fds[0].revents & POLLIN) {
            char drain[64];
            while (::read(wakeRead_, drain, sizeof drain) > 0) {
            }
        }
        std::lock_guard lock(mutex_);
        for (std::size_t k = 1; k < fds.size(); ++k) {
            Port& port = ports_[owners[k - 1]];
            if (port.master != fds[k].fd)
                continue;
            if ((fds[k].revents & POLLIN) && reading_)
                readFrom(owners[k - 1]);
            if (!port.output.empty()) {
                const ssize_t n = ::write(port.master, port.output.data(), port.output.size());
                if (n > 0)
                    port.output.erase(0, std::size_t(n));
            }
        }
    }
}

void SlcanDeviceEmulator::readFrom(std::size_t index)
{
    char buffer[4096];
    const ssize_t n = ::read(ports_[index].master, buffer, sizeof buffer);
    if (n <= 0)
        return;
    if (echo_)
        ports_[index].output.append(buffer, std::size_t(n));
    ports_[index].input.append(buffer, std::size_t(n));
    std::size_t cr;
    while ((cr = ports_[index].input.find('\r')) != std::string::npos) {
        const std::string line = ports_[index].input.substr(0, cr);
        ports_[index].input.erase(0, cr + 1);
        ports_[index].commands.push_back(line);
        if (echo_)
            continue;
        handle(index, line);
        if (line == "O" && !silent_)
            ports_[index].output += afterOpen_;
    }
}

void SlcanDeviceEmulator::handle(std::size_t index, const std::string& line)
{
    Port& port = ports_[index];
    if (silent_)
        return;
    if (line.empty()) {
        if (personality_.bareCrRepeatsLastCommand) {
            if (!port.lastCommand.empty())
                handle(index, port.lastCommand);
        } else if (personality_.bareCrIsError) {
            refuse(port);
        } else {
            ok(port);
        }
        return;
    }
    port.lastCommand = line;
    if (lineNoise_) {
        // Each byte of an answer sent at half the line speed reads as about two bytes of
        // anything, CR and BELL among them.
        std::string noise;
        for (int i = 0; i < 12; ++i) {
            noiseState_ = noiseState_ * 1103515245u + 12345u;
            noise += char((noiseState_ >> 16) & 0xFF);
        }
        reply(port, noise + "\r");
        return;
    }
    if (bellToEverything_) {
        reply(port, "\a");
        return;
    }
    static constexpr int kRates[] = {10, 20, 50, 100, 125, 250, 500, 800, 1000};
    switch (line[0]) {
    case 'S':
        if (line.size() != 2 || line[1] < '0' || line[1] > '8' || port.channelOpen) {
            refuse(port);
        } else {
            port.kbit = line[1] == '7' ? personality_.s7Kbit : kRates[line[1] - '0'];
            ok(port);
        }
        return;
    case 'O':
        if (line.size() != 1 || port.channelOpen || port.kbit == 0) {
            refuse(port);
        } else {
            port.channelOpen = true;
            ok(port);
        }
        return;
    case 'C':
        if (line.size() != 1 || (!port.channelOpen && personality_.closeWhenClosedIsError)) {
            refuse(port);
        } else {
            port.channelOpen = false;
            ok(port);
        }
        return;
    case 'V':
        if (line.size() == 1)
            reply(port, personality_.versionReply + "\r");
        else
            refuse(port);
        return;
    case 'F':
        if (line.size() != 1 || !personality_.answersStatus ||
            (personality_.statusNeedsOpenChannel && !port.channelOpen)) {
            refuse(port);
        } else {
            char text[8];
            std::snprintf(text, sizeof text, "F%02X\r", unsigned(statusFlags_));
            reply(port, text);
            if (personality_.statusClearsOnRead)
                statusFlags_ = 0;
        }
        return;
    case 't':
    case 'T':
    case 'r':
    case 'R':
        handleFrame(index, line);
        return;
    default:
        refuse(port);
    }
}

void SlcanDeviceEmulator::handleFrame(std::size_t index, const std::string& line)
{
    Port& port = ports_[index];
    if (!isWellFormedFrameLine(line) || (!port.channelOpen && !personality_.transmitsWhileClosed)) {
        refuse(port);
        return;
    }
    switch (personality_.transmitAck) {
    case SlcanPersonality::TransmitAck::LetterZ:
        reply(port, line[0] == 't' || line[0] == 'r' ? "z\r" : "Z\r");
        break;
    case SlcanPersonality::TransmitAck::Cr:
        reply(port, "\r");
        break;
    case SlcanPersonality::TransmitAck::None:
        break;
    }
    for (std::size_t i = 0; i < ports_.size(); ++i) {
        if (i != index && ports_[i].channelOpen && ports_[i].master >= 0)
            sendLine(ports_[i], line);
    }
}

void SlcanDeviceEmulator::reply(Port& port, const std::string& bytes)
{
    if (answerDelay_.count() > 0)
        port.delayed.emplace_back(std::chrono::steady_clock::now() + answerDelay_, bytes);
    else
        port.output += bytes;
}

void SlcanDeviceEmulator::ok(Port& port)
{
    if (personality_.repliesOk)
        reply(port, "\r");
}

void SlcanDeviceEmulator::refuse(Port& port)
{
    if (personality_.bellOnError)
        reply(port, "\a");
}

void SlcanDeviceEmulator::sendLine(Port& port, const std::string& frameLine)
{
    port.output += frameLine;
    if (personality_.timestamps) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - started_)
                            .count();
        char stamp[8];
        std::snprintf(stamp, sizeof stamp, "%04X", unsigned(ms % 60000));
        port.output += stamp;
    }
    port.output += '\r';
}

void SlcanDeviceEmulator::closeFds(Port& port)
{
    if (port.master >= 0)
        ::close(port.master);
    if (port.slave >= 0)
        ::close(port.slave);
    port.master = -1;
    port.slave = -1;
    port.channelOpen = false;
    port.output.clear();
    port.delayed.clear();
}

} // namespace travik::test
