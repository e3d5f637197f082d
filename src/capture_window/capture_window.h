#pragma once

#include "adapter_gate.h"
#include "capture_frame.h"
#include "capture_load.h"

#include <QString>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <vector>

class CaptureFrameModel;
class CaptureSaveCommand;
class FrameLogModel;
class LogGridView;
class LogSaveCommand;
class QLabel;
class QMenuBar;
class QProgressBar;
class QPushButton;

namespace travik::replay {
class ReplayWindow;
}

// A capture opened from a file, in a window of its own: the same grid as the log, with selection,
// copy and the accessible table, and Save As. A line above the grid says what the file holds and
// what of it could not be read or shown.
//
// The format is recognised by the file's content. The console's own capture file is opened where it
// lies (FrameLogModel::openCapture). Another tool's file is read into memory on a thread of its
// own while a progress bar and Cancel show in the window; Cancel ends the read and closes the window.
// Its frames keep the extended, remote, error and Tx flags the file gives, shown in a Type column.
class CaptureWindow : public QWidget {
    Q_OBJECT

public:
    // Opens the capture at path; null with *error when the file cannot be read or is not a capture.
    // Another tool's file is still being read when it returns (isLoaded(), loaded()); a failure of
    // that read is told in an error box and closes the window.
    static CaptureWindow* open(const QString& path, QWidget* parent, QString* error);
    // Opens and shows the capture, or tells in an error box why it cannot: the File menu's Open
    // Capture…, files given on the command line and files dropped on a window.
    static CaptureWindow* openAndShow(const QString& path, QWidget* parent);
    // The local files among dropped or pasted URLs.
    static QStringList localFiles(const QList<QUrl>& urls);
    // Ends a running read or save before the frames they use go.
    ~CaptureWindow() override;

    QString path() const { return path_; }
    // The console's own capture file's frames; empty for another tool's file.
    FrameLogModel& log() const { return *log_; }
    LogGridView* grid() const { return grid_; }
    // Save As of the console's own capture file.
    LogSaveCommand* saveCommand() const { return save_; }
    // Save As of another tool's file; null for the console's own capture file.
    CaptureSaveCommand* captureSaveCommand() const { return captureSave_; }
    // What the line above the grid says.
    QString summary() const;
    // Whether the frames are all read; true at once for the console's own capture file.
    bool isLoaded() const { return loaded_; }
    // The format's name for the user: "candump log", "ASC", "travik capture" …
    QString format() const { return format_; }
    QProgressBar* progressBar() const { return progress_; }
    QPushButton* cancelButton() const { return cancel_; }
    // Stops the read, as the Cancel button does.
    void cancelLoad();

    // The capture's frames in grid row order; times are microseconds since the capture's start.
    std::size_t frameCount() const;
    CaptureFrame frameAt(std::size_t row) const;
    // The grid's selected rows, ascending.
    std::vector<std::size_t> selectedRows() const;

    // Opens an overview of the capture's identifiers in a window of its own.
    QWidget* openOverview();

    // The adapter that Replay plays onto, and the identifier type it was opened with (asked at each
    // Play). Without it, Replay says the capture must be opened from the main window.
    void setAdapter(travik::AdapterGate* gate, std::function<bool()> extendedConnection);
    // Opens the replay window (Replay, Play…); null when there is no adapter.
    travik::replay::ReplayWindow* showReplay();
    // Null until Replay was first opened.
    travik::replay::ReplayWindow* replayWindow() const { return replay_; }
    // Nothing of this capture is sent once this returns.
    void stopReplay();

signals:
    // Emitted once the capture has been read completely (after the worker thread finished).
    void loaded();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    CaptureWindow(const QString& path, const QString& format, bool foreign, QWidget* parent);
    bool loadConsoleCapture(QString* error);
    void startLoad();
    void finishLoad(const CaptureLoad::Outcome& outcome);
    void showSummary(const QString& text);

    QString path_;
    QString format_;
    bool foreign_;
    bool loaded_ = false;
    FrameLogModel* log_;
    CaptureFrameModel* frames_;
    CaptureLoad* load_ = nullptr;
    LogGridView* grid_;
    LogSaveCommand* save_;
    CaptureSaveCommand* captureSave_ = nullptr;
    QLabel* summary_;
    QProgressBar* progress_;
    QPushButton* cancel_;
    QWidget* progressRow_;
    QMenuBar* menuBar_;
    // First stamp of each segment of the console's capture, for frameAt().
    std::vector<uint32_t> segmentStamps_;
    travik::AdapterGate* gate_ = nullptr;
    std::function<bool()> extendedConnection_;
    travik::replay::ReplayWindow* replay_ = nullptr;
};
