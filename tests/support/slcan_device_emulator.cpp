#include "slcan_device_emulator.h"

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
    : m_personality(std::move(personality))
{
    int wake[2];
    if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        m_error = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    m_wakeRead = wake[0];
    m_wakeWrite = wake[1];
    for (int i = 0; i < portCount; ++i) {
        Port port;
        if (openpty(&port.master, &port.slave, nullptr, nullptr, nullptr) != 0) {
            m_error = std::string("openpty: ") + std::strerror(errno);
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
        port.kbit = m_personality.defaultKbit;
        m_ports.push_back(std::move(port));
    }
    if (m_error.empty())
        m_thread = std::thread([this] { run(); });
}

SlcanDeviceEmulator::~SlcanDeviceEmulator()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    wake();
    if (m_thread.joinable())
        m_thread.join();
    for (Port& port : m_ports)
        closeFds(port);
    if (m_wakeRead >= 0)
        ::close(m_wakeRead);
    if (m_wakeWrite >= 0)
        ::close(m_wakeWrite);
}

std::string SlcanDeviceEmulator::portPath(int port) const
{
    std::lock_guard lock(m_mutex);
    if (port < 0 || std::size_t(port) >= m_ports.size())
        return {};
    return m_ports[std::size_t(port)].path;
}

int SlcanDeviceEmulator::busSends(const std::string& frameLine)
{
    int count = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_silent)
            return 0;
        for (Port& port : m_ports) {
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
        std::lock_guard lock(m_mutex);
        m_ports.at(std::size_t(port)).output += bytes;
    }
    wake();
}

void SlcanDeviceEmulator::setBellToEverything(bool on)
{
    std::lock_guard lock(m_mutex);
    m_bellToEverything = on;
}

void SlcanDeviceEmulator::setAfterOpen(const std::string& bytes)
{
    std::lock_guard lock(m_mutex);
    m_afterOpen = bytes;
}

void SlcanDeviceEmulator::setLineNoise(bool on)
{
    std::lock_guard lock(m_mutex);
    m_lineNoise = on;
}

void SlcanDeviceEmulator::setSilent(bool on)
{
    std::lock_guard lock(m_mutex);
    m_silent = on;
}

void SlcanDeviceEmulator::setStatusFlags(uint8_t flags)
{
    std::lock_guard lock(m_mutex);
    m_statusFlags = flags;
}

