#pragma once

#include "frame_log_store.h"
#include "travik.h"

#include <QAbstractTableModel>
#include <QString>

#include <array>
#include <climits>
#include <cstdint>

// The frame log: one row per received frame, numbered from 1, cells formatted on demand from the
// stored 17-byte records. It has no row until the first frame; a view may paint blank rows meanwhile.
//
// Rows are counted in int, so the log holds at most kMaxFrames (INT_MAX) frames, about 28 hours of a
// saturated 1 Mbit/s bus. Frames arriving once it is full, or while memory has run out, are not
// stored and no row is added; they are counted in droppedFrameCount() so the loss can be shown.
class FrameLogModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int kColumnCount = 12;
    static constexpr qint64 kMaxFrames = INT_MAX;

    // maxFrames lowers the limit; it never raises it. A view that places rows in int pixels (QHeaderView
    // does) stops painting past INT_MAX / row height rows, so a window may pass that bound.
    explicit FrameLogModel(QObject* parent = nullptr, qint64 maxFrames = kMaxFrames);

    // Copies frames[0..count-1] to the end of the log: one row insertion per call. A count of 0 or
    // below changes nothing. When memory runs out the read is refused whole and counted as dropped;
    // what was logged stays as it was.
    void appendFrames(const TCanFrame* frames, int count);
    qint64 frameCount() const;
    // A logged frame, 0 <= index < frameCount().
    TCanFrame frameAt(qint64 index) const;
    // Frames refused because the log was full or memory ran out.
    qint64 droppedFrameCount() const;
    // Of those, the frames refused because memory ran out.
    qint64 framesLostToMemory() const;
    // Begins a segment (see frame_log_segment.h) at the next frame logged; segmentBegun() tells.
    void beginSegment(const FrameLogSegment& segment);
    const std::vector<FrameLogSegment>& segments() const;
    // The segment of a logged frame; null before the first segment.
    const FrameLogSegment* segmentOf(qint64 frame) const;
    // The frames logged so far, readable on any thread while the log grows.
    FrameLogSnapshot snapshot() const;
    // Recording to a capture file (frame_log_store.h).
    void recordTo(const QString& path);
    QString recordingPath() const;
    bool moveRecording(const QString& path, QString* error);
    bool recordingFailed() const;
    QString recordingError() const;
    void flushRecording();
    // Fills an empty log from a capture file, read-only (frame_log_store.h).
    bool openCapture(const QString& path, QString* problem);

    // Replaces how the store allocates, so that running out of memory can be tried.
    void setChunkAllocator(FrameLogStore::ChunkAllocator allocator);
    // Heap bytes the log holds for its records.
    qint64 bytesAllocated() const;

    void setHeaderText(int column, const QString& text);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // After each append that logged frames: they are frames first .. first + count - 1. Views other
    // than the grid take their new frames from here, in the same pass as the read.
    void framesAppended(qint64 first, int count);
    void segmentBegun(const FrameLogSegment& segment);

private:
    std::array<QString, kColumnCount> headers_;
    FrameLogStore store_;
    // Rows the views know of, one per stored frame. Kept apart from the store so that it changes
    // only between the begin and end of an insertion or reset.
    int rows_ = 0;
    qint64 dropped_ = 0;
    qint64 lostToMemory_ = 0;
    qint64 maxFrames_;
};

Q_DECLARE_METATYPE(FrameLogSegment)
