#include "slcan_channel.h"

#include <algorithm>

namespace travik::slcan {

namespace {

using SteadyClock = std::chrono::steady_clock;

// A reply that has not come in this time never will: the adapter dropped or garbled it.
constexpr std::chrono::seconds kReplyLifetime{1};

const std::string kClose = "C\r";
const std::string kOpen = "O\r";
const std::string kVersion = "V\r";
const std::string kReadStatus = "F\r";

Frame toSlcan(const BusFrame& frame)
{
    Frame out;
    out.id = frame.id;
    out.extended = frame.extended;
    out.remote = frame.remote;
    out.length = frame.length;
    out.data = frame.data;
    return out;
}

BusFrame toBus(const Frame& frame)
{
    BusFrame out;
    out.id = frame.id;
    out.extended = frame.extended;
    out.remote = frame.remote;
    out.length = frame.length;
    if (!frame.remote)
        out.data = frame.data;
    return out;
}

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
                           Timing timing)
    : Channel(std::move(clock), queueCapacity), m_portName(std::move(portName)), m_baud(baud),
      m_timing(timing), m_link(*this, timing.statusPoll)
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
        m_pending.clear();
        m_waitReplies.clear();
    }
    std::string error;
    const auto deadline = SteadyClock::now() + m_timing.open;
    if (!m_link.openPort(QString::fromStdString(m_portName), m_baud, m_timing.open, error)) {
        setError("cannot open the serial port " + m_portName + ": " + error +
                 ". Check that the adapter is plugged in and the port name is right.");
        return false;
    }
    return probe(bitRateKbit, deadline);
}

// Brings the adapter to a known state (channel closed, bit rate set) and checks that something
// answers. C, S and V go out together. A Lawicel-style adapter answers all three (the C with a BELL
// when its channel was already closed), the upstream CANable firmware only the V. The V answer is
// the one line of text; the S answer comes just before it (a late answer to a command of an
// earlier connection can only come first).
bool SlcanChannel::probe(int bitRateKbit, std::chrono::steady_clock::time_point deadline)
{
    const auto isVersionAnswer = [](LineKind kind) {
        return kind == LineKind::Version || kind == LineKind::Other;
    };
    std::unique_lock lock(m_mutex);
    m_probing = true;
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
    m_pending.clear();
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
    const std::string line = encodeFrame(toSlcan(frame));
    if (line.empty())
        return false;
    std::lock_guard lock(m_mutex);
    if (m_linkFailed)
        return false;
    if (m_acknowledges) {
        const auto now = SteadyClock::now();
        expireStalePending(now);
        m_pending.push_back({++m_lastTicket, Awaiting::Transmit, now});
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
    expireStalePending(now);
    m_waitFirst = m_lastTicket + 1;
    m_waitReplies.assign(commands.size(), std::nullopt);
    for (std::size_t i = 0; i < commands.size(); ++i)
        m_pending.push_back({++m_lastTicket, Awaiting::Command, now});
    m_link.write(bytes);
    m_replied.wait_for(lock, m_timing.replies, [this] {
        return m_linkFailed || std::all_of(m_waitReplies.begin(), m_waitReplies.end(),
                                           [](const auto& r) { return r.has_value(); });
    });
    // Commands still unanswered are not waited for any more.
    const uint64_t first = m_waitFirst;
    const uint64_t last = first + commands.size() - 1;
    m_pending.erase(
        std::remove_if(m_pending.begin(), m_pending.end(),
                       [first, last](const Pending& p) { return p.ticket >= first && p.ticket <= last; }),
        m_pending.end());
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
            deliverAt(toBus(line.frame), arrival);
            return;
        }
        std::lock_guard lock(m_mutex);
        takeReply(line);
    });
    const SlcanLineDecoder::Counters after = m_decoder.counters();
    // A dropped line may have been a frame: the loss shows as an overrun, never silently.
    if ((after.malformed != before.malformed || after.overlong != before.overlong) && isStarted())
        noteLostFrames();
    std::lock_guard lock(m_mutex);
    m_counters = after;
}

// Matches a reply to the oldest command waiting for one. An acknowledgement (z/Z) answers only a
// frame and a status reply only an F, so a reply the adapter dropped does not shift every later
// answer: the commands skipped over are taken as unanswered.
void SlcanChannel::takeReply(const Line& line)
{
    if (m_probing) {
        m_probeReplies.push_back(line.kind);
        m_replied.notify_all();
        return;
    }
    if (!m_acknowledges)
        return;
    expireStalePending(SteadyClock::now());
    auto it = m_pending.begin();
    switch (line.kind) {
    case LineKind::TransmitOk:
        it = std::find_if(m_pending.begin(), m_pending.end(),
                          [](const Pending& p) { return p.what == Awaiting::Transmit; });
        break;
    case LineKind::Status:
        it = std::find_if(m_pending.begin(), m_pending.end(),
                          [](const Pending& p) { return p.what == Awaiting::Status; });
        break;
    case LineKind::Ok:
    case LineKind::Error:
        break;
    default:
        return; // a version, serial number or any other text answers nothing we wait for
    }
    if (it == m_pending.end()) {
        if (line.kind == LineKind::Status) // sent on its own when the flags change (USBtin)
            latchTransportFlags(lampBitsFromFlags(line.status));
        return;
    }
    for (auto skipped = m_pending.begin(); skipped != it; ++skipped)
        answer(*skipped, nullptr);
    const Pending pending = *it;
    m_pending.erase(m_pending.begin(), it + 1);
    answer(pending, &line);
}

void SlcanChannel::answer(const Pending& pending, const Line* line)
{
    switch (pending.what) {
    case Awaiting::Command:
        if (m_waitFirst != 0 && pending.ticket >= m_waitFirst &&
            pending.ticket - m_waitFirst < m_waitReplies.size()) {
            if (line)
                m_waitReplies[pending.ticket - m_waitFirst] = line->kind;
            m_replied.notify_all();
        }
        break;
    case Awaiting::Transmit:
        // The adapter refused the frame: its transmit buffer is full, or it cannot send now.
        if (line && line->kind == LineKind::Error)
            latchTransportFlags(kTransmitPending);
        break;
    case Awaiting::Status:
        if (line && line->kind == LineKind::Status)
            latchTransportFlags(lampBitsFromFlags(line->status));
        else if (line && line->kind == LineKind::Error)
            m_statusPolling = false; // no F on this adapter
        break;
    }
}

void SlcanChannel::expireStalePending(std::chrono::steady_clock::time_point now)
{
    while (!m_pending.empty() && now - m_pending.front().sentAt > kReplyLifetime &&
           (m_waitFirst == 0 || m_pending.front().ticket < m_waitFirst)) {
        answer(m_pending.front(), nullptr);
        m_pending.pop_front();
    }
}

void SlcanChannel::failed(const std::string& reason)
{
    {
        std::lock_guard lock(m_mutex);
        m_linkFailed = true;
        m_pending.clear();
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
    const bool asked = std::any_of(m_pending.begin(), m_pending.end(),
                                   [](const Pending& p) { return p.what == Awaiting::Status; });
    if (asked)
        return;
    const auto now = SteadyClock::now();
    expireStalePending(now);
    m_pending.push_back({++m_lastTicket, Awaiting::Status, now});
    m_link.write(kReadStatus);
}

} // namespace travik::slcan
