#pragma once

#include "frame_log_snapshot.h"
#include "frame_log_writer.h"

#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QThread;

// Saves a snapshot of the log to a file on a thread of its own. The file is written under a
// temporary name in the target's folder and takes the target's name only when it is complete, so a
// cancelled or failed save leaves no file behind and never touches an existing one.
class FrameLogExport : public QObject {
    Q_OBJECT

public:
    struct Outcome {
        FrameLogWriter::Result result = FrameLogWriter::Result::Failed;
        qint64 frames = 0;
        QString path;
        // What went wrong, for Failed.
        QString error;
    };

    explicit FrameLogExport(QObject* parent = nullptr);
    // Cancels a running save and waits for its thread.
    ~FrameLogExport() override;

    // Starts saving; false when a save is still running (until its finished() has come).
    bool start(FrameLogSnapshot frames, const QString& path, FrameLogWriter::Settings settings);
    bool isRunning() const;
    void cancel();
    // Blocks until the running save has ended (its finished() still comes from the event loop).
    void wait();

    qint64 framesWritten() const;
    qint64 framesToWrite() const;

signals:
    // On the thread that started the save, once the file is complete, cancelled or failed.
    void finished(const FrameLogExport::Outcome& outcome);

private:
    void run(const FrameLogSnapshot& frames, const QString& path, FrameLogWriter::Settings settings);
    void write(const FrameLogSnapshot& frames, const QString& path, FrameLogWriter::Settings settings,
               Outcome& outcome);

    std::unique_ptr<QThread> thread_;
    bool running_ = false;
    std::atomic<bool> cancel_{false};
    std::atomic<qint64> written_{0};
    qint64 toWrite_ = 0;
    Outcome outcome_;
};

Q_DECLARE_METATYPE(FrameLogExport::Outcome)
