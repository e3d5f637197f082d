#include "log_save_command.h"

#include "error_box.h"
#include "frame_log_model.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

namespace {

constexpr int kProgressIntervalMs = 100;
const char* const kCandumpSuffix = "log";
const char* const kCsvSuffix = "csv";

const char* suffixOf(const QString& filter, const QStringList& filters)
{
    return filter == filters.at(1) ? kCsvSuffix : kCandumpSuffix;
}

QString askWithDialog(QWidget* parent, const QString& proposed, const QStringList& filters, QString* filter)
{
    QFileDialog dialog(parent, QObject::tr("Save Log As"), proposed.isEmpty() ? QDir::homePath() : proposed,
                       filters.join(QStringLiteral(";;")));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.selectNameFilter(*filter);
    // The dialog adds the chosen type's suffix to a name typed without one and asks about replacing
    // the file it names; Windows' own dialog, given a default suffix, adds the chosen type's.
    dialog.setDefaultSuffix(QLatin1String(suffixOf(*filter, filters)));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, &filters](const QString& chosen) {
        dialog.setDefaultSuffix(QLatin1String(suffixOf(chosen, filters)));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    *filter = dialog.selectedNameFilter();
    return dialog.selectedFiles().first();
}

QString nativePath(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

} // namespace

LogSaveCommand::LogSaveCommand(FrameLogModel& log, QWidget* parent)
    : QObject(parent), log_(log), parent_(parent), question_(askWithDialog),
      progressTimer_(new QTimer(this))
{
    setObjectName(QStringLiteral("logSaveCommand"));
    action_ = new QAction(tr("Save Log As\u2026"), this);
    action_->setObjectName(QStringLiteral("saveLogAction"));
    action_->setShortcut(QKeySequence::Save);
    action_->setShortcutContext(Qt::WindowShortcut);
    connect(action_, &QAction::triggered, this, &LogSaveCommand::run);
    progressTimer_->setInterval(kProgressIntervalMs);
    connect(progressTimer_, &QTimer::timeout, this, &LogSaveCommand::showProgress);
    connect(&export_, &FrameLogExport::finished, this, &LogSaveCommand::finish);
}

QAction* LogSaveCommand::action() const
{
    return action_;
}

void LogSaveCommand::setFileQuestion(FileQuestion question)
{
    question_ = std::move(question);
}

QProgressDialog* LogSaveCommand::progressDialog() const
{
    return progress_;
}

FrameLogExport& LogSaveCommand::exportJob()
{
    return export_;
}

QStringList LogSaveCommand::fileFilters()
{
    return {tr("candump log (*.log)"), tr("CSV, comma-separated (*.csv)")};
}

void LogSaveCommand::run()
{
    if (export_.isRunning()) {
        if (progress_)
            progress_->raise();
        return;
    }
    const QStringList filters = fileFilters();
    QString filter = filters.first();
    QString proposed;
    QString path;
    QString suffix;
    for (;;) {
        const QString chosen = question_(parent_, proposed, filters, &filter);
        if (chosen.isEmpty())
            return;
        // The name's own suffix decides; a name without one gets the chosen type's.
        path = chosen;
        suffix = QFileInfo(path).suffix().toLower();
        if (suffix != QLatin1String(kCandumpSuffix) && suffix != QLatin1String(kCsvSuffix)) {
            suffix = QLatin1String(suffixOf(filter, filters));
            if (QFileInfo(path).suffix().isEmpty())
                path += QLatin1Char('.') + suffix;
        }
        // The dialog asked about the name it returned, not about the one with the suffix added.
        if (path == chosen || !QFileInfo::exists(path) ||
            travik::askQuestion(QCoreApplication::applicationName(),
                                tr("%1 already exists.\nDo you want to replace it?").arg(nativePath(path))))
            break;
        proposed = chosen;
    }
    FrameLogWriter::Settings settings;
    settings.format = suffix == QLatin1String(kCsvSuffix) ? FrameLogWriter::Format::Csv : FrameLogWriter::Format::Candump;
    for (int column = 0; column < log_.columnCount(); ++column)
        settings.headers << log_.headerData(column, Qt::Horizontal).toString();

    const FrameLogSnapshot frames = log_.snapshot();
    const auto total = static_cast<int>(frames.size());
    export_.start(frames, path, settings);

    progress_ = new QProgressDialog(tr("Saving %1 frames to %2\u2026").arg(QLocale().toString(total), nativePath(path)),
                                    tr("Cancel"), 0, total, parent_);
    progress_->setObjectName(QStringLiteral("saveProgress"));
    progress_->setWindowTitle(tr("Save Log As"));
    progress_->setAttribute(Qt::WA_DeleteOnClose);
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    progress_->setValue(0);
    progress_->show();
    connect(progress_, &QProgressDialog::canceled, &export_, &FrameLogExport::cancel);
    progressTimer_->start();
}

void LogSaveCommand::showProgress()
{
    if (progress_ && !progress_->wasCanceled())
        progress_->setValue(static_cast<int>(export_.framesWritten()));
}

void LogSaveCommand::finish(const FrameLogExport::Outcome& outcome)
{
    progressTimer_->stop();
    if (progress_)
        progress_->close();
    const QString caption = QCoreApplication::applicationName();
    const QString path = nativePath(outcome.path);
    switch (outcome.result) {
    case FrameLogWriter::Result::Written:
        break;
    case FrameLogWriter::Result::Cancelled:
        travik::showNoticeBox(caption, tr("Saving the log was cancelled. No file was written: %1 was left as it "
                                          "was. The log itself is unchanged.")
                                           .arg(path));
        break;
    case FrameLogWriter::Result::Failed:
        travik::showErrorBox(caption, tr("The log could not be saved to %1: %2.\nNo file was written and the log "
                                         "is unchanged. Choose another folder, or free some space, and save again.")
                                          .arg(path, outcome.error));
        break;
    }
}
