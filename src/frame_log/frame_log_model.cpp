#include "frame_log_model.h"

#include "frame_log_cells.h"

#include <algorithm>
#include <new>

static_assert(FrameLogModel::kColumnCount == FrameLogCells::Count);

FrameLogModel::FrameLogModel(QObject* parent, qint64 maxFrames)
    : QAbstractTableModel(parent), maxFrames_(std::clamp<qint64>(maxFrames, 0, kMaxFrames))
{
}

void FrameLogModel::appendFrames(const TCanFrame* frames, int count)
{
    if (count <= 0 || frames == nullptr)
        return;
    const qint64 room = maxFrames_ - store_.size();
    const int accepted = static_cast<int>(std::min<qint64>(count, room));
    dropped_ += count - accepted;
    if (accepted == 0)
        return;
    // Allocate before announcing anything: running out of memory must not leave a view between
    // beginInsertRows and endInsertRows.
    try {
        store_.reserveMore(accepted);
    } catch (const std::bad_alloc&) {
        lostToMemory_ += accepted;
        dropped_ += accepted;
        return;
    }

    const qint64 first = store_.size();
    beginInsertRows(QModelIndex(), rows_, rows_ + accepted - 1);
    store_.append(frames, accepted);
    rows_ += accepted;
    endInsertRows();
    emit framesAppended(first, accepted);
}

void FrameLogModel::beginSegment(const FrameLogSegment& segment)
{
    store_.beginSegment(segment);
    emit segmentBegun(store_.segments().back());
}

const std::vector<FrameLogSegment>& FrameLogModel::segments() const
{
    return store_.segments();
}

const FrameLogSegment* FrameLogModel::segmentOf(qint64 frame) const
{
    return ::segmentOf(store_.segments(), frame);
}

qint64 FrameLogModel::frameCount() const
{
    return store_.size();
}

TCanFrame FrameLogModel::frameAt(qint64 index) const
{
    return store_.at(index);
}

qint64 FrameLogModel::droppedFrameCount() const
{
    return dropped_;
}

qint64 FrameLogModel::framesLostToMemory() const
{
    return lostToMemory_;
}

FrameLogSnapshot FrameLogModel::snapshot() const
{
    return store_.snapshot();
}

void FrameLogModel::recordTo(const QString& path)
{
    store_.recordTo(path);
}

QString FrameLogModel::recordingPath() const
{
    return store_.recordingPath();
}

bool FrameLogModel::moveRecording(const QString& path, QString* error)
{
    return store_.moveRecording(path, error);
}

bool FrameLogModel::recordingFailed() const
{
    return store_.recordingFailed();
}

QString FrameLogModel::recordingError() const
{
    return store_.recordingError();
}

void FrameLogModel::flushRecording()
{
    store_.flushRecording();
}

bool FrameLogModel::openCapture(const QString& path, QString* problem)
{
    if (store_.size() > 0)
        return false;
    const bool opened = store_.openCapture(path, problem);
    if (opened && store_.size() > 0) {
        beginResetModel();
        rows_ = static_cast<int>(std::min<qint64>(store_.size(), maxFrames_));
        endResetModel();
    }
    return opened;
}

void FrameLogModel::setChunkAllocator(FrameLogStore::ChunkAllocator allocator)
{
    store_.setChunkAllocator(std::move(allocator));
}

qint64 FrameLogModel::bytesAllocated() const
{
    return store_.bytesAllocated();
}

void FrameLogModel::setHeaderText(int column, const QString& text)
{
    if (column < 0 || column >= kColumnCount)
        return;
    headers_[static_cast<size_t>(column)] = text;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

int FrameLogModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_;
}

int FrameLogModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant FrameLogModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    const int row = index.row();
    const int column = index.column();
    if (row < 0 || row >= rows_ || column < 0 || column >= kColumnCount)
        return {};
    QString text = FrameLogCells::text(store_.at(row), static_cast<qint64>(row) + 1, column);
    if (text.isNull())
        return {};
    return text;
}

QVariant FrameLogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kColumnCount)
        return headers_[static_cast<size_t>(section)];
    return QAbstractTableModel::headerData(section, orientation, role);
}
