#pragma once

#include "capture_frame_writer.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class CaptureFrameModel;
class QAction;
class QProgressDialog;
class QThread;
class QWidget;

// Save As of a capture read from another tool's file: asks for a file and its format (candump log,
// CSV or the console's capture file, by the name's suffix or else the chosen filter), writes it on
// a thread of its own while a progress dialog offers Cancel, and tells in a box when the save
// failed.
class CaptureSaveCommand : public QObject {
    Q_OBJECT

public:
    using FileQuestion =
        std::function<QString(QWidget* parent, const QString& proposed, const QStringList& filters, QString* filter)>;

    CaptureSaveCommand(const CaptureFrameModel& frames, QWidget* parent);
    ~CaptureSaveCommand() override;

    QAction* action() const { return action_; }
    void setFileQuestion(FileQuestion question);
    // Where the capture's start lies, for the candump log's Unix times.
    void setStart(const CaptureStart& start) { start_ = start; }
    bool isRunning() const { return thread_ != nullptr; }
    QProgressDialog* progressDialog() const;

    static QStringList fileFilters();

public slots:
    void run();
    void cancel();

signals:
    void finished(CaptureFrameWriter::Result result, const QString& path);

private:
    void start(const QString& path, CaptureFrameWriter::Format format);
    void end();

    const CaptureFrameModel& frames_;
    QWidget* parent_;
    QAction* action_;
    FileQuestion question_;
    CaptureStart start_;
    std::unique_ptr<QThread> thread_;
    std::atomic<bool> cancel_{false};
    std::atomic<qint64> written_{0};
    CaptureFrameWriter::Result result_ = CaptureFrameWriter::Result::Failed;
    QString path_;
    QString error_;
    QPointer<QProgressDialog> progress_;
};
