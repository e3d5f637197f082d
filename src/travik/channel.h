#pragma once

// A channel is one connection to a CAN bus: the library's whole view of an adapter.
//
// How a transport implements it (the simulated adapter in sim/, the SLCAN adapter in slcan/):
// - Derive from Channel and implement the protected hooks. The public calls check the state and
//   call a hook only when it makes sense (sendTransport only while started, startTransport only
//   while open ...), from the caller's thread, one at a time, with no channel lock held.
//   Call close() from the derived destructor: the base destructor cannot reach the hooks.
// - Received frames go to deliver() (time-stamped now) or deliverAt() (a given clock time), from
//   any thread, e.g. a receive thread. The base does the rest once for every channel: it drops
//   frames while the channel is not started (frames delivered while startTransport() runs are
//   kept if the start succeeds), counts every frame in the bus load, filters in software,
//   time-stamps, and queues; a full queue refuses the frame and sets OV.
// - Adapter state goes to setTransportFlags() (levels such as TP / WL / BO as last reported) and
//   latchTransportFlags() (kept until the next status read, like the adapter's own F flags).
// - A dead port goes to reportFailure(): the channel then answers like a closed one (status 255,
//   no frames, no bus load) until it is closed and opened again. Close the port yourself.
// - Work that is due when the library is asked (a clock-driven simulation) goes in poll(), which
//   read(), status(), busLoad() and send() call first.

#include "bus_frame.h"
#include "bus_load_meter.h"
#include "clock.h"
#include "acceptance_filter.h"
#include "receive_queue.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace travik {

class Channel {
public:
    // Status byte bits.
    static constexpr uint8_t kRunning = 0x01;         // CR: controller started
    static constexpr uint8_t kTransmitPending = 0x02; // TP: transmit pending / buffer full
    static constexpr uint8_t kOverrun = 0x04;         // OV: received frames were lost
    static constexpr uint8_t kWarning = 0x08;         // WL: error warning level or passive
    static constexpr uint8_t kBusOff = 0x10;          // BO: bus off / bus error
    static constexpr uint8_t kNoStatus = 0xFF;        // not initialised
    static constexpr int32_t kNoBusLoad = 101;        // "no reading"

    // Holds well over a second of a saturated 1000 kbit/s bus (about 21,000 frames/s), so a
    // reader taking at most 2000 frames every 10-100 ms loses nothing for a long while.
    static constexpr std::size_t kDefaultQueueCapacity = 65536;

    enum class Delivery { Queued, Filtered, Refused, Ignored };

    explicit Channel(ClockPtr clock, std::size_t queueCapacity = kDefaultQueueCapacity);
    virtual ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    static bool isSupportedBitRate(int bitRateKbit);

    // Opens the connection (stopped, filter passing everything, empty queue, time stamps from
    // zero). An open channel is closed first. False with errorString() when it cannot open; a
    // half-opened channel is never open.
    bool open(int bitRateKbit, bool standard);
    // Idempotent.
    void close();
    // Back to the state after open: stopped, queue and flags cleared; bit rate and filter kept.
    bool reset();
    // A rate outside the supported list is refused. A started channel keeps running.
    // Switching the identifier type resets the filter to pass everything in the new layout.
    bool setBitRate(int bitRateKbit, bool standard);
    bool start();
    bool stop();
    // Puts the frame on the bus (only while started); the identifier must fit the connection's
    // identifier type and the length 0-8.
    bool send(const BusFrame& frame);
    bool sendRecord(const TCanFrame& record);
    // Moves up to max received records to out; 0 while not open.
    int read(TCanFrame* out, int max);
    // kNoStatus while not open; otherwise CR | TP | OV | WL | BO. Reading clears OV and the
    // latched flags.
    uint8_t status();
    // 0-100 while open, kNoBusLoad otherwise.
    int32_t busLoad();
    // Ignored while not open. The block is read in the connection's layout.
    void setFilter(const TFilterBlock& block);
    // The current block; passAll for the standard layout while not open.
    TFilterBlock filter() const;

    bool isOpen() const;
    bool isStarted() const { return started_.load(); }
    bool isStandard() const { return standard_; }
    int bitRate() const { return bitRateKbit_; }
    std::string errorString() const;
    // Frames the channel has seen from the bus while started (queued, filtered or refused):
    // a test harness waits on it.
    uint64_t framesSeen() const { return framesSeen_.load(); }
    std::size_t queueCapacity() const;

protected:
    virtual bool openTransport(int bitRateKbit, bool standard) = 0;
    virtual void closeTransport() = 0;
    virtual bool startTransport() = 0;
    virtual bool stopTransport() = 0;
    virtual bool sendTransport(const BusFrame& frame) = 0;
    // Default: nothing to tell the adapter.
    virtual bool setBitRateTransport(int bitRateKbit, bool standard);
    // Default: stopTransport() when started.
    virtual bool resetTransport();
    virtual void poll() {}

    // Thread-safe entries for the transport.
    Delivery deliver(const BusFrame& frame);
    Delivery deliverAt(const BusFrame& frame, int64_t clockMicroseconds);
    void setTransportFlags(uint8_t levelBits);
    void latchTransportFlags(uint8_t bits);
    // Marks frames lost before they reached the queue: OV until the next status read.
    void noteLostFrames();
    void reportFailure(const std::string& reason);
    bool hasFailed() const { return failed_.load(); }
    bool queueFull() const;
    void setError(const std::string& text);

    const ClockPtr& clock() const { return clock_; }
    int64_t nowMicroseconds() const { return clock_->nowMicroseconds(); }

private:
    bool usable() const { return open_.load() && !failed_.load(); }
    uint32_t timeStamp(int64_t clockMicroseconds) const;
    void clearRuntimeState();

    const ClockPtr clock_;

    // Set and read by the caller's thread; read by delivering threads through the atomics.
    std::atomic<bool> open_{false};
    std::atomic<bool> started_{false};
    std::atomic<bool> failed_{false};
    std::atomic<int64_t> openedAt_{0};
    std::atomic<uint64_t> framesSeen_{0};
    bool standard_ = true;
    int bitRateKbit_ = 0;

    mutable std::mutex mutex_; // guards everything below
    bool receiving_ = false; // frames are taken: from the start command on, until stopped
    ReceiveQueue queue_;
    BusLoadMeter meter_;
    AcceptanceFilter filter_;
    uint8_t levelFlags_ = 0;
    uint8_t latchedFlags_ = 0;
    std::string error_;
};

} // namespace travik
