#include "capture_window.h"

#include "capture_frame_cells.h"
#include "capture_frame_model.h"
#include "capture_save_command.h"
#include "error_box.h"
#include "frame_log_cells.h"
#include "frame_log_model.h"
#include "log_grid_view.h"
#include "log_save_command.h"
#include "overview_window.h"
#include "replay_window.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace {

constexpr int kRowHeight = 20;
constexpr int kWidth = 780;
constexpr int kHeight = 520;
constexpr int kProgressIntervalMs = 100;
constexpr int kProgressSteps = 1000;
// The grid places rows in int pixels.
constexpr qint64 kMostFrames = INT_MAX / kRowHeight;
constexpr int64_t kMicrosecondsPerTick = 100;

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

} // namespace

CaptureWindow* CaptureWindow::open(const QString& path, QWidget* parent, QString* error)
{
    const CaptureLoad::Probe probe = CaptureLoad::probe(path);
    if (probe.kind == CaptureLoad::Probe::Kind::Unreadable) {
        *error = probe.error;
        while (error->endsWith(QLatin1Char('.')))
            error->chop(1);
        return nullptr;
    }
    const bool foreign = probe.kind == CaptureLoad::Probe::Kind::Foreign;
    auto* window = new CaptureWindow(path, probe.format, foreign, parent);
    if (foreign) {
        window->startLoad();
    } else if (!window->loadConsoleCapture(error)) {
        delete window;
        return nullptr;
    }
    return window;
}

CaptureWindow* CaptureWindow::openAndShow(const QString& path, QWidget* parent)
{
    QString error;
    CaptureWindow* window = open(path, parent, &error);
    if (!window) {
        travik::showErrorBox(QCoreApplication::applicationName(),
                             tr("%1 could not be opened: %2.").arg(QDir::toNativeSeparators(path), error));
        return nullptr;
    }
    window->show();
    return window;
}

QStringList CaptureWindow::localFiles(const QList<QUrl>& urls)
{
    QStringList files;
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            files << url.toLocalFile();
    }
    return files;
}

