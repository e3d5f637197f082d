#include "frame_log_store.h"

#include "capture_file_format.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <cstring>

namespace cf = capture_file;

FrameLogStore::FrameLogStore()
    // Uninitialised: pages are touched as records arrive.
    : allocate_([] { return Chunk(new TCanFrame[kChunkRecords]); })
{
}

FrameLogStore::~FrameLogStore() = default;

void FrameLogStore::reserveMore(qint64 count)
{
    if (count <= 0)
        return;
    const qint64 neededChunks = (size_ + count + kChunkRecords - 1) / kChunkRecords;
    const auto needed = static_cast<size_t>(neededChunks);
    if (needed <= chunks_.size())
        return;
    // Grow the index first: a failure then leaves no half-added chunk behind.
    if (needed > chunks_.capacity())
        chunks_.reserve(std::max(needed, chunks_.capacity() * 2));
    std::vector<Chunk> added;
    added.reserve(needed - chunks_.size());
    while (chunks_.size() + added.size() < needed)
        added.push_back(allocate_());
    for (Chunk& chunk : added) {
        if (recorder_)
            recorder_->addChunk(chunk);
        chunks_.push_back(std::move(chunk));
    }
}

void FrameLogStore::append(const TCanFrame* frames, qint64 count)
{
    if (count <= 0 || readOnly_)
        return;
    reserveMore(count);
    if (segments_.empty())
        beginSegment(FrameLogSegment{0, false, QDateTime::currentMSecsSinceEpoch(), true});
    qint64 copied = 0;
    while (copied < count) {
        const qint64 offset = size_ % kChunkRecords;
        const qint64 run = std::min(count - copied, kChunkRecords - offset);
        TCanFrame* target = &chunks_[static_cast<size_t>(size_ / kChunkRecords)][static_cast<size_t>(offset)];
        std::memcpy(target, frames + copied, static_cast<size_t>(run) * sizeof(TCanFrame));
        copied += run;
        size_ += run;
    }
    if (recorder_) {
        recorder_->stored(size_);
        evictWritten();
    }
}

void FrameLogStore::evictWritten()
{
    // The chunk being filled and the ones just before it stay, so the rows a view shows while
    // frames arrive come from memory.
    const qint64 keepFrom = size_ / kChunkRecords - kRecentChunks;
    const qint64 onDisk = recorder_->written() / kChunkRecords;
    const qint64 upTo = std::min(keepFrom, onDisk);
    for (; evicted_ < upTo; ++evicted_)
        chunks_[static_cast<size_t>(evicted_)].reset();
}

TCanFrame FrameLogStore::at(qint64 index) const
{
    const auto& chunk = chunks_[static_cast<size_t>(index / kChunkRecords)];
    if (chunk)
        return chunk[static_cast<size_t>(index % kChunkRecords)];
    return fileReader().record(index);
}

CaptureFileReader& FrameLogStore::fileReader() const
{
    const qint64 onFile = readOnly_ ? size_ : recordsOnDisk();
    if (!reader_)
        reader_ = std::make_unique<CaptureFileReader>(filePath());
    if (reader_->records() < onFile)
        reader_->setRuns(runs(), onFile);
    return *reader_;
}

void FrameLogStore::beginSegment(const FrameLogSegment& segment)
{
    if (readOnly_)
        return;
    if (!segments_.empty() && segments_.back().firstFrame == size_)
        segments_.pop_back();
    segments_.push_back(segment);
    segments_.back().firstFrame = size_;
    if (recorder_) {
        cf::SegmentHeader header;
        header.extended = segment.extended;
        header.timeRestarted = segment.timeRestarted;
        header.startedAtMs = segment.startedAtMs;
        recorder_->beginSegment(size_, header);
    }
}

std::vector<CaptureFileReader::Run> FrameLogStore::runs() const
{
    if (readOnly_)
        return openedRuns_;
    std::vector<CaptureFileReader::Run> found;
    found.reserve(segments_.size());
    for (size_t i = 0; i < segments_.size(); ++i)
        found.push_back({segments_[i].firstFrame,
                         CaptureRecorder::recordsOffset(static_cast<int>(i), segments_[i].firstFrame)});
    return found;
}

QString FrameLogStore::filePath() const
{
    return readOnly_ ? openedPath_ : recordingPath();
}

