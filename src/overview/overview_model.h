#pragma once

#include "identifier_filter.h"
#include "identifier_stats.h"

#include <QAbstractTableModel>
#include <QColor>

#include <cstdint>
#include <functional>
#include <vector>

class FrameLogModel;
struct FrameLogSegment;

// The overview's table: one row per identifier of the frame log, and a last row "Others" once the
// table is full. It follows the log: each append is counted in the same pass as the read that made
// it (frames already logged when the model is made are counted first, a slice per event loop pass).
//
// The view learns of changes only at refresh(), which the window calls ten times a second: new
// identifiers become rows there (inserted at their place), and one dataChanged goes out for each run
// of rows whose cells changed since the last refresh: new frames, a changed-byte mark that fades, a
// row turning grey, the time since last seen. Rows map to identifiers through one list, so that a
// row may later be followed by rows of its own (its signals).
class OverviewModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum class SortKey { Identifier, Count, Period, LastSeen };
    // Milliseconds of a monotonic clock; replaced by tests.
    using Clock = std::function<qint64()>;

    // How long a changed byte stays marked, fading: a second.
    static constexpr uint64_t kFadeTicks = IdentifierStats::kTicksPerSecond;
    static constexpr int kFadeSteps = 10;
    // A sort by a changing value is brought up to date at most this often.
    static constexpr qint64 kResortIntervalMs = 1000;
    static constexpr int kDefaultStaleSeconds = 5;
    // Frames counted in one event loop pass while catching up with frames logged before.
    static constexpr qint64 kCatchUpSlice = 1 << 19;

    explicit OverviewModel(const FrameLogModel& log, QObject* parent = nullptr,
                           int capacity = IdentifierStats::kDefaultCapacity, Clock clock = {});

    const IdentifierStats& stats() const { return stats_; }
    // Whether every frame logged so far has been counted.
    bool caughtUp() const;

    void setFilter(const IdentifierFilter& filter);
    const IdentifierFilter& filter() const { return filter_; }
    void setSortKey(SortKey key);
    SortKey sortKey() const { return sortKey_; }
    // While held, a sort by a changing value keeps its order (new rows are added at the end), so
    // that selected rows stay where they are.
    void setOrderHeld(bool held);
    // Rows not seen for this long are greyed and go at clearStale().
    void setStaleSeconds(int seconds);
    int staleSeconds() const { return staleSeconds_; }
    // Removes the greyed rows (and the Others row) and sets the counts of the rest to zero.
    void clearStale();

    // The time now on the frames' clock, as of the last refresh.
    uint64_t now() const { return now_; }
    // The identifier shown in a row; -1 for the Others row or no row.
    int entryAt(int row) const;
    bool isOthersRow(int row) const;
    bool isStale(int row) const;
    // The strength of a data byte's changed mark, kFadeSteps just after the change, 0 once faded.
    int fadeLevel(int row, int byte) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

public slots:
    void refresh();

private:
    void follow();
    void enterSegment(const FrameLogSegment& segment);
    uint64_t currentNow() const;
    uint64_t lookOf(const IdentifierEntry& entry) const;
    uint64_t ageOf(uint64_t lastSeen) const;
    bool shows(const IdentifierEntry& entry) const;
    void insertNewRows();
    void insertSorted(std::vector<int>& fresh);
    void showOthersRow();
    void emitChangedRows();
    std::vector<int> sortedRows(std::vector<int> rows) const;
    void applyOrder(std::vector<int> order);
    void rebuildRows();

    const FrameLogModel& log_;
    IdentifierStats stats_;
    Clock clock_;
    IdentifierFilter filter_;
    SortKey sortKey_ = SortKey::Identifier;
    bool held_ = false;
    int staleSeconds_ = kDefaultStaleSeconds;

    // The rows: entry indices, then the Others row when shown.
    std::vector<int> rows_;
    bool othersShown_ = false;
    // Per entry, what its row looked like at the last refresh (see lookOf).
    std::vector<uint64_t> looks_;
    uint64_t othersLook_ = 0;
    // Entries below this index have been given rows (or were filtered out).
    int announced_ = 0;

    std::vector<TCanFrame> batch_ = std::vector<TCanFrame>(TRAVIK_FRAME_BUF_LEN);
    // Following the log: the next frame to count, and the next segment to enter.
    qint64 next_ = 0;
    size_t nextSegment_ = 0;
    bool extended_ = false;
    bool catchUpPending_ = false;
    // The adapter clock's last restart: its wall-clock start and where it lies on the timeline.
    bool restarted_ = false;
    qint64 restartWallMs_ = 0;
    uint64_t restartTimeline_ = 0;
    // The monotonic time of the read that brought the newest frame.
    qint64 newestReadMs_ = 0;
    uint64_t now_ = 0;
    qint64 sortedAtMs_ = 0;
};
