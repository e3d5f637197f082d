#include "identifier_stats.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#if defined(_MSC_VER) && (defined(_M_IX86) || defined(_M_X64))
#include <xmmintrin.h>
#endif

namespace {

constexpr size_t kFirstSlots = 256;
constexpr uint64_t kIdentifierHalf = 0xFFFFFFFF00000001ull;

// The bytes below `count` of a little-endian 64-bit word of data bytes.
constexpr uint64_t bytesBelow(int count)
{
    return count >= 8 ? ~0ull : (1ull << (8 * count)) - 1;
}

// Bits 0 to count - 1.
constexpr uint8_t bitsBelow(int count)
{
    return static_cast<uint8_t>((1u << count) - 1);
}

// Bit i set where byte i of `word` is not zero.
inline uint8_t nonZeroBytes(uint64_t word)
{
    constexpr uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    const uint64_t high = (((word & low7) + low7) | word) & ~low7;
    // The top bit of byte i goes to bit 56 + i; the partial products never overlap.
    return static_cast<uint8_t>(((high >> 7) * 0x0102040810204080ull) >> 56);
}

// Four 16-bit lanes of a word each plus the same lane of steps, saturating at 0xFFFF, with no
// carry from one lane into the next: the eight ages of an entry in two words, with no loop.
inline uint64_t agedLanes(uint64_t ages, uint64_t steps)
{
    constexpr uint64_t top = 0x8000800080008000ull;
    const uint64_t low = (ages & ~top) + (steps & ~top);
    const uint64_t sum = low ^ ((ages ^ steps) & top);
    const uint64_t carried = ((ages & steps) | ((ages ^ steps) & low)) & top;
    return sum | (carried >> 15) * 0xFFFF;
}

// The 16-bit lanes of bytes 0 to 3 (or 4 to 7) of a change mask.
constexpr std::array<uint64_t, 16> makeLanes()
{
    std::array<uint64_t, 16> lanes{};
    for (unsigned bits = 0; bits < 16; ++bits) {
        for (int lane = 0; lane < 4; ++lane)
            lanes[bits] |= (bits >> lane) & 1 ? 0xFFFFull << (16 * lane) : 0;
    }
    return lanes;
}
constexpr std::array<uint64_t, 16> kLanesOf = makeLanes();

inline void prefetch(const void* address)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#elif defined(_M_IX86) || defined(_M_X64)
    _mm_prefetch(static_cast<const char*>(address), _MM_HINT_T0);
#else
    (void)address;
#endif
}

} // namespace

IdentifierStats::IdentifierStats(int capacity) : capacity_(std::max(capacity, 1))
{
    rebuildIndex(kFirstSlots);
}

uint64_t IdentifierStats::slotKey(uint32_t id, bool extended)
{
    return (static_cast<uint64_t>(id) << 32) | (extended ? 1u : 0u);
}

size_t IdentifierStats::slotOf(uint32_t id, bool extended) const
{
    // Fibonacci hashing: the high bits of the product mix every bit of the identifier.
    const uint64_t key = (static_cast<uint64_t>(id) << 1) | (extended ? 1u : 0u);
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
}

int IdentifierStats::find(uint32_t id, bool extended) const
{
    const uint64_t key = slotKey(id, extended);
    for (size_t slot = slotOf(id, extended);; slot = (slot + 1) & mask_) {
        const uint64_t held = slots_[slot];
        if (held == 0)
            return -1;
        if ((held & kIdentifierHalf) == key)
            return static_cast<int>(((held >> 1) & 0x7FFFFFFFu) - 1);
    }
}

void IdentifierStats::add(const TCanFrame& frame, bool extended)
{
    addOne(frame, extended);
}

