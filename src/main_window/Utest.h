#pragma once

#include "adapter_api.h"
#include "adapter_gate.h"
#include "filter_block.h"
#include "travik.h"

#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class CaptureWindow;
namespace travik::send {
class SendClock;
}

class FrameLogModel;
class LogRecording;
class LogSaveCommand;
class OverviewWindow;
class TransmitListWindow;
class QCloseEvent;
class QDialog;
class QLabel;
class QMenu;
class QMenuBar;
class QStatusBar;
class QTimer;

namespace Ui {
class TFTest;
}

// The test console's main window: one button per adapter command, the answers shown at once,
// and the frame log with cyclic reading. A menu bar above the controls opens the tool windows; the
// controls sit in a client area below it, where their places are counted from.
class TFTest : public QWidget {
    Q_OBJECT

public:
    // Sleeps the given milliseconds; the waits of DEINIT and closing call it between event passes.
    using SleepFunction = std::function<void(int milliseconds)>;

    explicit TFTest(travik::AdapterApi& api, QWidget* parent = nullptr);
    ~TFTest() override;

    // The dialogs "Set Filter" shows; they are created after the window, as they edit FilterBlock.
    void setFilterDialogs(QDialog& standardDialog, QDialog& extendedDialog);
    void setSleepFunction(SleepFunction sleep);
    // Puts a short problem text in the connection label (red), with the details as its tooltip.
    void showAdapterProblem(const QString& shortText, const QString& details);

    // Frames logged so far; the log model keeps the one count.
    qint64 FrameCount() const;

    // The log every view of the received frames reads; it is appended to by the window's reads only.
    FrameLogModel& frameLog() const;
    // Every call of the adapter library from the console goes through this gate.
    travik::AdapterGate& adapterGate();
    QMenuBar* menuBar() const;
    // The transmit list window, made when first asked for (View, Transmit List); null before.
    TransmitListWindow* transmitList() const;
    // The clock the transmit list sends by, when it is made (the steady clock unless set).
    void setTransmitListClock(std::shared_ptr<travik::send::SendClock> clock);
    // The area below the menu bar that holds the window's controls.
    QWidget* clientArea() const;
    // Shows the overview window, made at its first showing; it follows frameLog().
    void showOverview();
    // Null until first shown.
    OverviewWindow* overview() const;

    // Records the log to a new capture in the folder as it grows (log_recording.h).
    void startRecording(const QString& folder);
    // Offers to open a capture a crash left in that folder; the capture opened, or empty.
    QString offerUnfinishedCaptures();
    LogRecording& logRecording() const;
    // Opens a capture file in a window of its own; null, after an error box, when it cannot.
    CaptureWindow* openCapture(const QString& path);
    // Opens each file in a capture window: the files on the command line and those dropped on the
    // window. The windows opened, in order; a file that cannot be opened is told in an error box.
    QList<CaptureWindow*> openCaptures(const QStringList& paths);

    bool CyclicOn = false;
    std::array<TCanFrame, TRAVIK_FRAME_BUF_LEN> FrameBuf{};
    travik::TFilterBlock FilterBlock{};
    QString BusLoadText;

public slots:
    void FormCreate();
    void FormCloseQuery(bool& canClose);
    void LbButton1Click();  // Init DLL
    void LbButton2Click();  // DEINIT
    void Button14Click();   // RESET
    void LbButton9Click();  // Set Boudrate
    void LbButton10Click(); // Set Filter
    void LbButton4Click();  // Can Start
    void LbButton5Click();  // Can Stop
    void Button12Click();   // Get Version
    void LbButton11Click(); // Get Status
    void Button13Click();   // Get Bus Load
    void LbButton3Click();  // Read Data
    void LbButton6Click();  // Start Read Cyclic
    void LbButton7Click();  // Stop Read Cyclic
    void Timer1Timer();
    void LbButton8Click();  // Send Data
    void showTransmitList();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void connectHandlers();
    void setUpClientArea();
    void setUpMenuBar();
    void setUpCaptures();
    void applyFonts();
    void setUpGrid();
    // Whether the frames logged use extended identifiers: the type of the last Init DLL or Set
    // Boudrate, else the type chosen now.
    bool extendedIdentifiers() const;
    // The frames logged from now on belong to a new segment of the log, of the current type.
    void beginLogSegment(bool timeRestarted);
    void reportLimitedCopy(qint64 copied, qint64 selected);
    void fitAutoSizeLabels();
    void setConnectionText(const QString& text);
    void setConnectionColour(const QColor& colour);
    bool standardSelected() const;
    int32_t selectedBitRate() const;
    // steps times: sleep one step, then process the pending events.
    void waitSteps(int steps);
    void reportOverlongRead(int32_t reported);
    void reportFullLog();
    void reportOutOfMemory();
    void sendData();
    // Nothing is sent from the transmit list nor from a capture's replay once this returns.
    void stopTransmitList();

    travik::AdapterGate gate_;
    std::unique_ptr<Ui::TFTest> ui_;
    QWidget* clientArea_ = nullptr;
    QMenuBar* menuBar_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    LogRecording* recording_ = nullptr;
    OverviewWindow* overview_ = nullptr;
    TransmitListWindow* transmitList_ = nullptr;
    std::shared_ptr<travik::send::SendClock> transmitListClock_;
    FrameLogModel* log_ = nullptr;
    LogSaveCommand* saveCommand_ = nullptr;
    std::optional<bool> connectionExtended_;
    QTimer* Timer1 = nullptr;
    QDialog* standardDialog_ = nullptr;
    QDialog* extendedDialog_ = nullptr;
    SleepFunction sleep_;
    bool overlongReadReported_ = false;
    bool logFullReported_ = false;
    bool memoryOutReported_ = false;
};
