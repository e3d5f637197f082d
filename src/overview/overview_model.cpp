#include "overview_model.h"

#include "frame_log_model.h"
#include "overview_cells.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QPalette>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

constexpr uint64_t kTicksPerMs = IdentifierStats::kTicksPerSecond / 1000;
constexpr uint64_t kGreyBit = 1ull << 24;
constexpr uint64_t kMaxLastSeenSteps = kGreyBit - 1;

uint64_t identifierKey(const IdentifierEntry& entry)
{
    return (static_cast<uint64_t>(entry.extended) << 32) | entry.id;
}

// The changed-byte mark: amber, as strong as the change is recent.
QColor markColour(int level)
{
    return QColor(255, 176, 0, 40 + level * 200 / OverviewModel::kFadeSteps);
}

} // namespace

OverviewModel::OverviewModel(const FrameLogModel& log, QObject* parent, int capacity, Clock clock)
    : QAbstractTableModel(parent), log_(log), stats_(capacity), clock_(std::move(clock))
{
    if (!clock_) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        clock_ = [timer] { return timer->elapsed(); };
    }
    sortedAtMs_ = clock_();
    connect(&log_, &FrameLogModel::framesAppended, this, [this] {
        if (!catchUpPending_)
            follow();
    });
    follow();
}

bool OverviewModel::caughtUp() const
{
    return next_ >= log_.frameCount();
}

void OverviewModel::follow()
{
    catchUpPending_ = false;
    const qint64 end = log_.frameCount();
    const qint64 stop = std::min(end, next_ + kCatchUpSlice);
    const std::vector<FrameLogSegment>& segments = log_.segments();
    while (next_ < stop) {
        while (nextSegment_ < segments.size() && segments[nextSegment_].firstFrame <= next_)
            enterSegment(segments[nextSegment_++]);
        const qint64 runEnd = nextSegment_ < segments.size() ? std::min(stop, segments[nextSegment_].firstFrame) : stop;
        while (next_ < runEnd) {
            // Copied out of the log in reads' worth, which the statistics take in one pass.
            const int count = static_cast<int>(std::min<qint64>(static_cast<qint64>(batch_.size()), runEnd - next_));
            for (int i = 0; i < count; ++i)
                batch_[static_cast<size_t>(i)] = log_.frameAt(next_ + i);
            stats_.add(batch_.data(), count, extended_);
            next_ += count;
        }
    }
    if (next_ < end) {
        // Frames logged before the model was made: the rest in later passes, so the window stays live.
        catchUpPending_ = true;
        QTimer::singleShot(0, this, &OverviewModel::follow);
        return;
    }
    newestReadMs_ = clock_();
}

void OverviewModel::enterSegment(const FrameLogSegment& segment)
{
    extended_ = segment.extended;
    if (!segment.timeRestarted)
        return;
    // The adapter counts from 0 again from the segment's start. Its 0 lies where the previous
    // restart's 0 lay plus the wall-clock time between the two starts (the adapter's clock and the
    // PC's run at the same rate), and never before the newest frame, so "last seen" of identifiers
    // from before the Init goes on counting the real time since them.
    uint64_t zero = stats_.timeline();
    if (restarted_)
        zero = restartTimeline_ + static_cast<uint64_t>(std::max<qint64>(0, segment.startedAtMs - restartWallMs_)) * kTicksPerMs;
    restartTimeline_ = stats_.restartTime(zero);
    restartWallMs_ = segment.startedAtMs;
    restarted_ = true;
}

uint64_t OverviewModel::currentNow() const
{
    // "Now" on the frames' own clock: the newest frame's time plus the monotonic time since the read
    // that brought it. The adapter's clock and the PC's run at the same rate, so rows go on ageing
    // when the bus falls silent or reading stops, where the newest time stamp alone would stand
    // still. That read came at most a read period after the newest frame was stamped: ages read
    // that much young at worst, and never negative.
    return stats_.timeline() + static_cast<uint64_t>(std::max<qint64>(0, clock_() - newestReadMs_)) * kTicksPerMs;
}

