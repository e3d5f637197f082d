#include "slcan_channel.h"

#include <algorithm>
#include <limits>

namespace travik::slcan {

namespace {

using SteadyClock = std::chrono::steady_clock;

// A reply that has not come in this time never will: the adapter dropped or garbled it. A link
// whose answers take longer (the answer wait raised for it) keeps them waiting as long: a late
// answer taken for lost would be paired with the next line waiting, and every later one after it.
constexpr std::chrono::milliseconds kShortestReplyLifetime{1000};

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
    : Channel(std::move(clock), queueCapacity), portName_(std::move(portName)), baud_(baud),
      timing_(timing), replyLifetime_(std::max(kShortestReplyLifetime, timing.replies)), link_(*this, timing.statusPoll, std::move(linkHooks))
{
}

SlcanChannel::~SlcanChannel()
{
    close();
    link_.closePort();
}

bool SlcanChannel::acknowledges() const
{
    std::lock_guard lock(stateMutex_);
    return acknowledges_;
}

SlcanLineDecoder::Counters SlcanChannel::lineCounters() const
{
    std::lock_guard lock(stateMutex_);
    return counters_;
}

std::string SlcanChannel::describePort() const
{
    return portName_ + " at " + std::to_string(baud_) + " Bd";
}

bool SlcanChannel::openTransport(int bitRateKbit, bool)
{
    link_.closePort();
    decoder_.reset();
    {
        std::lock_guard lock(stateMutex_);
        acknowledges_ = true;
        statusPolling_ = true;
        linkFailed_ = false;
        replies_.clear();
        waitReplies_.clear();
    }
    std::string error;
    const auto deadline = SteadyClock::now() + timing_.open;
    switch (link_.openPort(portName_, baud_, timing_.open, error)) {
    case SerialLink::OpenResult::Opened:
        break;
    case SerialLink::OpenResult::InUse:
        setError("the serial port " + portName_ + " is " + error +
                 ". Only one program at a time can use an adapter: close the other one (or its "
                 "connection), then press Init again.");
        return false;
    case SerialLink::OpenResult::Failed:
        setError("cannot open the serial port " + portName_ + ": " + error +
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
// no adapter answering. No adapter repeats a command: a line that does is an echo of the port (a
// loopback plug, a terminal, a modem), and every frame sent would come back as received.
bool SlcanChannel::probe(int bitRateKbit, std::chrono::steady_clock::time_point deadline)
{
    const auto isVersionAnswer = [](LineKind kind) {
        return kind == LineKind::Version || kind == LineKind::Serial || kind == LineKind::Other;
    };
    const auto isWellFormedIdentity = [](LineKind kind) {
        return kind == LineKind::Version || kind == LineKind::Serial;
    };
    const std::vector<std::string> commands = {kClose, encodeBitRate(bitRateKbit), kVersion};
    std::unique_lock lock(stateMutex_);
    probing_ = true;
    probeHeardNoise_ = false;
    probeHeardEcho_ = false;
    probeReplies_.clear();
    probeCommands_.clear();
    std::string bytes;
    for (const std::string& command : commands) {
        bytes += command;
        probeCommands_.push_back(command.substr(0, command.size() - 1));
    }
    link_.write(bytes);
    replied_.wait_until(lock, deadline, [this, &isVersionAnswer] {
        return linkFailed_ || std::any_of(probeReplies_.begin(), probeReplies_.end(), isVersionAnswer);
    });
    probing_ = false;
    const std::vector<LineKind> replies = std::move(probeReplies_);
    probeReplies_.clear();
    if (linkFailed_)
        return false;
    if (probeHeardNoise_ && std::none_of(replies.begin(), replies.end(), isWellFormedIdentity)) {
        lock.unlock();
        setError("what comes from " + describePort() + " is no SLCAN answer but garbled bytes. Check the "
                 "serial line speed (slcan:<port>@<baud>; a CAN232 from the factory talks at 57600 Bd).");
        return false;
    }
    if (probeHeardEcho_) {
        lock.unlock();
        setError(describePort() + " sends back what is written to it: an echo (a loopback plug, a terminal "
                 "or a modem, or a serial line with its echo on), not an SLCAN adapter answering. Check "
                 "the port name, or turn the line's echo off.");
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
    acknowledges_ = before >= 2;
    if (acknowledges_ && replies[before - 1] == LineKind::Error) {
        lock.unlock();
        setError("the adapter on " + portName_ + " refused the bit rate " + std::to_string(bitRateKbit) +
                 " kbit/s");
        return false;
    }
    return true;
}

void SlcanChannel::closeTransport()
{
    // The adapter stops putting frames on the line; the link writes what is queued before it ends.
    link_.write(kClose);
    link_.closePort();
    std::lock_guard lock(stateMutex_);
    replies_.clear();
    probing_ = false;
}

bool SlcanChannel::startTransport()
{
    const std::optional<Replies> replies = exchange({kOpen});
    if (!replies)
        return false;
    if ((*replies)[0] == LineKind::Error) {
        setError("the adapter on " + portName_ + " refused to open the CAN channel");
        return false;
    }
    return !hasFailed();
}

bool SlcanChannel::stopTransport()
{
    // A BELL only means the channel was closed already.
    return exchange({kClose}) && !hasFailed();
}

bool SlcanChannel::sendTransport(const BusFrame& frame)
{
    const std::string line = encodeFrame(frame);
    if (line.empty())
        return false;
    std::lock_guard lock(stateMutex_);
    if (linkFailed_)
        return false;
    if (!link_.write(line, SerialLink::Kind::Frame)) {
        latchTransportFlags(kTransmitPending);
        setError("the adapter on " + portName_ + " takes no more bytes: what was sent before still waits "
                 "to be written, and the frame was not sent");
        return false;
    }
    if (acknowledges_) {
        const auto now = SteadyClock::now();
        expireStaleReplies(now);
        replies_.expect(Awaiting::Transmit, now);
    }
    return true;
}

// TP is lit while the adapter takes no more frames; a refused frame also lights it until the
// next status read.
void SlcanChannel::poll()
{
    setTransportFlags(link_.queueFull() ? kTransmitPending : 0);
}

bool SlcanChannel::setBitRateTransport(int bitRateKbit, bool)
{
    std::vector<std::string> commands = {kClose, encodeBitRate(bitRateKbit)};
    const bool restart = isStarted();
    if (restart)
        commands.push_back(kOpen);
    const std::optional<Replies> replies = exchange(commands);
    if (!replies)
        return false;
    if ((*replies)[1] == LineKind::Error) {
        setError("the adapter on " + portName_ + " refused the bit rate " + std::to_string(bitRateKbit) +
                 " kbit/s");
        return false;
    }
    if (restart && (*replies)[2] == LineKind::Error) {
        setError("the adapter on " + portName_ + " refused to reopen the CAN channel");
        return false;
    }
    return !hasFailed();
}

bool SlcanChannel::resetTransport()
{
    const std::optional<Replies> replies = exchange({kClose, encodeBitRate(bitRate())});
    {
        std::lock_guard lock(stateMutex_);
        statusPolling_ = true;
    }
    return replies && (*replies)[1] != LineKind::Error && !hasFailed();
}

std::optional<SlcanChannel::Replies> SlcanChannel::exchange(const std::vector<std::string>& commands)
{
    Replies replies(commands.size());
    std::string bytes;
    for (const std::string& command : commands)
        bytes += command;
    std::unique_lock lock(stateMutex_);
    if (linkFailed_)
        return replies;
    if (!link_.write(bytes)) {
        lock.unlock();
        setError("the adapter on " + portName_ + " takes no more bytes: commands and frames sent before "
                 "still wait to be written. Check the adapter; Init connects again.");
        return std::nullopt;
    }
    if (!acknowledges_)
        return replies;
    const auto now = SteadyClock::now();
    expireStaleReplies(now);
    waitFirst_ = replies_.lastTicket() + 1;
    waitReplies_.assign(commands.size(), std::nullopt);
    for (std::size_t i = 0; i < commands.size(); ++i)
        replies_.expect(Awaiting::Command, now);
    replied_.wait_for(lock, timing_.replies, [this] {
        return linkFailed_ || std::all_of(waitReplies_.begin(), waitReplies_.end(),
                                           [](const auto& r) { return r.has_value(); });
    });
    // Commands still unanswered are not waited for any more.
    replies_.forget(waitFirst_, waitFirst_ + commands.size() - 1);
    replies.swap(waitReplies_);
    waitReplies_.clear();
    waitFirst_ = 0;
    return replies;
}

void SlcanChannel::received(const char* data, std::size_t size)
{
    const int64_t arrival = nowMicroseconds();
    const SlcanLineDecoder::Counters before = decoder_.counters();
    decoder_.feed(std::string_view(data, size), [this, arrival](const Line& line) {
        if (line.kind == LineKind::Frame) {
            deliverAt(line.frame, arrival);
            return;
        }
        std::lock_guard lock(stateMutex_);
        takeReply(line);
    });
    const SlcanLineDecoder::Counters after = decoder_.counters();
    const bool dropped = after.malformed != before.malformed || after.overlong != before.overlong;
    // A dropped line may have been a frame: the loss shows as an overrun, never silently.
    if (dropped && isStarted())
        noteLostFrames();
    std::lock_guard lock(stateMutex_);
    counters_ = after;
    if (dropped && probing_)
        probeHeardNoise_ = true;
}

// Replies while the adapter is probed are collected as they come; later ones go to the matcher,
// which says which waiting line each one answers (see ReplyMatcher::take).
void SlcanChannel::takeReply(const Line& line)
{
    if (probing_) {
        if (std::find(probeCommands_.begin(), probeCommands_.end(), line.text) != probeCommands_.end()) {
            probeHeardEcho_ = true;
            return;
        }
        probeReplies_.push_back(line.kind);
        replied_.notify_all();
        return;
    }
    if (!acknowledges_)
        return;
    expireStaleReplies(SteadyClock::now());
    const std::vector<ReplyMatcher::Outcome> outcomes = replies_.take(line.kind);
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
            if (waitFirst_ != 0 && ticket >= waitFirst_ && ticket - waitFirst_ < waitReplies_.size()) {
                waitReplies_[ticket - waitFirst_] = reply;
                replied_.notify_all();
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
                statusPolling_ = false; // no F on this adapter
            break;
        }
    }
}

void SlcanChannel::expireStaleReplies(std::chrono::steady_clock::time_point now)
{
    const uint64_t keepFrom = waitFirst_ != 0 ? waitFirst_ : std::numeric_limits<uint64_t>::max();
    settle(replies_.expire(now, replyLifetime_, keepFrom), nullptr);
}

void SlcanChannel::failed(const std::string& reason)
{
    {
        std::lock_guard lock(stateMutex_);
        linkFailed_ = true;
        replies_.clear();
        replied_.notify_all();
    }
    reportFailure("the serial port " + portName_ + " failed (" + reason +
                  "); the adapter was unplugged or its line closed. Press Init to connect again.");
}

// Reads the adapter's error flags regularly while the channel runs, so a status read shows what
// happened since the last one without waiting for the adapter.
void SlcanChannel::tick()
{
    if (!isStarted())
        return;
    std::lock_guard lock(stateMutex_);
    if (!acknowledges_ || !statusPolling_ || linkFailed_)
        return;
    if (replies_.isAwaiting(Awaiting::Status))
        return;
    if (!link_.write(kReadStatus))
        return;
    const auto now = SteadyClock::now();
    expireStaleReplies(now);
    replies_.expect(Awaiting::Status, now);
}

} // namespace travik::slcan
