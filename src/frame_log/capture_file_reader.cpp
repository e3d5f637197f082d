#include "capture_file_reader.h"

#include <algorithm>

CaptureFileReader::CaptureFileReader(const QString& path) : file_(path) {}

void CaptureFileReader::setRuns(std::vector<Run> runs, qint64 records)
{
    runs_ = std::move(runs);
    records_ = records;
    // A block read while the capture was shorter may have stopped early.
    for (Block& cached : cache_) {
        if (cached.index >= 0 && cached.records < kBlockRecords)
            cached.index = -1;
    }
}

bool CaptureFileReader::ensureOpen()
{
    if (file_.isOpen())
        return true;
    if (file_.open(QIODevice::ReadOnly))
        return true;
    error_ = file_.errorString();
    return false;
}

bool CaptureFileReader::read(qint64 first, qint64 count, TCanFrame* out)
{
    if (first < 0 || count < 0 || first + count > records_) {
        error_ = QStringLiteral("records %1 to %2 are not in the capture").arg(first).arg(first + count - 1);
        return false;
    }
    if (!ensureOpen())
        return false;
    // The run that holds `first`: the last one starting at or before it.
    auto run = std::upper_bound(runs_.begin(), runs_.end(), first,
                                [](qint64 i, const Run& r) { return i < r.firstRecord; });
    if (run == runs_.begin()) {
        error_ = QStringLiteral("record %1 belongs to no segment").arg(first);
        return false;
    }
    --run;
    qint64 done = 0;
    while (done < count) {
        const qint64 index = first + done;
        const auto next = run + 1;
        const qint64 runEnd = next == runs_.end() ? records_ : next->firstRecord;
        const qint64 take = std::min(count - done, runEnd - index);
        const qint64 offset =
            run->fileOffset + (index - run->firstRecord) * static_cast<qint64>(sizeof(TCanFrame));
        const qint64 bytes = take * static_cast<qint64>(sizeof(TCanFrame));
        if (!file_.seek(offset) || file_.read(reinterpret_cast<char*>(out + done), bytes) != bytes) {
            error_ = file_.errorString().isEmpty() ? QStringLiteral("the file is shorter than its records")
                                                   : file_.errorString();
            return false;
        }
        done += take;
        run = next;
    }
    return true;
}

CaptureFileReader::Block* CaptureFileReader::block(qint64 blockIndex)
{
    Block* victim = &cache_[0];
    for (Block& cached : cache_) {
        if (cached.index == blockIndex) {
            cached.lastUse = ++uses_;
            return &cached;
        }
        if (cached.lastUse < victim->lastUse)
            victim = &cached;
    }
    if (!victim->data)
        victim->data = std::make_unique<TCanFrame[]>(kBlockRecords);
    const qint64 first = blockIndex * kBlockRecords;
    const qint64 count = std::min(kBlockRecords, records_ - first);
    victim->index = -1;
    if (count <= 0 || !read(first, count, victim->data.get()))
        return nullptr;
    victim->index = blockIndex;
    victim->records = count;
    victim->lastUse = ++uses_;
    return victim;
}

TCanFrame CaptureFileReader::record(qint64 index)
{
    qint64 length = 0;
    const TCanFrame* found = run(index, &length);
    return found ? *found : TCanFrame{};
}

const TCanFrame* CaptureFileReader::run(qint64 index, qint64* length)
{
    *length = 0;
    if (index < 0 || index >= records_)
        return nullptr;
    Block* cached = block(index / kBlockRecords);
    if (!cached)
        return nullptr;
    const qint64 offset = index % kBlockRecords;
    *length = cached->records - offset;
    return &cached->data[static_cast<size_t>(offset)];
}