uint64_t OverviewModel::ageOf(uint64_t lastSeen) const
{
    return now_ > lastSeen ? now_ - lastSeen : 0;
}

// What the time-dependent cells of a row show, as one number: the steps of "last seen", the grey,
// and the fade level of each data byte's mark. A row whose look and data stay the same is not
// repainted.
uint64_t OverviewModel::lookOf(const IdentifierEntry& entry) const
{
    const uint64_t age = ageOf(entry.lastSeen);
    uint64_t look = std::min(age / OverviewCells::kLastSeenStep, kMaxLastSeenSteps);
    if (age >= static_cast<uint64_t>(staleSeconds_) * IdentifierStats::kTicksPerSecond)
        look |= kGreyBit;
    for (int byte = 0; byte < entry.shownBytes(); ++byte) {
        const uint64_t since = age + entry.ages[byte];
        const uint64_t level = since < kFadeTicks ? kFadeSteps - since * kFadeSteps / kFadeTicks : 0;
        look |= level << (32 + 4 * byte);
    }
    return look;
}

bool OverviewModel::shows(const IdentifierEntry& entry) const
{
    return filter_.accepts(entry.id);
}

int OverviewModel::entryAt(int row) const
{
    return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(row)] : -1;
}

bool OverviewModel::isOthersRow(int row) const
{
    return othersShown_ && row == static_cast<int>(rows_.size());
}

bool OverviewModel::isStale(int row) const
{
    const uint64_t staleTicks = static_cast<uint64_t>(staleSeconds_) * IdentifierStats::kTicksPerSecond;
    const int entry = entryAt(row);
    if (entry >= 0)
        return ageOf(stats_.entry(entry).lastSeen) >= staleTicks;
    return isOthersRow(row) && ageOf(stats_.other().lastSeen) >= staleTicks;
}

int OverviewModel::fadeLevel(int row, int byte) const
{
    const int entry = entryAt(row);
    if (entry < 0 || byte < 0 || byte >= stats_.entry(entry).shownBytes())
        return 0;
    return static_cast<int>((lookOf(stats_.entry(entry)) >> (32 + 4 * byte)) & 0xF);
}

void OverviewModel::refresh()
{
    now_ = currentNow();
    insertNewRows();
    showOthersRow();
    emitChangedRows();
    if (sortKey_ != SortKey::Identifier && !held_ && clock_() - sortedAtMs_ >= kResortIntervalMs) {
        sortedAtMs_ = clock_();
        applyOrder(sortedRows(rows_));
    }
}

void OverviewModel::insertNewRows()
{
    const int size = stats_.size();
    if (announced_ >= size)
        return;
    looks_.resize(static_cast<size_t>(size), 0);
    std::vector<int> fresh;
    for (int entry = announced_; entry < size; ++entry) {
        looks_[static_cast<size_t>(entry)] = lookOf(stats_.entry(entry));
        stats_.takeUpdated(entry);
        if (shows(stats_.entry(entry)))
            fresh.push_back(entry);
    }
    announced_ = size;
    if (fresh.empty())
        return;
    if (sortKey_ == SortKey::Identifier) {
        insertSorted(fresh);
        return;
    }
    // A sort by a changing value places them at its next update.
    const int first = static_cast<int>(rows_.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(fresh.size()) - 1);
    rows_.insert(rows_.end(), fresh.begin(), fresh.end());
    endInsertRows();
}

