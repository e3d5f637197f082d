#pragma once

#include <QString>
#include <QWidget>

class FrameLogModel;
class LogGridView;
class LogSaveCommand;
class QLabel;
class QMenuBar;

// A capture opened from a file, in a window of its own: the same grid as the log, with selection,
// copy and the accessible table, and Save As into the formats of the log. A line above the grid says
// what the file holds and what of it could not be read.
class CaptureWindow : public QWidget {
    Q_OBJECT

public:
    // Opens the capture at path; null with *error when the file is not a capture or cannot be read.
    static CaptureWindow* open(const QString& path, QWidget* parent, QString* error);

    QString path() const { return path_; }
    FrameLogModel& log() const { return *log_; }
    LogGridView* grid() const { return grid_; }
    LogSaveCommand* saveCommand() const { return save_; }
    // What the line above the grid says.
    QString summary() const;

private:
    CaptureWindow(const QString& path, QWidget* parent);
    bool load(QString* error);

    QString path_;
    FrameLogModel* log_;
    LogGridView* grid_;
    LogSaveCommand* save_;
    QLabel* summary_;
    QMenuBar* menuBar_;
};