void IdentifierStats::add(const TCanFrame* frames, int count, bool extended)
{
    // Frame i + kAhead: its slot is fetched. Frame i + kAhead / 2: its slot has arrived, and the
    // entry it names is fetched (a colliding slot fetches the wrong one, which costs nothing more).
    constexpr int kAhead = 16;
    for (int i = 0; i < std::min(count, kAhead); ++i)
        prefetch(&slots_[slotOf(frames[i].CobId, extended)]);
    for (int i = 0; i < count; ++i) {
        if (i + kAhead < count)
            prefetch(&slots_[slotOf(frames[i + kAhead].CobId, extended)]);
        if (i + kAhead / 2 < count) {
            const uint64_t held = slots_[slotOf(frames[i + kAhead / 2].CobId, extended)];
            if (held != 0)
                prefetch(&entries_[((held >> 1) & 0x7FFFFFFFu) - 1]);
        }
        addOne(frames[i], extended);
    }
}

inline void IdentifierStats::addOne(const TCanFrame& frame, bool extended)
{
    uint64_t seen;
    const uint32_t ahead = frame.Time - newestStamp_;
    if (awaitingFirst_) {
        awaitingFirst_ = false;
        timeline_ = std::max(timeline_, restartTimeline_ + frame.Time);
        newestStamp_ = frame.Time;
        seen = timeline_;
    } else if (ahead < 0x80000000u) {
        // Forward, across a wrap of the 32-bit stamp too.
        timeline_ += ahead;
        newestStamp_ = frame.Time;
        seen = timeline_;
    } else {
        // A stamp older than the newest: placed before it, never moving the timeline back.
        seen = timeline_ - (newestStamp_ - frame.Time);
    }

    const uint64_t key = slotKey(frame.CobId, extended);
    size_t slot = slotOf(frame.CobId, extended);
    IdentifierEntry* entry = nullptr;
    for (;; slot = (slot + 1) & mask_) {
        const uint64_t held = slots_[slot];
        if (held == 0)
            break;
        if ((held & kIdentifierHalf) == key) {
            entry = &entries_[((held >> 1) & 0x7FFFFFFFu) - 1];
            break;
        }
    }
    if (!entry) {
        entry = insert(frame.CobId, extended);
        if (!entry) {
            ++other_.count;
            other_.lastSeen = std::max(other_.lastSeen, seen);
            other_.updated = true;
            return;
        }
    }

    const int shown = frame.NByte < 8 ? frame.NByte : 8;
    uint64_t data;
    std::memcpy(&data, frame.Data, sizeof data);
    data &= bytesBelow(shown);
    if (entry->flags & IdentifierEntry::kHasPrevious) {
        uint64_t before;
        std::memcpy(&before, entry->data, sizeof before);
        // Bytes the previous frame did not have count as changed.
        const uint8_t changed = static_cast<uint8_t>((nonZeroBytes(data ^ before) | ~bitsBelow(entry->shownBytes()))
                                                     & bitsBelow(shown));
        const uint64_t interval = seen > entry->lastSeen ? seen - entry->lastSeen : 0;
        const uint32_t step = interval < IdentifierEntry::kSteady ? static_cast<uint32_t>(interval) : IdentifierEntry::kSteady;
        uint64_t ages[2];
        std::memcpy(ages, entry->ages, sizeof ages);
        const uint64_t steps = step * 0x0001000100010001ull;
        ages[0] = agedLanes(ages[0], steps) & ~kLanesOf[changed & 0xF];
        ages[1] = agedLanes(ages[1], steps) & ~kLanesOf[changed >> 4];
        std::memcpy(entry->ages, ages, sizeof ages);
        entry->changed = changed;
        entry->lastInterval = interval < 0xFFFFFFFFu ? static_cast<uint32_t>(interval) : 0xFFFFFFFFu;
        if (entry->runIntervals == 0xFFFFFFFFu) {
            // Half the run, the same mean: the count of intervals never overflows.
            entry->runStart = entry->lastSeen - (entry->lastSeen - entry->runStart) / 2;
            entry->runIntervals /= 2;
        }
        ++entry->runIntervals;
        entry->flags |= IdentifierEntry::kHasInterval | IdentifierEntry::kUpdated;
    } else {
        // Nothing to compare with: no byte is marked, no interval is counted. After a restart of the
        // clock the mean period goes on without the unknown interval across it.
        entry->changed = 0;
        std::fill(std::begin(entry->ages), std::end(entry->ages), IdentifierEntry::kSteady);
        if (entry->count > 0 && seen > entry->lastSeen) {
            entry->runStart += seen - entry->lastSeen;
        } else if (entry->count == 0) {
            entry->runStart = seen;
            entry->runIntervals = 0;
        }
        entry->flags = static_cast<uint8_t>((entry->flags & ~IdentifierEntry::kHasInterval)
                                            | IdentifierEntry::kHasPrevious | IdentifierEntry::kUpdated);
    }
    std::memcpy(entry->data, &data, sizeof data);
    entry->length = frame.NByte;
    entry->lastSeen = std::max(entry->lastSeen, seen);
    ++entry->count;
}

