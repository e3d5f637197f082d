#pragma once

#include "adapter_gate.h"
#include "capture_frame.h"
#include "send_clock.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;

namespace travik::send {
class SendEngine;
}

namespace travik::replay {

class ReplayController;

// The frames a replay reads, as a capture window gives them.
struct ReplaySource {
    std::function<std::size_t()> frameCount;
    std::function<CaptureFrame(std::size_t row)> frameAt;
    // Ascending.
    std::function<std::vector<std::size_t>()> selectedRows;
};

// Plays one capture onto the bus: speed or back to back, loop, long pauses cut, all frames, the
// selected rows or some identifiers; Play, Pause and Stop, a progress bar and the figures. A
// non-modal window of its own with its own send engine (the engine has one stream, and two capture
// windows may play at once); every call reaches the adapter through the gate.
class ReplayWindow : public QWidget {
    Q_OBJECT

public:
    // extendedConnection tells the identifier type the adapter was opened with, at each Play.
    ReplayWindow(ReplaySource source, AdapterGate& gate, std::function<bool()> extendedConnection,
                 QWidget* parent = nullptr, std::shared_ptr<send::SendClock> clock = nullptr);
    ~ReplayWindow() override;

    ReplayController& controller() const;
    // The line with the run's figures.
    QString figures() const;

public slots:
    // Starts from the first frame (a paused replay resumes); a box says what is wrong when the
    // options do not read, and false then.
    bool play();
    // Pauses a replay playing, resumes one paused.
    void pause();
    // Nothing is sent once this returns.
    void stop();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void refresh();
    void updateButtons();

    ReplaySource source_;
    std::function<bool()> extendedConnection_;
    std::unique_ptr<send::SendEngine> engine_;
    std::unique_ptr<ReplayController> controller_;

    QDoubleSpinBox* speed_;
    QCheckBox* backToBack_;
    QCheckBox* loop_;
    QCheckBox* skipGaps_;
    QDoubleSpinBox* gapSeconds_;
    QRadioButton* allFrames_;
    QRadioButton* selectedRows_;
    QRadioButton* identifiers_;
    QLineEdit* identifierText_;
    QPushButton* playButton_;
    QPushButton* pauseButton_;
    QPushButton* stopButton_;
    QProgressBar* progressBar_;
    QLabel* figures_;
    QTimer* refreshTimer_;
};

} // namespace travik::replay
