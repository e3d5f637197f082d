#include "frame_log_export.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <exception>
#include <new>

FrameLogExport::FrameLogExport(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<Outcome>();
}

FrameLogExport::~FrameLogExport()
{
    cancel();
    wait();
}

bool FrameLogExport::start(FrameLogSnapshot frames, const QString& path, FrameLogWriter::Settings settings)
{
    if (running_)
        return false;
    running_ = true;
    cancel_ = false;
    written_ = 0;
    toWrite_ = frames.size();
    outcome_ = Outcome{};
    thread_.reset(QThread::create([this, frames = std::move(frames), path, settings = std::move(settings)] {
        run(frames, path, settings);
    }));
    // Queued to this object's thread: outcome_ is complete once the worker has ended.
    connect(thread_.get(), &QThread::finished, this, [this] {
        running_ = false;
        emit finished(outcome_);
    });
    thread_->start();
    return true;
}

bool FrameLogExport::isRunning() const
{
    return running_;
}

void FrameLogExport::cancel()
{
    cancel_ = true;
}

void FrameLogExport::wait()
{
    if (thread_)
        thread_->wait();
}

qint64 FrameLogExport::framesWritten() const
{
    return written_.load(std::memory_order_relaxed);
}

qint64 FrameLogExport::framesToWrite() const
{
    return toWrite_;
}

void FrameLogExport::run(const FrameLogSnapshot& frames, const QString& path, FrameLogWriter::Settings settings)
{
    Outcome outcome;
    outcome.path = path;
    outcome.frames = frames.size();
    // Nothing thrown here may leave the thread, where it would end the process and the log with it.
    // An uncommitted QSaveFile removes its temporary file, also when an exception unwinds it.
    try {
        write(frames, path, std::move(settings), outcome);
    } catch (const std::bad_alloc&) {
        outcome.result = FrameLogWriter::Result::Failed;
        outcome.error = QStringLiteral("there is not enough free memory to write it");
    } catch (const std::exception& error) {
        outcome.result = FrameLogWriter::Result::Failed;
        outcome.error = QString::fromLocal8Bit(error.what());
    } catch (...) {
        outcome.result = FrameLogWriter::Result::Failed;
        outcome.error = QStringLiteral("an unexpected error stopped the save");
    }
    outcome_ = outcome;
}

void FrameLogExport::write(const FrameLogSnapshot& frames, const QString& path, FrameLogWriter::Settings settings,
                           Outcome& outcome)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        outcome.error = QStringLiteral("cannot write in the folder %1: %2")
                            .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()), file.errorString());
        return;
    }
    FrameLogWriter writer(std::move(settings));
    outcome.result = writer.write(frames, file, cancel_, &written_);
    if (outcome.result == FrameLogWriter::Result::Written && !file.commit()) {
        outcome.result = FrameLogWriter::Result::Failed;
        outcome.error = file.errorString();
    } else if (outcome.result == FrameLogWriter::Result::Failed) {
        outcome.error = writer.errorString();
    }
}