IdentifierEntry* IdentifierStats::insert(uint32_t id, bool extended)
{
    if (full())
        return nullptr;
    IdentifierEntry fresh{};
    fresh.id = id;
    fresh.extended = extended ? 1 : 0;
    try {
        if ((entries_.size() + 1) * 2 > slots_.size())
            rebuildIndex(slots_.size() * 2);
        entries_.push_back(fresh);
    } catch (const std::bad_alloc&) {
        // Out of memory: the table is full where it stands, and the frame is counted with the others.
        capacity_ = size();
        return nullptr;
    }
    const auto index = entries_.size() - 1;
    size_t slot = slotOf(id, extended);
    while (slots_[slot] != 0)
        slot = (slot + 1) & mask_;
    slots_[slot] = slotKey(id, extended) | ((static_cast<uint64_t>(index) + 1) << 1);
    return &entries_.back();
}

void IdentifierStats::rebuildIndex(size_t slots)
{
    // The new table is allocated first: running out of memory leaves the old one in place.
    std::vector<uint64_t> table(slots, 0);
    slots_.swap(table);
    mask_ = slots - 1;
    shift_ = 64;
    for (size_t n = slots; n > 1; n >>= 1)
        --shift_;
    for (size_t index = 0; index < entries_.size(); ++index) {
        const IdentifierEntry& entry = entries_[index];
        size_t slot = slotOf(entry.id, entry.extended != 0);
        while (slots_[slot] != 0)
            slot = (slot + 1) & mask_;
        slots_[slot] = slotKey(entry.id, entry.extended != 0) | ((static_cast<uint64_t>(index) + 1) << 1);
    }
}

uint64_t IdentifierStats::restartTime(uint64_t timelineAtZero)
{
    restartTimeline_ = std::max(timeline_, timelineAtZero);
    awaitingFirst_ = true;
    for (IdentifierEntry& entry : entries_)
        entry.flags &= static_cast<uint8_t>(~IdentifierEntry::kHasPrevious);
    return restartTimeline_;
}

bool IdentifierStats::takeUpdated(int index)
{
    IdentifierEntry& entry = entries_[static_cast<size_t>(index)];
    const bool updated = entry.flags & IdentifierEntry::kUpdated;
    entry.flags &= static_cast<uint8_t>(~IdentifierEntry::kUpdated);
    return updated;
}

bool IdentifierStats::takeOtherUpdated()
{
    const bool updated = other_.updated;
    other_.updated = false;
    return updated;
}

std::vector<int> IdentifierStats::clear(uint64_t seenSince)
{
    std::vector<int> moved(entries_.size(), -1);
    size_t kept = 0;
    for (size_t index = 0; index < entries_.size(); ++index) {
        IdentifierEntry entry = entries_[index];
        if (entry.lastSeen < seenSince)
            continue;
        entry.count = 0;
        entry.runStart = entry.lastSeen;
        entry.runIntervals = 0;
        entry.flags &= static_cast<uint8_t>(~IdentifierEntry::kHasInterval);
        entry.flags |= IdentifierEntry::kUpdated;
        moved[index] = static_cast<int>(kept);
        entries_[kept++] = entry;
    }
    entries_.resize(kept);
    other_ = OtherIdentifiers{};
    size_t slots = kFirstSlots;
    while (slots < entries_.size() * 2)
        slots *= 2;
    rebuildIndex(slots);
    return moved;
}

size_t IdentifierStats::bytesAllocated() const
{
    return entries_.capacity() * sizeof(IdentifierEntry) + slots_.capacity() * sizeof(uint64_t);
}
