#pragma once

#include "travik.h"

#include <QFile>
#include <QString>
#include <QtGlobal>

#include <array>
#include <memory>
#include <vector>

// Reads records of a capture file by their index, through a small cache of recently read blocks, so
// that a grid jumping about a capture of any length reads only the rows it shows. For one thread at
// a time; each thread that reads takes its own reader.
class CaptureFileReader {
public:
    static constexpr qint64 kBlockRecords = 4096;
    static constexpr int kCachedBlocks = 16;

    // Where a segment's records lie: record firstRecord is at fileOffset, the next ones follow.
    struct Run {
        qint64 firstRecord = 0;
        qint64 fileOffset = 0;
    };

    explicit CaptureFileReader(const QString& path);

    // The runs in order of firstRecord; a later call may add runs or raise the record count as the
    // capture grows.
    void setRuns(std::vector<Run> runs, qint64 records);
    qint64 records() const { return records_; }

    // Copies records first .. first + count - 1 into out; false when the file cannot give them
    // (errorString() says why).
    bool read(qint64 first, qint64 count, TCanFrame* out);
    // One record through the cache; a zero record when it cannot be read.
    TCanFrame record(qint64 index);
    // The records from index on that share a cached block: *length of them, at least one when the
    // record can be read; null when it cannot. Valid until the next call.
    const TCanFrame* run(qint64 index, qint64* length);

    QString errorString() const { return error_; }

private:
    struct Block {
        qint64 index = -1;
        quint64 lastUse = 0;
        qint64 records = 0;
        std::unique_ptr<TCanFrame[]> data;
    };

    Block* block(qint64 blockIndex);
    bool ensureOpen();

    QFile file_;
    std::vector<Run> runs_;
    qint64 records_ = 0;
    std::array<Block, kCachedBlocks> cache_;
    quint64 uses_ = 0;
    QString error_;
};
