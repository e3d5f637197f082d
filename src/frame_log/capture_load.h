#pragma once

#include "capture_frame_store.h"
#include "capture_summary.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QThread;

// Reads another tool's capture file into memory on a thread of its own, the format chosen by the
// file's content (capture_probe.h). The file is read in pieces: the bytes read so far show progress,
// and cancel() stops the read between two pieces. finished() comes on the starting thread once the
// reading thread has ended; the frames are then taken with takeFrames().
class CaptureLoad : public QObject {
    Q_OBJECT

public:
    enum class Result { Read, Cancelled, Failed };

    struct Outcome {
        Result result = Result::Failed;
        // The format's name for the user ("ASC", "CSV (python-can)").
        QString format;
        CaptureSummary summary;
        // Frames read but not kept: beyond maxFrames, or after memory ran out.
        qint64 framesNotKept = 0;
        bool memoryRanOut = false;
        // Why the file could not be read, for Failed.
        QString error;
    };

    // What the first bytes of a file say it is.
    struct Probe {
        enum class Kind { Foreign, ConsoleCapture, Unreadable };
        Kind kind = Kind::Unreadable;
        QString format;
        // For Unreadable: what failed.
        QString error;
    };
    static Probe probe(const QString& path);

    explicit CaptureLoad(QObject* parent = nullptr);
    // Cancels a running read and waits for its thread.
    ~CaptureLoad() override;

    // Starts reading; keeps at most maxFrames frames (the others are counted). Once only.
    void start(const QString& path, qint64 maxFrames);
    bool isRunning() const { return running_; }
    void cancel();
    void wait();

    qint64 bytesRead() const { return bytesRead_.load(std::memory_order_relaxed); }
    qint64 bytesTotal() const { return bytesTotal_.load(std::memory_order_relaxed); }

    // The frames read, once finished() has come; the load keeps none after.
    CaptureFrameStore takeFrames();

signals:
    void finished(const CaptureLoad::Outcome& outcome);

private:
    void run(const QString& path, qint64 maxFrames);

    std::unique_ptr<QThread> thread_;
    bool running_ = false;
    std::atomic<bool> cancel_{false};
    std::atomic<qint64> bytesRead_{0};
    std::atomic<qint64> bytesTotal_{0};
    Outcome outcome_;
    CaptureFrameStore frames_;
};

Q_DECLARE_METATYPE(CaptureLoad::Outcome)
