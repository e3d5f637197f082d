#pragma once

#include "frame_log_export.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class FrameLogModel;
class QAction;
class QProgressDialog;
class QTimer;
class QWidget;

// "Save Log As…": asks for a file and its format (candump log or CSV), saves the frames logged so
// far on a thread of its own while a progress dialog offers Cancel, and says in a box when the
// save was cancelled or failed. The log goes on growing meanwhile; the file holds the frames
// there were when the save began. A name without a suffix gets the chosen format's; when the file
// so named exists and the dialog did not ask about it, the command asks (travik::askQuestion) before
// replacing it.
class LogSaveCommand : public QObject {
    Q_OBJECT

public:
    // Asks where to save, starting at proposed (empty the first time): the chosen path, empty when
    // the user cancels; *filter is the entry of filters to start with, and is set to the chosen one.
    using FileQuestion =
        std::function<QString(QWidget* parent, const QString& proposed, const QStringList& filters, QString* filter)>;

    LogSaveCommand(FrameLogModel& log, QWidget* parent);

    // The action to put in the grid's context menu; its shortcut is the platform's Save.
    QAction* action() const;
    void setFileQuestion(FileQuestion question);

    // The dialog of the running save; null when none runs.
    QProgressDialog* progressDialog() const;
    FrameLogExport& exportJob();

    static QStringList fileFilters();

public slots:
    void run();

private:
    void showProgress();
    void finish(const FrameLogExport::Outcome& outcome);

    FrameLogModel& log_;
    QWidget* parent_;
    QAction* action_;
    FileQuestion question_;
    FrameLogExport export_;
    QPointer<QProgressDialog> progress_;
    QTimer* progressTimer_;
};
