#pragma once

#include "capture_folder.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class FrameLogModel;
class QAction;
class QLabel;
class QWidget;

// The log recorded to a capture file as it grows: by default a new capture in the capture folder,
// or a file the user picks with "Record To…", where the capture goes on. The status line names the
// file; a failed write is told once, and the log then goes on in memory. At start, captures a crash
// left unfinished are offered to open.
class LogRecording : public QObject {
    Q_OBJECT

public:
    // Asks where to record: the chosen path, empty when the user cancels.
    using FileQuestion = std::function<QString(QWidget* parent)>;

    LogRecording(FrameLogModel& log, QWidget* window, QLabel* status);
    ~LogRecording() override;

    // Records the log to a new capture in the folder, after deleting the oldest captures there
    // past the limits (a capture recorded elsewhere is never deleted).
    void start(const QString& folder, const CaptureFolder::Limits& limits);
    // Offers to open the captures a crash left in the folder (the newest; the box tells of others)
    // and marks them finished, so they are offered once. Returns the capture the user opened.
    QString offerUnfinished(const std::function<void(const QString& capture)>& open);

    QAction* recordToAction() const { return recordTo_; }
    void setFileQuestion(FileQuestion question);
    QString path() const;

public slots:
    void recordTo();

private:
    void showStatus();
    void checkFailure();

    FrameLogModel& log_;
    QWidget* window_;
    QPointer<QLabel> status_;
    QAction* recordTo_;
    FileQuestion question_;
    std::unique_ptr<CaptureFolder> folder_;
    bool failureReported_ = false;
};