void OverviewModel::insertSorted(std::vector<int>& fresh)
{
    const auto key = [this](int entry) { return identifierKey(stats_.entry(entry)); };
    std::sort(fresh.begin(), fresh.end(), [&key](int a, int b) { return key(a) < key(b); });
    // From the last new row up, one insertion for each run of new rows that fall between the same
    // two rows, so that the places found for the earlier ones stay right.
    size_t end = fresh.size();
    while (end > 0) {
        const uint64_t last = key(fresh[end - 1]);
        const auto place = std::lower_bound(rows_.begin(), rows_.end(), last,
                                            [&key](int entry, uint64_t value) { return key(entry) < value; });
        const auto row = static_cast<size_t>(place - rows_.begin());
        size_t begin = end - 1;
        while (begin > 0 && (row == 0 || key(fresh[begin - 1]) > key(rows_[row - 1])))
            --begin;
        beginInsertRows(QModelIndex(), static_cast<int>(row), static_cast<int>(row + (end - begin) - 1));
        rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(row), fresh.begin() + static_cast<std::ptrdiff_t>(begin),
                     fresh.begin() + static_cast<std::ptrdiff_t>(end));
        endInsertRows();
        end = begin;
    }
}

void OverviewModel::showOthersRow()
{
    if (othersShown_ || stats_.other().count == 0)
        return;
    const int row = static_cast<int>(rows_.size());
    beginInsertRows(QModelIndex(), row, row);
    othersShown_ = true;
    endInsertRows();
}

void OverviewModel::emitChangedRows()
{
    const int lastColumn = OverviewCells::ColumnCount - 1;
    int first = -1;
    const auto changed = [&](int row, bool isChanged) {
        if (isChanged && first < 0) {
            first = row;
        } else if (!isChanged && first >= 0) {
            emit dataChanged(index(first, 0), index(row - 1, lastColumn));
            first = -1;
        }
    };
    const int rows = static_cast<int>(rows_.size());
    for (int row = 0; row < rows; ++row) {
        const int entry = rows_[static_cast<size_t>(row)];
        const uint64_t look = lookOf(stats_.entry(entry));
        const bool updated = stats_.takeUpdated(entry);
        uint64_t& shown = looks_[static_cast<size_t>(entry)];
        changed(row, updated || look != shown);
        shown = look;
    }
    if (othersShown_) {
        const uint64_t age = ageOf(stats_.other().lastSeen);
        uint64_t look = std::min(age / OverviewCells::kLastSeenStep, kMaxLastSeenSteps);
        if (isStale(rows))
            look |= kGreyBit;
        const bool updated = stats_.takeOtherUpdated();
        changed(rows, updated || look != othersLook_);
        othersLook_ = look;
        changed(rows + 1, false);
    } else {
        changed(rows, false);
    }
}

std::vector<int> OverviewModel::sortedRows(std::vector<int> rows) const
{
    struct Keyed {
        uint64_t primary;
        uint64_t identifier;
        int entry;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(rows.size());
    for (int entry : rows) {
        const IdentifierEntry& item = stats_.entry(entry);
        uint64_t primary = 0;
        switch (sortKey_) {
        case SortKey::Identifier: break;
        // Most frames first.
        case SortKey::Count: primary = ~item.count; break;
        // Shortest period first, identifiers with no period yet last.
        case SortKey::Period: primary = item.runIntervals > 0 ? OverviewCells::meanPeriod(item) : ~0ull; break;
        // Most recently seen first, by the tenths of a second shown: rows seen within the same
        // tenth keep the identifier order instead of changing places on every frame.
        case SortKey::LastSeen: primary = ageOf(item.lastSeen) / OverviewCells::kLastSeenStep; break;
        }
        keyed.push_back({primary, identifierKey(item), entry});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return a.primary != b.primary ? a.primary < b.primary : a.identifier < b.identifier;
    });
    for (size_t i = 0; i < keyed.size(); ++i)
        rows[i] = keyed[i].entry;
    return rows;
}