void SlcanDeviceEmulator::unplug(int port)
{
    {
        std::lock_guard lock(m_mutex);
        m_ports.at(std::size_t(port)).unplugRequested = true;
    }
    wake();
    // The emulator's thread closes the descriptors: one being polled elsewhere would stay open.
    for (int i = 0; i < 2000; ++i) {
        {
            std::lock_guard lock(m_mutex);
            if (m_ports[std::size_t(port)].master < 0)
                return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::vector<std::string> SlcanDeviceEmulator::commands(int port) const
{
    std::lock_guard lock(m_mutex);
    return m_ports.at(std::size_t(port)).commands;
}

void SlcanDeviceEmulator::clearCommands(int port)
{
    std::lock_guard lock(m_mutex);
    m_ports.at(std::size_t(port)).commands.clear();
}

bool SlcanDeviceEmulator::isChannelOpen(int port) const
{
    std::lock_guard lock(m_mutex);
    return m_ports.at(std::size_t(port)).channelOpen;
}

int SlcanDeviceEmulator::bitRateKbit(int port) const
{
    std::lock_guard lock(m_mutex);
    return m_ports.at(std::size_t(port)).kbit;
}

void SlcanDeviceEmulator::wake()
{
    if (m_wakeWrite >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wakeWrite, &byte, 1);
    }
}

void SlcanDeviceEmulator::run()
{
    std::vector<pollfd> fds;
    std::vector<std::size_t> owners;
    for (;;) {
        fds.clear();
        owners.clear();
        fds.push_back({m_wakeRead, POLLIN, 0});
        {
            std::lock_guard lock(m_mutex);
            if (m_stop)
                return;
            for (std::size_t i = 0; i < m_ports.size(); ++i) {
                Port& port = m_ports[i];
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
                const short events = short(POLLIN | (port.output.empty() ? 0 : POLLOUT));
                fds.push_back({port.master, events, 0});
                owners.push_back(i);
            }
        }
        if (::poll(fds.data(), nfds_t(fds.size()), -1) < 0 && errno != EINTR)
            return;
        if (fds[0].revents & POLLIN) {
            char drain[64];
            while (::read(m_wakeRead, drain, sizeof drain) > 0) {
            }
        }
        std::lock_guard lock(m_mutex);
        for (std::size_t k = 1; k < fds.size(); ++k) {
            Port& port = m_ports[owners[k - 1]];
            if (port.master != fds[k].fd)
                continue;
            if (fds[k].revents & POLLIN)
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
    const ssize_t n = ::read(m_ports[index].master, buffer, sizeof buffer);
    if (n <= 0)
        return;
    m_ports[index].input.append(buffer, std::size_t(n));
    std::size_t cr;
    while ((cr = m_ports[index].input.find('\r')) != std::string::npos) {
        const std::string line = m_ports[index].input.substr(0, cr);
        m_ports[index].input.erase(0, cr + 1);
        m_ports[index].commands.push_back(line);
        handle(index, line);
        if (line == "O" && !m_silent)
            m_ports[index].output += m_afterOpen;
    }
}

void SlcanDeviceEmulator::handle(std::size_t index, const std::string& line)
{
    Port& port = m_ports[index];
    if (m_silent)
        return;
    if (line.empty()) {
        if (m_personality.bareCrRepeatsLastCommand) {
            if (!port.lastCommand.empty())
                handle(index, port.lastCommand);
        } else if (m_personality.bareCrIsError) {
            refuse(port);
        } else {
            ok(port);
        }
        return;
    }
    port.lastCommand = line;
    if (m_lineNoise) {
        // Each byte of an answer sent at half the line speed reads as about two bytes of
        // anything, CR and BELL among them.
        std::string noise;
        for (int i = 0; i < 12; ++i) {
            m_noiseState = m_noiseState * 1103515245u + 12345u;
            noise += char((m_noiseState >> 16) & 0xFF);
        }
        reply(port, noise + "\r");
        return;
    }
    if (m_bellToEverything) {
        reply(port, "\a");
        return;
    }
    static constexpr int kRates[] = {10, 20, 50, 100, 125, 250, 500, 800, 1000};
    switch (line[0]) {
    case 'S':
        if (line.size() != 2 || line[1] < '0' || line[1] > '8' || port.channelOpen) {
            refuse(port);
        } else {
            port.kbit = line[1] == '7' ? m_personality.s7Kbit : kRates[line[1] - '0'];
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
        if (line.size() != 1 || (!port.channelOpen && m_personality.closeWhenClosedIsError)) {
            refuse(port);
        } else {
            port.channelOpen = false;
            ok(port);
        }
        return;
    case 'V':
        if (line.size() == 1)
            reply(port, m_personality.versionReply + "\r");
        else
            refuse(port);
        return;
    case 'F':
        if (line.size() != 1 || !m_personality.answersStatus ||
            (m_personality.statusNeedsOpenChannel && !port.channelOpen)) {
            refuse(port);
        } else {
            char text[8];
            std::snprintf(text, sizeof text, "F%02X\r", unsigned(m_statusFlags));
            reply(port, text);
            if (m_personality.statusClearsOnRead)
                m_statusFlags = 0;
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
    Port& port = m_ports[index];
    if (!isWellFormedFrameLine(line) || (!port.channelOpen && !m_personality.transmitsWhileClosed)) {
        refuse(port);
        return;
    }
    switch (m_personality.transmitAck) {
    case SlcanPersonality::TransmitAck::LetterZ:
        reply(port, line[0] == 't' || line[0] == 'r' ? "z\r" : "Z\r");
        break;
    case SlcanPersonality::TransmitAck::Cr:
        reply(port, "\r");
        break;
    case SlcanPersonality::TransmitAck::None:
        break;
    }
    for (std::size_t i = 0; i < m_ports.size(); ++i) {
        if (i != index && m_ports[i].channelOpen && m_ports[i].master >= 0)
            sendLine(m_ports[i], line);
    }
}

void SlcanDeviceEmulator::reply(Port& port, const std::string& bytes)
{
    port.output += bytes;
}

void SlcanDeviceEmulator::ok(Port& port)
{
    if (m_personality.repliesOk)
        reply(port, "\r");
}

void SlcanDeviceEmulator::refuse(Port& port)
{
    if (m_personality.bellOnError)
        reply(port, "\a");
}

void SlcanDeviceEmulator::sendLine(Port& port, const std::string& frameLine)
{
    port.output += frameLine;
    if (m_personality.timestamps) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - m_started)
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
}

} // namespace travik::test