CaptureWindow::CaptureWindow(const QString& path, const QString& format, bool foreign, QWidget* parent)
    : QWidget(parent, Qt::Window), path_(path), format_(format), foreign_(foreign), log_(new FrameLogModel(this)),
      frames_(new CaptureFrameModel(this)), grid_(new LogGridView(this)), save_(new LogSaveCommand(*log_, this)),
      summary_(new QLabel(this)), progress_(new QProgressBar(this)), cancel_(new QPushButton(tr("Cancel"), this)),
      progressRow_(new QWidget(this)), menuBar_(new QMenuBar(this))
{
    setObjectName(QStringLiteral("captureWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAcceptDrops(true);
    setWindowTitle(tr("Capture \u2013 %1").arg(QFileInfo(path).fileName()));
    resize(kWidth, kHeight);

    QVector<int> widths(std::begin(FrameLogCells::kColumnWidths), std::end(FrameLogCells::kColumnWidths));
    for (int column = 0; column < FrameLogModel::kColumnCount; ++column)
        log_->setHeaderText(column, FrameLogCells::headerText(column));
    grid_->setObjectName(QStringLiteral("captureGrid"));
    grid_->setAccessibleName(tr("Capture frames"));
    if (foreign_) {
        captureSave_ = new CaptureSaveCommand(*frames_, this);
        captureSave_->action()->setEnabled(false);
        grid_->setModel(frames_);
        // Other tools' files mix 29-bit identifiers in: room for eight digits.
        widths[FrameLogCells::CobId] = CaptureFrameCells::kCobIdWidth;
        widths << CaptureFrameCells::kTypeWidth;
    } else {
        grid_->setModel(log_);
    }
    grid_->setColumnWidths(widths);
    grid_->setRowHeight(kRowHeight);
    QAction* saveAction = foreign_ ? captureSave_->action() : save_->action();
    auto* separator = new QAction(grid_);
    separator->setSeparator(true);
    grid_->addAction(separator);
    grid_->addAction(saveAction);
    saveAction->setText(tr("Save As\u2026"));

    summary_->setObjectName(QStringLiteral("captureSummary"));
    summary_->setWordWrap(true);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    progress_->setObjectName(QStringLiteral("captureProgress"));
    progress_->setAccessibleName(tr("Reading the capture"));
    progress_->setRange(0, kProgressSteps);
    cancel_->setObjectName(QStringLiteral("captureCancel"));
    cancel_->setAccessibleName(tr("Cancel reading the capture"));
    connect(cancel_, &QPushButton::clicked, this, &CaptureWindow::cancelLoad);
    auto* progressLayout = new QHBoxLayout(progressRow_);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->addWidget(progress_, 1);
    progressLayout->addWidget(cancel_);
    progressRow_->setVisible(false);

    QMenu* file = menuBar_->addMenu(tr("&File"));
    file->addAction(saveAction);
    file->addSeparator();
    QAction* close = file->addAction(tr("&Close"), this, &QWidget::close);
    close->setShortcut(QKeySequence::Close);
    QMenu* view = menuBar_->addMenu(tr("&View"));
    QAction* overview = view->addAction(tr("&Overview"), this, &CaptureWindow::openOverview);
    overview->setObjectName(QStringLiteral("captureOverviewAction"));
    overview->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    overview->setEnabled(!foreign_);
    connect(this, &CaptureWindow::loaded, overview, [overview] { overview->setEnabled(true); });
    QMenu* replay = menuBar_->addMenu(tr("&Replay"));
    QAction* play = replay->addAction(tr("&Play\u2026"), this, [this] { showReplay(); });
    play->setObjectName(QStringLiteral("replayPlayAction"));
    play->setShortcut(QKeySequence(QStringLiteral("Ctrl+P")));
    play->setEnabled(!foreign_);
    connect(this, &CaptureWindow::loaded, play, [play] { play->setEnabled(true); });

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menuBar_);
    layout->addWidget(summary_);
    layout->addWidget(progressRow_);
    layout->addWidget(grid_, 1);
}

CaptureWindow::~CaptureWindow()
{
    // Children go in the order they were made, the frames before what reads them.
    delete replay_;
    qDeleteAll(findChildren<OverviewWindow*>(QString(), Qt::FindDirectChildrenOnly));
    delete captureSave_;
    delete load_;
}

bool CaptureWindow::loadConsoleCapture(QString* error)
{
    QString problem;
    if (!log_->openCapture(path_, &problem)) {
        *error =
            problem.isEmpty() ? tr("%1 could not be opened").arg(QDir::toNativeSeparators(path_)) : problem;
        return false;
    }
    for (const FrameLogSegment& segment : log_->segments())
        segmentStamps_.push_back(segment.firstFrame < log_->frameCount() ? log_->frameAt(segment.firstFrame).Time : 0);
    const QLocale locale;
    QString text = tr("%1: %2 frames in %3 segments")
                       .arg(QDir::toNativeSeparators(path_), locale.toString(log_->frameCount()),
                            locale.toString(static_cast<qint64>(log_->segments().size())));
    if (!problem.isEmpty())
        text += QStringLiteral(". ") + problem;
    showSummary(text + QLatin1Char('.'));
    loaded_ = true;
    // After the caller has had the window, so that it can be told.
    QTimer::singleShot(0, this, &CaptureWindow::loaded);
    return true;
}

void CaptureWindow::startLoad()
{
    load_ = new CaptureLoad(this);
    connect(load_, &CaptureLoad::finished, this, &CaptureWindow::finishLoad);
    showSummary(tr("%1: reading the %2 file\u2026").arg(QDir::toNativeSeparators(path_), format_));
    progressRow_->setVisible(true);
    auto* timer = new QTimer(progressRow_);
    connect(timer, &QTimer::timeout, this, [this] {
        const qint64 total = load_->bytesTotal();
        if (total > 0)
            progress_->setValue(static_cast<int>(load_->bytesRead() * kProgressSteps / total));
    });
    timer->start(kProgressIntervalMs);
    load_->start(path_, kMostFrames);
}

void CaptureWindow::cancelLoad()
{
    if (load_ && load_->isRunning()) {
        cancel_->setEnabled(false);
        load_->cancel();
    }
}

void CaptureWindow::finishLoad(const CaptureLoad::Outcome& outcome)
{
    progressRow_->setVisible(false);
    if (outcome.result == CaptureLoad::Result::Cancelled) {
        close();
        return;
    }
    if (outcome.result == CaptureLoad::Result::Failed) {
        travik::showErrorBox(QCoreApplication::applicationName(),
                             tr("%1 could not be read: %2.").arg(QDir::toNativeSeparators(path_), outcome.error));
        close();
        return;
    }
    frames_->setFrames(load_->takeFrames());
    captureSave_->setStart(outcome.summary.start);
    captureSave_->action()->setEnabled(true);
    const QLocale locale;
    QStringList lines;
    const auto frames = static_cast<qint64>(frames_->frames().size());
    QString first = tr("%1: %2 %3, %4")
                        .arg(QDir::toNativeSeparators(path_), locale.toString(frames),
                             frames == 1 ? tr("frame") : tr("frames"), format_);
    const qint64 errors = outcome.summary.errorFrames;
    if (errors > 0)
        first += tr(", %1 %2").arg(locale.toString(errors), errors == 1 ? tr("error frame") : tr("error frames"));
    lines << first;
    const std::vector<std::string> described = outcome.summary.describe();
    for (size_t i = 1; i < described.size(); ++i)
        lines << fromUtf8(described[i]);
    if (outcome.memoryRanOut)
        lines << tr("Memory ran out after %1 frames: the rest of the file is not shown")
                     .arg(locale.toString(static_cast<qint64>(frames_->frames().size())));
    else if (outcome.framesNotKept > 0)
        lines << tr("%1 frames beyond the first %2 not shown")
                     .arg(locale.toString(outcome.framesNotKept), locale.toString(kMostFrames));
    showSummary(lines.join(QStringLiteral(".\n")) + QLatin1Char('.'));
    loaded_ = true;
    emit loaded();
}

void CaptureWindow::showSummary(const QString& text)
{
    summary_->setText(text);
    summary_->setAccessibleName(text);
}

QString CaptureWindow::summary() const
{
    return summary_->text();
}

std::size_t CaptureWindow::frameCount() const
{
    return foreign_ ? frames_->frames().size() : static_cast<std::size_t>(log_->frameCount());
}

CaptureFrame CaptureWindow::frameAt(std::size_t row) const
{
    if (foreign_)
        return frames_->frames().at(row);
    // The console's records: the type is the segment's, the time counts on from the segment that
    // restarted the adapter's clock, at the wall-clock distance of that segment from the first.
    const auto index = static_cast<qint64>(row);
    const TCanFrame record = log_->frameAt(index);
    CaptureFrame frame;
    frame.id = record.CobId;
    frame.bytes = std::min<uint8_t>(record.NByte, 8);
    std::copy(std::begin(record.Data), std::end(record.Data), frame.data);
    const std::vector<FrameLogSegment>& segments = log_->segments();
    const FrameLogSegment* segment = log_->segmentOf(index);
    if (segment == nullptr) {
        frame.time = static_cast<int64_t>(record.Time) * kMicrosecondsPerTick;
        return frame;
    }
    size_t s = static_cast<size_t>(segment - segments.data());
    frame.flags = segment->extended || record.CobId > 0x7FF ? CaptureFrame::Extended : 0;
    while (s > 0 && !segments[s].timeRestarted)
        --s;
    const int64_t base = (segments[s].startedAtMs - segments.front().startedAtMs) * 1000;
    frame.time = base + static_cast<int64_t>(static_cast<uint32_t>(record.Time - segmentStamps_[s])) *
                            kMicrosecondsPerTick;
    return frame;
}

std::vector<std::size_t> CaptureWindow::selectedRows() const
{
    std::vector<std::size_t> rows;
    const LogGridSelection& selection = grid_->selection();
    if (selection.isEmpty())
        return rows;
    rows.reserve(static_cast<size_t>(selection.size()));
    for (int row = selection.first(); row <= selection.last(); ++row)
        rows.push_back(static_cast<std::size_t>(row));
    return rows;
}

QWidget* CaptureWindow::openOverview()
{
    if (!loaded_)
        return nullptr;
    FrameLogModel* log = log_;
    if (foreign_) {
        // The overview counts the frame log's records; the capture's frames are given to it as
        // records, one segment wherever the identifier type changes.
        log = new FrameLogModel(nullptr);
        const CaptureFrameStore& frames = frames_->frames();
        std::vector<TCanFrame> batch;
        bool extended = false;
        const auto flush = [&] {
            log->appendFrames(batch.data(), static_cast<int>(batch.size()));
            batch.clear();
        };
        for (size_t i = 0; i < frames.size(); ++i) {
            const CaptureFrame& frame = frames.at(i);
            const bool wide = frame.has(CaptureFrame::Extended) || frame.has(CaptureFrame::Error);
            if (i == 0 || wide != extended || batch.size() == FrameLogStore::kChunkRecords) {
                flush();
                if (i == 0 || wide != extended) {
                    FrameLogSegment segment;
                    segment.firstFrame = static_cast<qint64>(i);
                    segment.extended = wide;
                    segment.timeRestarted = i == 0;
                    log->beginSegment(segment);
                    extended = wide;
                }
            }
            TCanFrame record{};
            record.CobId = frame.id;
            record.NByte = frame.bytes;
            std::copy(std::begin(frame.data), std::end(frame.data), record.Data);
            record.Time = static_cast<uint32_t>(static_cast<uint64_t>(std::max<int64_t>(frame.time, 0)) /
                                                kMicrosecondsPerTick);
            batch.push_back(record);
        }
        flush();
    }
    auto* overview = new OverviewWindow(*log, this);
    overview->setWindowFlag(Qt::Window);
    overview->setAttribute(Qt::WA_DeleteOnClose);
    overview->setWindowTitle(tr("Overview \u2013 %1").arg(QFileInfo(path_).fileName()));
    if (log != log_)
        log->setParent(overview);
    overview->show();
    return overview;
}

void CaptureWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (!localFiles(event->mimeData()->urls()).isEmpty())
        event->acceptProposedAction();
}

