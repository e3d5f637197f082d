#include "log_recording.h"

#include "error_box.h"
#include "frame_log_model.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>

namespace {

QString askWithDialog(QWidget* parent)
{
    return QFileDialog::getSaveFileName(
        parent, QObject::tr("Record To"), QDir::homePath(),
        QObject::tr("Captures (*.%1)").arg(QLatin1String(CaptureFolder::kSuffix)));
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

LogRecording::LogRecording(FrameLogModel& log, QWidget* window, QLabel* status)
    : QObject(window), log_(log), window_(window), status_(status),
      recordTo_(new QAction(tr("&Record To\u2026"), this)), question_(askWithDialog)
{
    setObjectName(QStringLiteral("logRecording"));
    recordTo_->setObjectName(QStringLiteral("recordToAction"));
    recordTo_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(recordTo_, &QAction::triggered, this, &LogRecording::recordTo);
    connect(&log_, &FrameLogModel::framesAppended, this, &LogRecording::checkFailure);
    showStatus();
}

LogRecording::~LogRecording() = default;

void LogRecording::start(const QString& folder, const CaptureFolder::Limits& limits)
{
    if (folder_)
        return;
    folder_ = std::make_unique<CaptureFolder>(folder);
    folder_->prune(limits);
    log_.recordTo(folder_->newCapture());
    showStatus();
}

QString LogRecording::offerUnfinished(const std::function<void(const QString& capture)>& open)
{
    if (!folder_)
        return {};
    const QStringList unfinished = folder_->unfinishedCaptures();
    if (unfinished.isEmpty())
        return {};
    const QString newest = unfinished.first();
    const QFileInfo info(newest);
    QString text =
        tr("The console ended without finishing its capture %1 (recorded until %2). Its frames are "
           "kept, except at most the last second before the end.")
            .arg(native(newest), QLocale().toString(info.lastModified(), QLocale::ShortFormat));
    if (unfinished.size() > 1)
        text +=
            tr(" %n older unfinished capture(s) are in %1.", nullptr, static_cast<int>(unfinished.size() - 1))
                .arg(native(folder_->path()));
    text += tr("\n\nOpen it now?");
    for (const QString& capture : unfinished)
        CaptureFolder::markFinished(capture);
    if (!travik::askQuestion(QCoreApplication::applicationName(), text))
        return {};
    open(newest);
    return newest;
}

void LogRecording::setFileQuestion(FileQuestion question)
{
    question_ = std::move(question);
}

QString LogRecording::path() const
{
    return log_.recordingPath();
}

void LogRecording::recordTo()
{
    QString path = question_(window_);
    if (path.isEmpty())
        return;
    // A name typed without the suffix gets it; the dialog asked only about the name it was given.
    if (QFileInfo(path).suffix().isEmpty()) {
        path += QLatin1Char('.') + QLatin1String(CaptureFolder::kSuffix);
        if (QFileInfo::exists(path) &&
            !travik::askQuestion(QCoreApplication::applicationName(),
                                 tr("%1 already exists.\nDo you want to replace it?").arg(native(path))))
            return;
    }
    if (log_.recordingPath().isEmpty()) {
        log_.recordTo(path);
    } else {
        QString error;
        if (!log_.moveRecording(path, &error)) {
            const QString where = log_.recordingFailed()
                                      ? tr("What was recorded stays in %1; the log goes on in memory.")
                                      : tr("Recording goes on in %1.");
            travik::showErrorBox(QCoreApplication::applicationName(),
                                 tr("The capture could not be moved to %1: %2.").arg(native(path), error)
                                     + QLatin1Char('\n') + where.arg(native(log_.recordingPath())));
            return;
        }
    }
    // A capture the user placed is the user's: the capture folder's limits no longer apply to it.
    if (folder_)
        folder_->release();
    showStatus();
}

void LogRecording::showStatus()
{
    if (!status_)
        return;
    QString text;
    if (log_.recordingPath().isEmpty())
        text = tr("Not recording to a file");
    else if (log_.recordingFailed())
        text =
            tr("Recording to %1 failed: frames are logged in memory only").arg(native(log_.recordingPath()));
    else
        text = tr("Recording to %1").arg(native(log_.recordingPath()));
    status_->setText(text);
    status_->setToolTip(text);
    status_->setAccessibleName(text);
}

void LogRecording::checkFailure()
{
    if (failureReported_ || !log_.recordingFailed())
        return;
    failureReported_ = true;
    showStatus();
    travik::showErrorBox(
        QCoreApplication::applicationName(),
        tr("The log could not be recorded to %1: %2.\nFrames go on being logged in memory, and "
           "what was recorded so far stays in the file. Free some space, or choose another "
           "place with File \u203A Record To\u2026")
            .arg(native(log_.recordingPath()), log_.recordingError()));
}
