// TFTest's captures: the log recorded to a file, the status line that names it, and captures opened
// from files in windows of their own.
#include "Utest.h"

#include "capture_window.h"
#include "frame_log_model.h"
#include "log_recording.h"

#include <QAction>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QStatusBar>

void TFTest::setUpCaptures()
{
    statusBar_ = new QStatusBar(this);
    statusBar_->setObjectName(QStringLiteral("statusBar"));
    statusBar_->setSizeGripEnabled(false);
    auto* recordingLabel = new QLabel(statusBar_);
    recordingLabel->setObjectName(QStringLiteral("recordingStatus"));
    statusBar_->addWidget(recordingLabel, 1);
    layout()->addWidget(statusBar_);

    setAcceptDrops(true);
    recording_ = new LogRecording(*log_, this, recordingLabel);
    auto* open = new QAction(tr("&Open Capture\u2026"), this);
    open->setObjectName(QStringLiteral("openCaptureAction"));
    open->setShortcut(QKeySequence::Open);
    connect(open, &QAction::triggered, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, tr("Open Capture"), QDir::homePath(),
                                                          tr("Captures (*.tcap *.log *.asc *.blf *.trc *.csv);;All "
                                                             "files (*)"));
        if (!path.isEmpty())
            openCapture(path);
    });
    QAction* save = fileMenu_->actions().value(0);
    fileMenu_->insertAction(save, open);
    fileMenu_->insertAction(save, recording_->recordToAction());
    fileMenu_->insertSeparator(save);
}

void TFTest::startRecording(const QString& folder)
{
    recording_->start(folder, CaptureFolder::limitsFromSettings());
}

QString TFTest::offerUnfinishedCaptures()
{
    return recording_->offerUnfinished([this](const QString& capture) { openCapture(capture); });
}

LogRecording& TFTest::logRecording() const
{
    return *recording_;
}

CaptureWindow* TFTest::openCapture(const QString& path)
{
    CaptureWindow* window = CaptureWindow::openAndShow(path, this);
    if (window)
        window->setAdapter(&gate_, [this] { return extendedIdentifiers(); });
    return window;
}

QList<CaptureWindow*> TFTest::openCaptures(const QStringList& paths)
{
    QList<CaptureWindow*> windows;
    for (const QString& path : paths) {
        if (CaptureWindow* window = openCapture(path))
            windows << window;
    }
    return windows;
}

void TFTest::dragEnterEvent(QDragEnterEvent* event)
{
    if (!CaptureWindow::localFiles(event->mimeData()->urls()).isEmpty())
        event->acceptProposedAction();
}

void TFTest::dropEvent(QDropEvent* event)
{
    const QStringList files = CaptureWindow::localFiles(event->mimeData()->urls());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    openCaptures(files);
}
