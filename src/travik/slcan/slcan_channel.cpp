#include "slcan_channel.h"

#include <algorithm>
#include <limits>

namespace travik::slcan {

namespace {

using SteadyClock = std::chrono::steady_clock;

// A reply that has not come in this time never will: the adapter dropped or garbled it.
constexpr std::chrono::seconds kReplyLifetime{1};

const std::string kClose = "C\r";
const std::string kOpen = "O\r";
const std::string kVersion = "V\r";
const std::string kReadStatus = "F\r";

} // namespace

uint8_t SlcanChannel::lampBitsFromFlags(uint8_t flags)
{
    uint8_t bits = 0;
    if (flags & 0x09) // receive FIFO full, data overrun
        bits |= kOverrun;
    if (flags & 0x02) // transmit FIFO full
        bits |= kTransmitPending;
    if (flags & 0x24) // error warning, error passive
        bits |= kWarning;
    if (flags & 0x80) // bus error (bus-off on USBtin)
        bits |= kBusOff;
    // 0x40, arbitration lost, is ordinary on a shared bus and no alarm.
    return bits;
}

SlcanChannel::SlcanChannel(std::string portName, int baud, ClockPtr clock, std::size_t queueCapacity,
                           Timing timing, SerialLink::Hooks linkHooks)
    : Channel(std::move(clock), queueCapacity), m_portName(std::move(portName)), m_baud(baud),
      m_timing(timing), m_link(*this, timing.statusPoll, std::move(linkHooks))
{
}

SlcanChannel::~SlcanChannel()
{
    close();
    m_link.closePort();
}

bool SlcanChannel::acknowledges() const
{
    std::lock_guard lock(m_mutex);
    return m_acknowledges;
}

SlcanLineDecoder::Counters SlcanChannel::lineCounters() const
{
    std::lock_guard lock(m_mutex);
    return m_counters;
}

std::string SlcanChannel::describePort() const
{
    return m_portName + " at " + std::to_string(m_baud) + " Bd";
}

bool SlcanChannel::openTransport(int bitRateKbit, bool)
{
    m_link.closePort();
    m_decoder.reset();
    {
        std::lock_guard lock(m_mutex);
        m_acknowledges = true;
        m_statusPolling = true;
        m_linkFailed = false;
        m_replies.clear();
        m_waitReplies.clear();
    }
    std::string error;
    const auto deadline = SteadyClock::now() + m_timing.open;
    if (!m_link.openPort(m_portName, m_baud, m_timing.open, error)) {
        setError("cannot open the serial port " + m_portName + ": " + error +
                 ". Check that the adapter is plugged in and the port name is right.");
        return false;
    }
    return probe(bitRateKbit, deadline);
}

// Brings the adapter to a known state (channel closed, bit rate set) and checks that an adapter
// answers. C, S and V go out together. A Lawicel-style adapter answers all three (the C with a BELL
// when its channel was already closed), the upstream CANable firmware only the V. The V answer is
// the one line of text; the S answer comes just before it (a late answer to a command of an
// earlier connection can only come first). An adapter talking at another line speed sends what
// reads as garbled lines: without a well-formed version or serial-number line among them, that is
// no adapter answering.
bool SlcanChannel::probe(int bitRateKbit, std::chrono::steady_clock::time_point deadline)
{
    const auto isVersionAnswer = [](LineKind kind) {
        return kind == LineKind::Version || kind == LineKind::Serial || kind == LineKind::Other;
    };
    const auto isWellFormedIdentity = [](LineKind kind) {
        return kind == LineKind::Version || kind == LineKind::Serial;
    };
    std::unique_lock lock(m_mutex);
    m_probing = true;
    m_probeHeardNoise = false;
    m_probeReplies.clear();
    m_link.write(kClose + encodeBitRate(bitRateKbit) + kVersion);
    m_replied.wait_until(lock, deadline, [this, &isVersionAnswer] {
        return m_linkFailed || std::any_of(m_probeReplies.begin(), m_probeReplies.end(), isVersionAnswer);
    });
    m_probing = false;
    const std::vector<LineKind> replies = std::move(m_probeReplies);
    m_probeReplies.clear();
    if (m_linkFailed)
        return false;
    if (m_probeHeardNoise && std::none_of(replies.begin(), replies.end(), isWellFormedIdentity)) {
        lock.unlock();
        setError("what comes from " + describePort() + " is no SLCAN answer but garbled bytes. Check the "
                 "serial line speed (slcan:<port>@<baud>; a CAN232 from the factory talks at 57600 Bd).");
        return false;
    }
    if (replies.empty()) {
        lock.unlock();
        setError("no SLCAN adapter answers on " + describePort() +
                 ". Check the port name, the serial baud rate (slcan:<port>@<baud>) and the adapter.");
        return false;
    }
    // Without a text line, either the V answer is late (two replies) or the adapter answered V
    // with a CR or BELL (three).
    const auto version = std::find_if(replies.begin(), replies.end(), isVersionAnswer);
    std::size_t before = std::size_t(version - replies.begin());
    if (version == replies.end())
        before = replies.size() >= 3 ? replies.size() - 1 : replies.size();
    m_acknowledges = before >= 2;
    if (m_acknowledges && replies[before - 1] == LineKind::Error) {
        lock.unlock();
        setError("the adapter on " + m_portName + " refused the bit rate " + std::to_string(bitRateKbit) +
                 " kbit/s");
        return false;
    }
    return true;
}

void SlcanChannel::closeTransport()
{
    // The adapter stops putting frames on the line; the link writes what is queued before it ends.
    m_link.write(kClose);
    m_link.closePort();
    std::lock_guard lock(m_mutex);
    m_replies.clear();
    m_probing = false;
}

bool SlcanChannel::startTransport()
{
    const Replies replies = exchange({kOpen});
    if (replies[0] == LineKind::Error) {
        setError("the adapter on " + m_portName + " refused to open the CAN channel");
        return false;
    }
    return !hasFailed();
}

bool SlcanChannel::stopTransport()
{
    // A BELL only means the channel was closed already.
    exchange({kClose});
    return !hasFailed();
}

bool SlcanChannel::sendTransport(const BusFrame& frame)
{
    const std::string line = encodeFrame(frame);
    if (line.empty())
        return false;
    std::lock_guard lock(m_mutex);
    if (m_linkFailed)
        return false;
    if (m_acknowledges) {
        const auto now = SteadyClock::now();
        expireStaleReplies(now);
        m_replies.expect(Awaiting::Transmit, now);
    }
    m_link.write(line);
    return true;
}

bool SlcanChannel::setBitRateTransport(int bitRateKbit, bool)
{
    std::vector<std::string> commands = {kClose, encodeBitRate(bitRateKbit)};
    const bool restart = isStarted();
    if (restart)
        commands.push_back(kOpen);
    const Replies replies = exchange(commands);
    if (replies[1] == LineKind::Error) {
        setError("the adapter on " + m_portName + " refused the bit rate " + std::to_string(bitRateKbit) +
                 " kbit/s");
        return false;
    }
    if (restart && replies[2] == LineKind::Error) {
        setError("the adapter on " + m_portName + " refused to reopen the CAN channel");
        return false;
    }
    return !hasFailed();
}

bool SlcanChannel::resetTransport()
{
    const Replies replies = exchange({kClose, encodeBitRate(bitRate())});
    {
        std::lock_guard lock(m_mutex);
        m_statusPolling = true;
    }
    return replies[1] != LineKind::Error && !hasFailed();
}

SlcanChannel::Replies SlcanChannel::exchange(const std::vector<std::string>& commands)
{
    Replies replies(commands.size());
    std::string bytes;
    for (const std::string& command : commands)
        bytes += command;
    std::unique_lock lock(m_mutex);
    if (m_linkFailed)
        return replies;
    if (!m_acknowledges) {
        m_link.write(bytes);
        return replies;
    }
    const auto now = SteadyClock::now();
    expireStaleReplies(now);
    m_waitFirst = m_replies.lastTicket() + 1;
    m_waitReplies.assign(commands.size(), std::nullopt);
    for (std::size_t i = 0; i < commands.size(); ++i)
        m_replies.expect(Awaiting::Command, now);
    m_link.write(bytes);
    m_replied.wait_for(lock, m_timing.replies, [this] {
        return m_linkFailed || std::all_of(m_waitReplies.begin(), m_waitReplies.end(),
                                           [](const auto& r) { return r.has_value(); });
    });
    // Commands still unanswered are not waited for any more.
    m_replies.forget(m_waitFirst, m_waitFirst + commands.size() - 1);
    replies.swap(m_waitReplies);
    m_waitReplies.clear();
    m_waitFirst = 0;
    return replies;
}

void SlcanChannel::received(const char* data, std::size_t size)
{
    const int64_t arrival = nowMicroseconds();
    const SlcanLineDecoder::Counters before = m_decoder.counters();
    m_decoder.feed(std::string_view(data, size), [this, arrival](const Line& line) {
        if (line.kind == LineKind::Frame) {
            deliverAt(line.frame, arrival);
            return;
        }
        std::lock_guard lock(m_mutex);
        takeReply(line);
    });
    const SlcanLineDecoder::Counters after = m_decoder.counters();
    const bool dropped = after.malformed != before.malformed || after.overlong != before.overlong;
    // A dropped line may have been a frame: the loss shows as an overrun, never silently.
    if (dropped && isStarted())
        noteLostFrames();
    std::lock_guard lock(m_mutex);
    m_counters = after;
    if (dropped && m_probing)
        m_probeHeardNoise = true;
}

// Replies while the adapter is probed are collected as they come; later ones go to the matcher,
// which says which waiting line each one answers (see ReplyMatcher::take).
void SlcanChannel::takeReply(const Line& line)
{
    if (m_probing) {
        m_probeReplies.push_back(line.kind);
        m_replied.notify_all();
        return;
    }
    if (!m_acknowledges)
        return;
    expireStaleReplies(SteadyClock::now());
    const std::vector<ReplyMatcher::Outcome> outcomes = m_replies.take(line.kind);
    if (outcomes.empty() && line.kind == LineKind::Status) // sent on its own when the flags change (USBtin)
        latchTransportFlags(lampBitsFromFlags(line.status));
    settle(outcomes, &line);
}

// `line` answered the last outcome that has a reply; the others lost theirs.
void SlcanChannel::settle(const std::vector<ReplyMatcher::Outcome>& outcomes, const Line* line)
{
    for (const ReplyMatcher::Outcome& outcome : outcomes) {
        const std::optional<LineKind> reply = outcome.reply;
        switch (outcome.pending.what) {
        case Awaiting::Command: {
            const uint64_t ticket = outcome.pending.ticket;
            if (m_waitFirst != 0 && ticket >= m_waitFirst && ticket - m_waitFirst < m_waitReplies.size()) {
                m_waitReplies[ticket - m_waitFirst] = reply;
                m_replied.notify_all();
            }
            break;
        }
        case Awaiting::Transmit:
            // The adapter refused the frame: its transmit buffer is full, or it cannot send now.
            if (reply == LineKind::Error)
                latchTransportFlags(kTransmitPending);
            break;
        case Awaiting::Status:
            if (reply == LineKind::Status && line)
                latchTransportFlags(lampBitsFromFlags(line->status));
            else if (reply == LineKind::Error)
                m_statusPolling = false; // no F on this adapter
            break;
        }
    }
}

void SlcanChannel::expireStaleReplies(std::chrono::steady_clock::time_point now)
{
    const uint64_t keepFrom = m_waitFirst != 0 ? m_waitFirst : std::numeric_limits<uint64_t>::max();
    settle(m_replies.expire(now, kReplyLifetime, keepFrom), nullptr);
}

void SlcanChannel::failed(const std::string& reason)
{
    {
        std::lock_guard lock(m_mutex);
        m_linkFailed = true;
        m_replies.clear();
        m_replied.notify_all();
    }
    reportFailure("the serial port " + m_portName + " failed (" + reason +
                  "); the adapter was unplugged or its line closed. Press Init to connect again.");
}

// Reads the adapter's error flags regularly while the channel runs, so a status read shows what
// happened since the last one without waiting for the adapter.
void SlcanChannel::tick()
{
    if (!isStarted())
        return;
    std::lock_guard lock(m_mutex);
    if (!m_acknowledges || !m_statusPolling || m_linkFailed)
        return;
    if (m_replies.isAwaiting(Awaiting::Status))
        return;
    const auto now = SteadyClock::now();
    expireStaleReplies(now);
    m_replies.expect(Awaiting::Status, now);
    m_link.write(kReadStatus);
}

} // namespace travik::slcan