void CaptureWindow::dropEvent(QDropEvent* event)
{
    const QStringList files = localFiles(event->mimeData()->urls());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    for (const QString& file : files) {
        if (CaptureWindow* window = openAndShow(file, parentWidget()))
            window->setAdapter(gate_, extendedConnection_);
    }
}

void CaptureWindow::setAdapter(travik::AdapterGate* gate, std::function<bool()> extendedConnection)
{
    gate_ = gate;
    extendedConnection_ = std::move(extendedConnection);
}

travik::replay::ReplayWindow* CaptureWindow::showReplay()
{
    if (!replay_) {
        if (!gate_) {
            travik::showErrorBox(windowTitle(), tr("This capture window has no adapter to play onto: open the "
                                                   "capture from the console's main window to replay it."));
            return nullptr;
        }
        travik::replay::ReplaySource source{[this] { return frameCount(); },
                                            [this](std::size_t row) { return frameAt(row); },
                                            [this] { return selectedRows(); }};
        replay_ = new travik::replay::ReplayWindow(std::move(source), *gate_, extendedConnection_, this);
        replay_->setWindowTitle(tr("Replay \u2013 %1").arg(QFileInfo(path_).fileName()));
    }
    replay_->show();
    replay_->raise();
    replay_->activateWindow();
    return replay_;
}

void CaptureWindow::stopReplay()
{
    if (replay_)
        replay_->stop();
}
