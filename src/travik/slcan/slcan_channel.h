// A CAN channel on a serial adapter speaking SLCAN (the Lawicel ASCII protocol).
#pragma once

#include "channel.h"
#include "reply_matcher.h"
#include "serial_link.h"
#include "slcan_line_decoder.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace travik::slcan {

// How long a call may wait, so that none keeps the console's window waiting more than a quarter
// second, even when the adapter never answers.
struct SlcanTiming {
    // Opening the port and the adapter's first answers together: what the port open leaves over
    // goes to the answers.
    std::chrono::milliseconds open{220};
    // Each later call's replies. An answer later than this, and than a second, is taken as lost.
    std::chrono::milliseconds replies{140};
    std::chrono::milliseconds statusPoll{100};
};

class SlcanChannel final : public Channel, private SerialLink::Receiver {
public:
    using Timing = SlcanTiming;

    SlcanChannel(std::string portName, int baud, ClockPtr clock,
                 std::size_t queueCapacity = kDefaultQueueCapacity, Timing timing = {},
                 SerialLink::Hooks linkHooks = {});
    ~SlcanChannel() override;

    const std::string& portName() const { return portName_; }
    int baud() const { return baud_; }
    // False after an open found an adapter that does not acknowledge commands (upstream CANable
    // firmware): commands are then written without waiting and no status flags are read.
    bool acknowledges() const;
    SlcanLineDecoder::Counters lineCounters() const;

    // The status bits an adapter's F flags stand for (TP, OV, WL, BO).
    static uint8_t lampBitsFromFlags(uint8_t flags);

protected:
    bool openTransport(int bitRateKbit, bool standard) override;
    void closeTransport() override;
    bool startTransport() override;
    bool stopTransport() override;
    bool sendTransport(const BusFrame& frame) override;
    bool setBitRateTransport(int bitRateKbit, bool standard) override;
    bool resetTransport() override;
    void poll() override;

private:
    using Replies = std::vector<std::optional<LineKind>>;

    void received(const char* data, std::size_t size) override;
    void failed(const std::string& reason) override;
    void tick() override;

    // Writes the commands (each ending in CR) and waits, within one deadline, for their replies in
    // order; an entry stays empty when no reply came (or the adapter never acknowledges). Nothing
    // when the adapter takes no more bytes.
    std::optional<Replies> exchange(const std::vector<std::string>& commands);
    bool probe(int bitRateKbit, std::chrono::steady_clock::time_point deadline);
    void takeReply(const Line& line);
    void settle(const std::vector<ReplyMatcher::Outcome>& outcomes, const Line* line);
    void expireStaleReplies(std::chrono::steady_clock::time_point now);
    std::string describePort() const;

    const std::string portName_;
    const int baud_;
    const Timing timing_;
    const std::chrono::milliseconds replyLifetime_;

    SlcanLineDecoder decoder_; // used by the link's thread only (and before it starts)

    mutable std::mutex stateMutex_; // guards everything below
    std::condition_variable replied_;
    bool acknowledges_ = true;
    bool statusPolling_ = true;
    bool linkFailed_ = false;
    bool probing_ = false;
    std::vector<LineKind> probeReplies_;
    std::vector<std::string> probeCommands_; // as written, without their CR
    bool probeHeardNoise_ = false;
    bool probeHeardEcho_ = false;
    ReplyMatcher replies_;
    uint64_t waitFirst_ = 0; // first ticket of the call waiting in exchange()
    Replies waitReplies_;
    SlcanLineDecoder::Counters counters_;

    SerialLink link_; // last: its thread calls back into the members above
};

} // namespace travik::slcan
