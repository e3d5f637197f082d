// TFTest's adapter commands, frame log reading and frame sending.
#include "Utest.h"
#include "ui_Utest.h"

#include "console_colours.h"
#include "data_pairs.h"
#include "error_box.h"
#include "frame_log_model.h"
#include "integer_text.h"
#include "number_format.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTimer>

#include <algorithm>
#include <new>

void TFTest::Button14Click()
{
    gate_.Reset();
}

void TFTest::LbButton9Click()
{
    const bool standard = standardSelected();
    gate_.SetBaudRate(selectedBitRate(), standard);
    const bool typeChanged = extendedIdentifiers() == standard;
    connectionExtended_ = !standard;
    // The adapter goes on counting time; only the identifier type of the frames to come changes.
    if (typeChanged && !log_->segments().empty())
        beginLogSegment(false);
}

void TFTest::LbButton4Click()
{
    gate_.CanStart();
}

void TFTest::LbButton5Click()
{
    stopTransmitList();
    gate_.CanStop();
}

void TFTest::Button12Click()
{
    const int32_t version = gate_.GetVersion();
    ui_->Label14->setText(QStringLiteral("Ver. ") + travik::formatSigned(version));
    ui_->Label14->adjustSize();
}

void TFTest::LbButton11Click()
{
    const uint8_t status = gate_.GetStatus();
    if (status == 255)
        return;
    ui_->SCR->setBrushColor((status & 0x01) ? travik::colours::green() : travik::colours::grey());
    // For the other four a set bit is the alarm.
    Lamp* const alarms[] = {ui_->STP, ui_->SOV, ui_->SWL, ui_->SBO};
    for (int i = 0; i < 4; ++i) {
        const bool set = (status >> (i + 1)) & 0x01;
        alarms[i]->setBrushColor(set ? travik::colours::red() : travik::colours::green());
    }
}

void TFTest::Button13Click()
{
    const int32_t load = gate_.GetBusLoad();
    if (load > 100)
        return;
    BusLoadText = travik::formatSigned(load) + QStringLiteral("%");
    ui_->Label17->setText(BusLoadText);
    ui_->Label17->adjustSize();
}

void TFTest::LbButton3Click()
{
    const int32_t reported = gate_.GetCanFrames(FrameBuf.data());
    if (reported <= 0)
        return;
    // A library that claims more than the buffer holds cannot have more to give: log what is there.
    const int count = static_cast<int>(std::min<int32_t>(reported, TRAVIK_FRAME_BUF_LEN));
    // Frames read before any Init DLL: the adapter was opened elsewhere, with the type chosen now.
    if (log_->segments().empty())
        beginLogSegment(true);
    const qint64 droppedBefore = log_->droppedFrameCount();
    const qint64 lostToMemoryBefore = log_->framesLostToMemory();
    try {
        log_->appendFrames(FrameBuf.data(), count);
    } catch (const std::bad_alloc&) {
        // The log refuses a read it has no memory for; this catches what the views' updates
        // might still throw, so that nothing reaches the event loop.
        reportOutOfMemory();
    }
    if (reported > count)
        reportOverlongRead(reported);
    if (log_->framesLostToMemory() > lostToMemoryBefore)
        reportOutOfMemory();
    else if (log_->droppedFrameCount() > droppedBefore)
        reportFullLog();
}

void TFTest::reportOverlongRead(int32_t reported)
{
    qWarning("GetCanFrames reported %d frames; only the %d of the receive buffer were logged", reported,
             TRAVIK_FRAME_BUF_LEN);
    // Once per window: a box on every tick would stall cyclic reading behind modal boxes.
    if (overlongReadReported_)
        return;
    overlongReadReported_ = true;
    travik::showApplicationError(
        QStringLiteral("The adapter library reported %1 frames in one read, but the receive buffer holds "
                       "%2: only those %2 were logged. The library breaks its interface; use a corrected "
                       "adapter library")
            .arg(reported)
            .arg(TRAVIK_FRAME_BUF_LEN));
}

void TFTest::reportFullLog()
{
    if (logFullReported_)
        return;
    logFullReported_ = true;
    travik::showApplicationError(
        QStringLiteral("The frame log is full at %1 frames: further frames are no longer logged. Restart "
                       "the console to start a new log")
            .arg(log_->frameCount()));
}

void TFTest::reportOutOfMemory()
{
    if (memoryOutReported_)
        return;
    memoryOutReported_ = true;
    travik::showApplicationError(
        QStringLiteral("Memory ran out: the frame log could not grow past %1 frames, so frames are no longer "
                       "logged while memory is short. The frames already logged are kept; save them with "
                       "Save Log As\u2026, then restart the console to start a new log")
            .arg(log_->frameCount()));
}

void TFTest::reportLimitedCopy(qint64 copied, qint64 selected)
{
    const QLocale locale;
    travik::showNoticeBox(QCoreApplication::applicationName(),
                          QStringLiteral("Only the first %1 of the %2 selected rows were copied to the clipboard, "
                                         "with the header line. To keep them all, save the log with Save Log "
                                         "As\u2026 in the log's context menu.")
                              .arg(locale.toString(copied), locale.toString(selected)));
}

void TFTest::LbButton6Click()
{
    const int32_t period = travik::strToIntDef(ui_->DBAdvSpinEdit1->text(), 0);
    Timer1->stop();
    // A period of 0 or below arms no timer: nothing is read until the next start.
    if (period > 0) {
        Timer1->setInterval(period);
        Timer1->start();
    }
    CyclicOn = true;
}

void TFTest::LbButton7Click()
{
    CyclicOn = false;
}

void TFTest::Timer1Timer()
{
    Timer1->stop();
    LbButton3Click();
    if (CyclicOn)
        Timer1->start();
}

void TFTest::LbButton8Click()
{
    travik::runGuarded([this] { sendData(); });
}

void TFTest::sendData()
{
    TCanFrame frame{};
    frame.CobId = static_cast<uint32_t>(travik::strToIntDef(ui_->Edit1->text(), -1));
    const std::vector<uint8_t> bytes = travik::parseDataPairs(ui_->Edit2->text());
    if (bytes.size() > sizeof(frame.Data)) {
        travik::showApplicationError(QStringLiteral("The data text has %1 byte pairs, but a CAN frame holds at "
                                                    "most 8 data bytes: nothing was sent. Shorten the data "
                                                    "to 8 pairs")
                                         .arg(static_cast<int>(bytes.size())));
        return;
    }
    std::copy(bytes.begin(), bytes.end(), frame.Data);
    frame.NByte = static_cast<uint8_t>(bytes.size());
    gate_.SetCanFrame(frame);
}
