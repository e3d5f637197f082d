#include "capture_recorder.h"

#include "capture_file_writer.h"

#include <QDateTime>

#include <chrono>

namespace cf = capture_file;

CaptureRecorder::CaptureRecorder(QString path, qint64 chunkRecords)
    : chunkRecords_(chunkRecords), path_(std::move(path)), thread_([this] { run(); })
{
}

CaptureRecorder::~CaptureRecorder()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void CaptureRecorder::addChunk(Chunk chunk)
{
    std::lock_guard lock(mutex_);
    chunks_.push_back(std::move(chunk));
}

void CaptureRecorder::beginSegment(qint64 firstRecord, const cf::SegmentHeader& segment)
{
    std::lock_guard lock(mutex_);
    // A segment that got no record is not written.
    if (!segments_.empty() && segments_.back().firstRecord == firstRecord)
        segments_.pop_back();
    segments_.push_back({firstRecord, segment});
}

void CaptureRecorder::stored(qint64 records)
{
    std::lock_guard lock(mutex_);
    stored_ = records;
}

qint64 CaptureRecorder::recordsOffset(int segmentIndex, qint64 firstRecord)
{
    return static_cast<qint64>(cf::kFileHeaderBytes +
                               cf::kSegmentHeaderBytes * static_cast<size_t>(segmentIndex + 1)) +
           firstRecord * static_cast<qint64>(cf::kRecordBytes);
}

void CaptureRecorder::flush()
{
    std::unique_lock lock(mutex_);
    const qint64 ticket = ++flushRequested_;
    wake_.notify_all();
    done_.wait(lock, [&] { return flushDone_ >= ticket || stop_; });
}

bool CaptureRecorder::moveTo(const QString& path, QString* error)
{
    std::unique_lock lock(mutex_);
    moveTarget_ = path;
    moveRequested_ = true;
    wake_.notify_all();
    done_.wait(lock, [&] { return !moveRequested_ || stop_; });
    if (!moveOk_ && error)
        *error = moveError_;
    return moveOk_;
}

QString CaptureRecorder::path() const
{
    std::lock_guard lock(mutex_);
    return path_;
}

QString CaptureRecorder::errorString() const
{
    std::lock_guard lock(mutex_);
    return error_;
}

void CaptureRecorder::run()
{
    CaptureFileWriter writer;
    auto lastSync = std::chrono::steady_clock::now();
    qint64 done = 0;
    qint64 unsynced = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait_for(lock, std::chrono::milliseconds(kWriteIntervalMs),
                       [this] { return stop_ || flushRequested_ > flushDone_ || moveRequested_; });
        const bool stopping = stop_;
        const qint64 flushTicket = flushRequested_;
        const bool moving = moveRequested_;
        const QString moveTarget = moveTarget_;
        const QString path = path_;
        const qint64 upTo = stored_;
        std::vector<Chunk> chunks;
        for (qint64 k = done / chunkRecords_;
             k * chunkRecords_ < upTo && k < static_cast<qint64>(chunks_.size()); ++k)
            chunks.push_back(chunks_[static_cast<size_t>(k)]);
        std::deque<Pending> segments;
        while (!segments_.empty() && segments_.front().firstRecord < upTo) {
            segments.push_back(segments_.front());
            segments_.pop_front();
        }
        lock.unlock();

        const qint64 chunkBase = (done / chunkRecords_) * chunkRecords_;
        bool ok = !writer.failed();
        if (ok && upTo > done && !writer.isOpen())
            ok = writer.create(path, QDateTime::currentMSecsSinceEpoch());
        qint64 position = done;
        while (ok && position < upTo) {
            if (!segments.empty() && segments.front().firstRecord <= position) {
                ok = writer.beginSegment(segments.front().header);
                segments.pop_front();
                continue;
            }
            if (writer.segmentsWritten() == 0) {
                // Records logged before any segment began: the log's defaults.
                ok = writer.beginSegment(cf::SegmentHeader{});
                continue;
            }
            const qint64 chunkIndex = (position - chunkBase) / chunkRecords_;
            const qint64 offset = position % chunkRecords_;
            qint64 end = std::min(upTo, position - offset + chunkRecords_);
            if (!segments.empty())
                end = std::min(end, segments.front().firstRecord);
            ok = writer.append(&chunks[static_cast<size_t>(chunkIndex)][offset], end - position);
            if (ok) {
                unsynced += end - position;
                position = end;
            }
        }
        if (ok)
            done = position;
        const auto now = std::chrono::steady_clock::now();
        if (ok && unsynced > 0 &&
            (stopping || flushTicket > flushDone_ || moving ||
             now - lastSync >= std::chrono::milliseconds(kSyncIntervalMs))) {
            ok = writer.sync();
            lastSync = now;
            unsynced = 0;
        }
        bool moved = false;
        QString moveError;
        if (moving) {
            if (!ok)
                moveError = writer.errorString();
            else if (writer.isOpen())
                moved = writer.moveTo(moveTarget, &moveError);
            else
                moved = true; // nothing recorded yet: the file will be made there
        }

        lock.lock();
        written_.store(done, std::memory_order_release);
        for (qint64 k = 0; (k + 1) * chunkRecords_ <= done && k < static_cast<qint64>(chunks_.size()); ++k)
            chunks_[static_cast<size_t>(k)].reset();
        if (!ok && !failed_.load()) {
            error_ = writer.errorString();
            failed_.store(true, std::memory_order_release);
        }
        if (moving) {
            moveOk_ = moved;
            moveError_ = moveError;
            if (moved)
                path_ = moveTarget;
            moveRequested_ = false;
        }
        if (flushTicket > flushDone_)
            flushDone_ = flushTicket;
        done_.notify_all();
        if (stopping)
            break;
    }
    lock.unlock();
    if (writer.isOpen() && !writer.failed())
        writer.finish();
}