void OverviewModel::applyOrder(std::vector<int> order)
{
    if (order == rows_)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> entries;
    entries.reserve(static_cast<size_t>(before.size()));
    for (const QModelIndex& index : before)
        entries.push_back(entryAt(index.row()));
    rows_ = std::move(order);
    if (!before.isEmpty()) {
        QHash<int, int> rowOf;
        for (size_t row = 0; row < rows_.size(); ++row)
            rowOf.insert(rows_[row], static_cast<int>(row));
        QModelIndexList after;
        for (qsizetype i = 0; i < before.size(); ++i) {
            const int entry = entries[static_cast<size_t>(i)];
            after.append(entry < 0 ? before[i] : index(rowOf.value(entry), before[i].column()));
        }
        changePersistentIndexList(before, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void OverviewModel::setSortKey(SortKey key)
{
    if (key == sortKey_)
        return;
    sortKey_ = key;
    sortedAtMs_ = clock_();
    applyOrder(sortedRows(rows_));
}

void OverviewModel::setOrderHeld(bool held)
{
    held_ = held;
}

void OverviewModel::setFilter(const IdentifierFilter& filter)
{
    filter_ = filter;
    rebuildRows();
}

void OverviewModel::rebuildRows()
{
    beginResetModel();
    std::vector<int> rows;
    for (int entry = 0; entry < announced_; ++entry) {
        if (shows(stats_.entry(entry)))
            rows.push_back(entry);
    }
    rows_ = sortedRows(std::move(rows));
    endResetModel();
}

void OverviewModel::setStaleSeconds(int seconds)
{
    staleSeconds_ = std::max(1, seconds);
}

void OverviewModel::clearStale()
{
    // What the rows show as grey goes: "now" as of the last refresh.
    const uint64_t staleTicks = static_cast<uint64_t>(staleSeconds_) * IdentifierStats::kTicksPerSecond;
    const uint64_t seenSince = now_ >= staleTicks ? now_ - staleTicks + 1 : 0;
    if (othersShown_) {
        const int row = static_cast<int>(rows_.size());
        beginRemoveRows(QModelIndex(), row, row);
        othersShown_ = false;
        endRemoveRows();
    }
    const auto stale = [&](int row) { return stats_.entry(rows_[static_cast<size_t>(row)]).lastSeen < seenSince; };
    for (int row = static_cast<int>(rows_.size()) - 1; row >= 0;) {
        if (!stale(row)) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && stale(first - 1))
            --first;
        beginRemoveRows(QModelIndex(), first, row);
        rows_.erase(rows_.begin() + first, rows_.begin() + row + 1);
        endRemoveRows();
        row = first - 1;
    }

    const std::vector<int> moved = stats_.clear(seenSince);
    std::vector<uint64_t> looks(static_cast<size_t>(stats_.size()), 0);
    int announced = 0;
    for (size_t old = 0; old < moved.size(); ++old) {
        if (moved[old] < 0)
            continue;
        looks[static_cast<size_t>(moved[old])] = old < looks_.size() ? looks_[old] : 0;
        if (static_cast<int>(old) < announced_)
            ++announced;
    }
    looks_.swap(looks);
    announced_ = announced;
    for (int& entry : rows_)
        entry = moved[static_cast<size_t>(entry)];
    if (!rows_.empty())
        emit dataChanged(index(0, 0), index(static_cast<int>(rows_.size()) - 1, OverviewCells::ColumnCount - 1));
}

int OverviewModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size()) + (othersShown_ ? 1 : 0);
}

int OverviewModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : OverviewCells::ColumnCount;
}

QVariant OverviewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row();
    const int column = index.column();
    if (row < 0 || row >= rowCount() || column < 0 || column >= OverviewCells::ColumnCount)
        return {};
    const int entry = entryAt(row);
    switch (role) {
    case Qt::DisplayRole: {
        const QString text = entry >= 0 ? OverviewCells::text(stats_.entry(entry), column, now_)
                                        : OverviewCells::otherText(stats_.other(), column, now_);
        return text.isNull() ? QVariant() : QVariant(text);
    }
    case Qt::ForegroundRole:
        if (isStale(row))
            return QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text);
        return {};
    case Qt::BackgroundRole: {
        const int level = fadeLevel(row, column - OverviewCells::FirstData);
        return level > 0 ? QVariant(markColour(level)) : QVariant();
    }
    default: return {};
    }
}

QVariant OverviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < OverviewCells::ColumnCount)
        return OverviewCells::header(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}