FrameLogSnapshot FrameLogStore::snapshot() const
{
    const auto used = static_cast<size_t>((size_ + kChunkRecords - 1) / kChunkRecords);
    // A segment that has no record yet is not part of what was logged.
    std::vector<FrameLogSegment> segments = segments_;
    if (!segments.empty() && segments.back().firstFrame == size_)
        segments.pop_back();
    std::shared_ptr<const FrameLogSnapshot::FileSource> file;
    if (evicted_ > 0 || readOnly_) {
        auto source = std::make_shared<FrameLogSnapshot::FileSource>();
        source->path = filePath();
        source->runs = runs();
        source->records = readOnly_ ? size_ : recordsOnDisk();
        file = std::move(source);
    }
    return FrameLogSnapshot({chunks_.begin(), chunks_.begin() + static_cast<std::ptrdiff_t>(used)}, size_,
                            std::move(segments), std::move(file));
}

void FrameLogStore::recordTo(const QString& path)
{
    if (recorder_ || readOnly_)
        return;
    recorder_ = std::make_unique<CaptureRecorder>(path, kChunkRecords);
    for (const Chunk& chunk : chunks_)
        recorder_->addChunk(chunk);
    for (size_t i = 0; i < segments_.size(); ++i) {
        cf::SegmentHeader header;
        header.extended = segments_[i].extended;
        header.timeRestarted = segments_[i].timeRestarted;
        header.startedAtMs = segments_[i].startedAtMs;
        recorder_->beginSegment(segments_[i].firstFrame, header);
    }
    recorder_->stored(size_);
}

QString FrameLogStore::recordingPath() const
{
    return recorder_ ? recorder_->path() : QString();
}

bool FrameLogStore::moveRecording(const QString& path, QString* error)
{
    if (!recorder_)
        return false;
    // The reader holds the file open, which some systems do not allow to be renamed.
    reader_.reset();
    return recorder_->moveTo(path, error);
}

bool FrameLogStore::recordingFailed() const
{
    return recorder_ && recorder_->failed();
}

QString FrameLogStore::recordingError() const
{
    return recorder_ ? recorder_->errorString() : QString();
}

qint64 FrameLogStore::recordsOnDisk() const
{
    return recorder_ ? recorder_->written() : 0;
}

void FrameLogStore::flushRecording()
{
    if (recorder_)
        recorder_->flush();
}

bool FrameLogStore::openCapture(const QString& path, QString* problem)
{
    if (size_ > 0 || recorder_ || readOnly_)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = file.errorString();
        return false;
    }
    const cf::Layout layout = cf::readLayout(
        static_cast<uint64_t>(file.size()), [&file](uint64_t offset, std::size_t size, unsigned char* out) {
            return file.seek(static_cast<qint64>(offset)) &&
                   file.read(reinterpret_cast<char*>(out), static_cast<qint64>(size)) ==
                       static_cast<qint64>(size);
        });
    *problem = QString::fromStdString(layout.problem);
    if (!layout.valid)
        return false;
    for (const cf::SegmentLayout& found : layout.segments) {
        segments_.push_back({static_cast<qint64>(found.firstRecord), found.header.extended,
                             found.header.startedAtMs, found.header.timeRestarted});
        openedRuns_.push_back(
            {static_cast<qint64>(found.firstRecord), static_cast<qint64>(found.recordsOffset)});
    }
    size_ = static_cast<qint64>(layout.totalRecords);
    chunks_.resize(static_cast<size_t>((size_ + kChunkRecords - 1) / kChunkRecords));
    evicted_ = static_cast<qint64>(chunks_.size());
    readOnly_ = true;
    openedPath_ = path;
    return true;
}

qint64 FrameLogStore::bytesAllocated() const
{
    const auto inMemory =
        std::count_if(chunks_.begin(), chunks_.end(), [](const Chunk& c) { return c != nullptr; });
    const auto chunkBytes =
        static_cast<qint64>(inMemory) * kChunkRecords * static_cast<qint64>(sizeof(TCanFrame));
    const auto indexBytes = static_cast<qint64>(chunks_.capacity() * sizeof(Chunk));
    return chunkBytes + indexBytes;
}

void FrameLogStore::setChunkAllocator(ChunkAllocator allocator)
{
    allocate_ = std::move(allocator);
}
