#include "capture_save_command.h"

#include "capture_frame_model.h"
#include "error_box.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kProgressIntervalMs = 100;
const char* const kSuffixes[] = {"log", "csv", "tcap"};
constexpr CaptureFrameWriter::Format kFormats[] = {CaptureFrameWriter::Format::Candump,
                                                   CaptureFrameWriter::Format::Csv,
                                                   CaptureFrameWriter::Format::Capture};

int formatIndex(const QString& filter, const QStringList& filters)
{
    return std::max<qsizetype>(filters.indexOf(filter), 0);
}

QString askWithDialog(QWidget* parent, const QString& proposed, const QStringList& filters, QString* filter)
{
    QFileDialog dialog(parent, QObject::tr("Save Capture As"), proposed.isEmpty() ? QDir::homePath() : proposed,
                       filters.join(QStringLiteral(";;")));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.selectNameFilter(*filter);
    dialog.setDefaultSuffix(QLatin1String(kSuffixes[formatIndex(*filter, filters)]));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, &filters](const QString& chosen) {
        dialog.setDefaultSuffix(QLatin1String(kSuffixes[formatIndex(chosen, filters)]));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    *filter = dialog.selectedNameFilter();
    return dialog.selectedFiles().first();
}

} // namespace

CaptureSaveCommand::CaptureSaveCommand(const CaptureFrameModel& frames, QWidget* parent)
    : QObject(parent), frames_(frames), parent_(parent), action_(new QAction(tr("Save As\u2026"), this)),
      question_(askWithDialog)
{
    qRegisterMetaType<CaptureFrameWriter::Result>();
    action_->setObjectName(QStringLiteral("captureSaveAsAction"));
    action_->setShortcut(QKeySequence::Save);
    action_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(action_, &QAction::triggered, this, &CaptureSaveCommand::run);
}

CaptureSaveCommand::~CaptureSaveCommand()
{
    cancel();
    if (thread_)
        thread_->wait();
}

QStringList CaptureSaveCommand::fileFilters()
{
    return {tr("candump log (*.log)"), tr("CSV (*.csv)"), tr("travik capture (*.tcap)")};
}

void CaptureSaveCommand::setFileQuestion(FileQuestion question)
{
    question_ = std::move(question);
}

void CaptureSaveCommand::run()
{
    if (thread_) {
        if (progress_)
            progress_->raise();
        return;
    }
    const QStringList filters = fileFilters();
    QString filter = filters.first();
    const QString chosen = question_(parent_, QString(), filters, &filter);
    if (chosen.isEmpty())
        return;
    QString path = chosen;
    const QString suffix = QFileInfo(path).suffix().toLower();
    int format = formatIndex(filter, filters);
    for (int i = 0; i < 3; ++i) {
        if (suffix == QLatin1String(kSuffixes[i]))
            format = i;
    }
    if (suffix.isEmpty())
        path += QLatin1Char('.') + QLatin1String(kSuffixes[format]);
    start(path, kFormats[format]);
}

void CaptureSaveCommand::cancel()
{
    cancel_ = true;
}

void CaptureSaveCommand::start(const QString& path, CaptureFrameWriter::Format format)
{
    cancel_ = false;
    written_ = 0;
    path_ = path;
    error_.clear();
    const CaptureFrameStore& frames = frames_.frames();
    thread_.reset(QThread::create([this, &frames, path, format, start = start_] {
        result_ = CaptureFrameWriter::write(frames, start, format, path, cancel_, &written_, &error_);
    }));
    connect(thread_.get(), &QThread::finished, this, &CaptureSaveCommand::end);
    thread_->start();

    const auto total = static_cast<qint64>(frames.size());
    progress_ = new QProgressDialog(tr("Saving %1 frames to %2\u2026")
                                        .arg(QLocale().toString(total), QDir::toNativeSeparators(path)),
                                    tr("Cancel"), 0, 1000, parent_);
    progress_->setWindowTitle(tr("Save As"));
    progress_->setAttribute(Qt::WA_DeleteOnClose);
    progress_->setMinimumDuration(500);
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    connect(progress_, &QProgressDialog::canceled, this, &CaptureSaveCommand::cancel);
    auto* timer = new QTimer(progress_);
    connect(timer, &QTimer::timeout, progress_, [this, total] {
        if (progress_ && total > 0)
            progress_->setValue(static_cast<int>(written_.load(std::memory_order_relaxed) * 1000 / total));
    });
    timer->start(kProgressIntervalMs);
}

void CaptureSaveCommand::end()
{
    thread_->wait();
    thread_.reset();
    if (progress_)
        progress_->close();
    if (result_ == CaptureFrameWriter::Result::Failed)
        travik::showErrorBox(QCoreApplication::applicationName(),
                             tr("%1 could not be saved: %2.\nChoose another folder or free some disk space, then "
                                "save again.")
                                 .arg(QDir::toNativeSeparators(path_), error_));
    emit finished(result_, path_);
}

QProgressDialog* CaptureSaveCommand::progressDialog() const
{
    return progress_;
}
