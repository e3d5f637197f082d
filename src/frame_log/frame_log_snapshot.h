#pragma once

#include "capture_file_reader.h"
#include "frame_log_segment.h"
#include "travik.h"

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <memory>
#include <vector>

// The frames of the log up to a given count: the chunks still in memory, shared with the log, and
// the capture file for those the log keeps only on disk. Taken on the GUI thread, it can be read on
// any one thread while the log goes on growing, since a stored record never changes. A copy reads
// the file through a reader of its own.
class FrameLogSnapshot {
public:
    static constexpr qint64 kChunkRecords = 65536;

    // Where the records that are no longer in memory lie.
    struct FileSource {
        QString path;
        std::vector<CaptureFileReader::Run> runs;
        qint64 records = 0;
    };

    FrameLogSnapshot() = default;
    // A null chunk is one the log keeps only in the file.
    FrameLogSnapshot(std::vector<std::shared_ptr<const TCanFrame[]>> chunks, qint64 size,
                     std::vector<FrameLogSegment> segments = {}, std::shared_ptr<const FileSource> file = {})
        : chunks_(std::move(chunks)), segments_(std::move(segments)), file_(std::move(file)), size_(size)
    {
    }
    FrameLogSnapshot(const FrameLogSnapshot& other)
        : chunks_(other.chunks_), segments_(other.segments_), file_(other.file_), size_(other.size_)
    {
    }
    FrameLogSnapshot& operator=(const FrameLogSnapshot& other)
    {
        if (this != &other) {
            chunks_ = other.chunks_;
            segments_ = other.segments_;
            file_ = other.file_;
            size_ = other.size_;
            reader_.reset();
        }
        return *this;
    }
    FrameLogSnapshot(FrameLogSnapshot&&) = default;
    FrameLogSnapshot& operator=(FrameLogSnapshot&&) = default;

    qint64 size() const { return size_; }
    // The segments that begin at or before the snapshot's last frame, in order.
    const std::vector<FrameLogSegment>& segments() const { return segments_; }

    // The record at index (0 <= index < size()); a zero record when the file cannot give it.
    TCanFrame at(qint64 index) const
    {
        qint64 length = 0;
        const TCanFrame* record = run(index, &length);
        return record ? *record : TCanFrame{};
    }

    // The records from index on that lie one after the other in memory: *length of them, at least
    // one for index < size(); null when the capture file cannot give them (errorString() says why).
    // Valid until the next call.
    const TCanFrame* run(qint64 index, qint64* length) const
    {
        const qint64 offset = index % kChunkRecords;
        const auto& chunk = chunks_[static_cast<size_t>(index / kChunkRecords)];
        if (chunk) {
            *length = std::min(kChunkRecords - offset, size_ - index);
            return &chunk[static_cast<size_t>(offset)];
        }
        if (!file_) {
            *length = 0;
            return nullptr;
        }
        if (!reader_) {
            reader_ = std::make_unique<CaptureFileReader>(file_->path);
            reader_->setRuns(file_->runs, file_->records);
        }
        const TCanFrame* records = reader_->run(index, length);
        *length = std::min(*length, kChunkRecords - offset);
        return records;
    }

    // Why the capture file could not give a record.
    QString errorString() const { return reader_ ? reader_->errorString() : QString(); }

private:
    std::vector<std::shared_ptr<const TCanFrame[]>> chunks_;
    std::vector<FrameLogSegment> segments_;
    std::shared_ptr<const FileSource> file_;
    mutable std::unique_ptr<CaptureFileReader> reader_;
    qint64 size_ = 0;
};
