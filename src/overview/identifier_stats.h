#pragma once

#include "travik.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// What the overview knows of one identifier. Fixed size and free of pointers, so that every
// identifier lives in one flat array and one frame touches one cache line of it.
struct alignas(64) IdentifierEntry {
    // The entry's last frame belongs to the running time base: the next frame's interval and changed
    // bytes are counted from it. Cleared when the adapter's clock restarts.
    static constexpr uint8_t kHasPrevious = 0x01;
    // lastInterval holds the interval that led to the last frame.
    static constexpr uint8_t kHasInterval = 0x02;
    // A frame came since the entry's view last looked (takeUpdated).
    static constexpr uint8_t kUpdated = 0x04;
    static constexpr uint16_t kSteady = 0xFFFF;

    uint32_t id;
    uint8_t extended;
    // NByte of the last frame, as received (it may claim more than the 8 data bytes).
    uint8_t length;
    // Bit i: data byte i changed with the last frame.
    uint8_t changed;
    uint8_t flags;
    uint64_t count;
    // Time of the last frame on the overview's timeline: 100 us ticks, never wrapping.
    uint64_t lastSeen;
    // The mean period is (lastSeen - runStart) / runIntervals.
    uint64_t runStart;
    uint32_t runIntervals;
    // Ticks between the last two frames, saturating.
    uint32_t lastInterval;
    // The shown data bytes of the last frame; bytes beyond them are zero.
    uint8_t data[8];
    // Ticks from each byte's last change to lastSeen, saturating at kSteady.
    uint16_t ages[8];

    int shownBytes() const { return length < 8 ? length : 8; }
};
static_assert(sizeof(IdentifierEntry) == 64, "one identifier, one cache line");
static_assert(offsetof(IdentifierEntry, count) == 8 && offsetof(IdentifierEntry, data) == 40
                  && offsetof(IdentifierEntry, ages) == 48,
              "no padding between the fields");

// Frames of identifiers that came once the table was full: counted, never told apart.
struct OtherIdentifiers {
    uint64_t count = 0;
    uint64_t lastSeen = 0;
    bool updated = false;
};

// The per-identifier statistics of a stream of frames: one entry per identifier and identifier
// type, in order of first appearance, found through an open-addressing table with linear probing.
// Memory grows with the number of identifiers, up to `capacity` of them; frames of further
// identifiers are only counted (other()). No Qt, no widgets.
//
// Time stamps are the adapter's 100 us units, wrapping at 2^32; they are laid on a timeline of
// 64-bit ticks that goes on across wraps and across restarts of the adapter's clock.
class IdentifierStats {
public:
    static constexpr int kDefaultCapacity = 65536;
    // Ticks a byte stays marked after it changes; the view fades it over this time.
    static constexpr uint64_t kTicksPerSecond = 10000;

    explicit IdentifierStats(int capacity = kDefaultCapacity);

    void add(const TCanFrame& frame, bool extended);
    // The frames of one read, one identifier type: the same as adding them one by one, with the
    // table's memory fetched a few frames ahead, so that the misses of many frames overlap.
    void add(const TCanFrame* frames, int count, bool extended);
    // The adapter's clock starts again from 0 (a new Init): the next time stamps count from
    // `timelineAtZero`, which never moves the timeline back. No interval and no changed byte is
    // counted across the restart. Returns where the restarted clock's 0 lies on the timeline.
    uint64_t restartTime(uint64_t timelineAtZero);
    // The timeline tick of the newest frame; 0 before the first.
    uint64_t timeline() const { return timeline_; }

    int size() const { return static_cast<int>(entries_.size()); }
    int capacity() const { return capacity_; }
    bool full() const { return size() >= capacity_; }
    const IdentifierEntry& entry(int index) const { return entries_[static_cast<size_t>(index)]; }
    // Whether a frame came for the entry since the last call; clears the mark.
    bool takeUpdated(int index);
    // The entry of an identifier, or -1.
    int find(uint32_t id, bool extended) const;
    const OtherIdentifiers& other() const { return other_; }
    bool takeOtherUpdated();

    // Removes the entries last seen before `seenSince` and sets the counts of the others to zero;
    // their last data, last time and changed bytes stay. Returns, for each old index, the new one
    // or -1.
    std::vector<int> clear(uint64_t seenSince);

    // Heap bytes held: the entries and the index table.
    size_t bytesAllocated() const;

private:
    void addOne(const TCanFrame& frame, bool extended);
    IdentifierEntry* insert(uint32_t id, bool extended);
    void rebuildIndex(size_t slots);
    size_t slotOf(uint32_t id, bool extended) const;
    static uint64_t slotKey(uint32_t id, bool extended);

    int capacity_;
    std::vector<IdentifierEntry> entries_;
    // 0 = empty; else the identifier in the high half, (index + 1) << 1 | extended in the low.
    std::vector<uint64_t> slots_;
    size_t mask_ = 0;
    int shift_ = 64;
    OtherIdentifiers other_;
    uint64_t timeline_ = 0;
    uint32_t newestStamp_ = 0;
    // No frame since the start or the last restart: the next one sets the time base.
    bool awaitingFirst_ = true;
    uint64_t restartTimeline_ = 0;
};
