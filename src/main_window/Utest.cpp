#include "Utest.h"
#include "ui_Utest.h"

#include "capture_window.h"
#include "console_colours.h"
#include "frame_log_cells.h"
#include "frame_log_model.h"
#include "integer_text.h"
#include "log_grid_view.h"
#include "log_save_command.h"
#include "overview_window.h"
#include "set_filter_command.h"
#include "transmit_list_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kLeft = 322;
constexpr int kTop = 152;
constexpr int kFontPixels = 11;
constexpr int kTitleFontPixels = 15;
constexpr int kRowHeight = 20;
// The log's grid starts as a header row over four empty rows.
constexpr int kEmptyLogRows = 4;

constexpr int kWaitStepMs = 100;
constexpr int kDeInitWaitSteps = 20;
constexpr int kCloseWaitSteps = 10;

} // namespace

TFTest::TFTest(travik::AdapterApi& api, QWidget* parent)
    : QWidget(parent), gate_(api), ui_(std::make_unique<Ui::TFTest>()),
      sleep_([](int milliseconds) { QThread::msleep(static_cast<unsigned long>(milliseconds)); })
{
    ui_->setupUi(this);
    setUpClientArea();
    applyFonts();
    setUpGrid();
    fitAutoSizeLabels();
    setUpMenuBar();
    setUpCaptures();
    // The form's size, with the menu bar above it and the status line below.
    resize(clientArea_->width(),
           menuBar_->sizeHint().height() + clientArea_->height() + statusBar_->sizeHint().height());
    layout()->activate();
    move(kLeft, kTop);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);

    connectHandlers();
    FormCreate();
}

TFTest::~TFTest()
{
    // The list's sending thread calls the adapter through gate_: it ends before the gate does.
    delete transmitList_;
    // So do the replays' threads of the capture windows.
    qDeleteAll(findChildren<CaptureWindow*>(QString(), Qt::FindDirectChildrenOnly));
    // Before the frame log it follows, whatever the order of the children.
    delete overview_;
}

void TFTest::setFilterDialogs(QDialog& standardDialog, QDialog& extendedDialog)
{
    standardDialog_ = &standardDialog;
    extendedDialog_ = &extendedDialog;
}

void TFTest::setSleepFunction(SleepFunction sleep)
{
    sleep_ = std::move(sleep);
}

void TFTest::showAdapterProblem(const QString& shortText, const QString& details)
{
    setConnectionColour(travik::colours::red());
    setConnectionText(shortText);
    ui_->Label4->setToolTip(details);
}

qint64 TFTest::FrameCount() const
{
    return log_->frameCount();
}

FrameLogModel& TFTest::frameLog() const
{
    return *log_;
}

travik::AdapterGate& TFTest::adapterGate()
{
    return gate_;
}

QMenuBar* TFTest::menuBar() const
{
    return menuBar_;
}

QWidget* TFTest::clientArea() const
{
    return clientArea_;
}

void TFTest::showOverview()
{
    // Made when first asked for, so a console that never shows it counts nothing for it; it then
    // counts the frames logged before it first.
    if (!overview_)
        overview_ = new OverviewWindow(*log_, this);
    overview_->show();
    overview_->raise();
    overview_->activateWindow();
}

OverviewWindow* TFTest::overview() const
{
    return overview_;
}

TransmitListWindow* TFTest::transmitList() const
{
    return transmitList_;
}

void TFTest::setTransmitListClock(std::shared_ptr<travik::send::SendClock> clock)
{
    transmitListClock_ = std::move(clock);
}

void TFTest::showTransmitList()
{
    if (!transmitList_)
        transmitList_ = new TransmitListWindow(gate_, this, transmitListClock_);
    transmitList_->show();
    transmitList_->raise();
    transmitList_->activateWindow();
}

void TFTest::stopTransmitList()
{
    if (transmitList_)
        transmitList_->stopAll();
    for (CaptureWindow* capture : findChildren<CaptureWindow*>(QString(), Qt::FindDirectChildrenOnly))
        capture->stopReplay();
}

void TFTest::setUpClientArea()
{
    // The form places the controls on the window itself; they move, keeping their places, into a
    // client area of the form's size, below the menu bar.
    clientArea_ = new QWidget(this);
    clientArea_->setObjectName(QStringLiteral("clientArea"));
    const QList<QWidget*> controls = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* control : controls) {
        if (control != clientArea_)
            control->setParent(clientArea_);
    }
    clientArea_->setFixedSize(size());
}

void TFTest::setUpMenuBar()
{
    menuBar_ = new QMenuBar(this);
    menuBar_->setObjectName(QStringLiteral("menuBar"));
    fileMenu_ = menuBar_->addMenu(tr("&File"));
    fileMenu_->setObjectName(QStringLiteral("fileMenu"));
    fileMenu_->addAction(saveCommand_->action());
    viewMenu_ = menuBar_->addMenu(tr("&View"));
    viewMenu_->setObjectName(QStringLiteral("viewMenu"));
    QAction* overview = viewMenu_->addAction(tr("&Overview"), this, &TFTest::showOverview);
    overview->setObjectName(QStringLiteral("overviewAction"));
    overview->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    auto* transmitList = new QAction(tr("&Transmit List"), this);
    transmitList->setObjectName(QStringLiteral("transmitListAction"));
    transmitList->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+T")));
    connect(transmitList, &QAction::triggered, this, &TFTest::showTransmitList);
    viewMenu_->addAction(transmitList);
    addAction(transmitList);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(menuBar_);
    layout->addWidget(clientArea_, 0, Qt::AlignLeft | Qt::AlignTop);
}

void TFTest::applyFonts()
{
    // Verdana 8 pt is 11 pixels high on the 96 dpi screens the layout was drawn for (the title's
    // 11 pt is 15): pixel sizes keep text and geometry in proportion whatever the screen's dpi.
    // Where Verdana is absent a similar sans font stands in.
    QFont base = font();
    base.setFamilies({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    base.setPixelSize(kFontPixels);
    setFont(base);
    QFont title = base;
    title.setPixelSize(kTitleFontPixels);
    ui_->Label1->setFont(title);

    // Group box captions sit on the frame line, as the layout's child positions assume; styles
    // that put the caption above the frame would push the frame onto the first row of controls.
    // Set on the client area, not the window: a style sheet on the window would also style every
    // tool window it owns, and make them paint through the slower style sheet style.
    clientArea_->setStyleSheet(
        QStringLiteral("QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
                       "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 2px; }"));
}

void TFTest::setUpGrid()
{
    log_ = new FrameLogModel(this);
    LogGridView* grid = ui_->SG;
    grid->setModel(log_);
    grid->setColumnWidths(QVector<int>(std::begin(FrameLogCells::kColumnWidths), std::end(FrameLogCells::kColumnWidths)));
    grid->setRowHeight(kRowHeight);
    grid->setPlaceholderRows(kEmptyLogRows);

    saveCommand_ = new LogSaveCommand(*log_, this);
    auto* separator = new QAction(grid);
    separator->setSeparator(true);
    grid->addAction(separator);
    grid->addAction(saveCommand_->action());
    connect(grid, &LogGridView::copyLimited, this, &TFTest::reportLimitedCopy);
}

void TFTest::beginLogSegment(bool timeRestarted)
{
    FrameLogSegment segment;
    segment.extended = extendedIdentifiers();
    segment.startedAtMs = QDateTime::currentMSecsSinceEpoch();
    segment.timeRestarted = timeRestarted;
    log_->beginSegment(segment);
}

bool TFTest::extendedIdentifiers() const
{
    return connectionExtended_.value_or(!standardSelected());
}

void TFTest::fitAutoSizeLabels()
{
    const QList<QLabel*> labels = findChildren<QLabel*>();
    for (QLabel* label : labels) {
        if (label != ui_->Label1)
            label->adjustSize();
    }
}

void TFTest::connectHandlers()
{
    const struct {
        QPushButton* button;
        void (TFTest::*handler)();
    } bindings[] = {
        {ui_->Button1, &TFTest::LbButton1Click},   {ui_->Button4, &TFTest::LbButton2Click},
        {ui_->Button14, &TFTest::Button14Click},   {ui_->Button2, &TFTest::LbButton9Click},
        {ui_->Button3, &TFTest::LbButton10Click},  {ui_->Button7, &TFTest::LbButton4Click},
        {ui_->Button8, &TFTest::LbButton5Click},   {ui_->Button12, &TFTest::Button12Click},
        {ui_->Button5, &TFTest::LbButton11Click},  {ui_->Button13, &TFTest::Button13Click},
        {ui_->Button9, &TFTest::LbButton3Click},   {ui_->Button10, &TFTest::LbButton6Click},
        {ui_->Button11, &TFTest::LbButton7Click},  {ui_->Button6, &TFTest::LbButton8Click},
    };
    for (const auto& binding : bindings)
        connect(binding.button, &QPushButton::clicked, this, binding.handler);
    connect(Timer1, &QTimer::timeout, this, &TFTest::Timer1Timer);
}

void TFTest::FormCreate()
{
    for (int column = 0; column < FrameLogModel::kColumnCount; ++column)
        log_->setHeaderText(column, FrameLogCells::headerText(column));
    CyclicOn = false;
}

void TFTest::closeEvent(QCloseEvent* event)
{
    bool canClose = true;
    FormCloseQuery(canClose);
    if (canClose)
        event->accept();
    else
        event->ignore();
}

void TFTest::FormCloseQuery(bool&)
{
    stopTransmitList();
    if (!CyclicOn)
        return;
    CyclicOn = false;
    waitSteps(kCloseWaitSteps);
}

void TFTest::waitSteps(int steps)
{
    // A tick already due runs its last read in one of these passes.
    for (int step = 0; step < steps; ++step) {
        sleep_(kWaitStepMs);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

void TFTest::setConnectionText(const QString& text)
{
    ui_->Label4->setText(text);
    ui_->Label4->adjustSize();
}

void TFTest::setConnectionColour(const QColor& colour)
{
    QPalette palette = ui_->Label4->palette();
    palette.setColor(QPalette::WindowText, colour);
    ui_->Label4->setPalette(palette);
}

bool TFTest::standardSelected() const
{
    return ui_->CB_Type->currentText() == QStringLiteral("Standard");
}

int32_t TFTest::selectedBitRate() const
{
    return travik::strToIntDef(ui_->CB_Baud->currentText(), 111);
}

void TFTest::LbButton1Click()
{
    // Opening the adapter probes it for a while, and a failed Init leaves nothing to send to.
    stopTransmitList();
    const bool standard = standardSelected();
    const int32_t rate = selectedBitRate();
    const int32_t port = ui_->CB_ComPort->currentIndex();
    const int32_t result = gate_.InitAnalyzer(port, rate, standard);
    if (result == 1) {
        connectionExtended_ = !standard;
        beginLogSegment(true);
        setConnectionColour(travik::colours::green());
        setConnectionText(QStringLiteral("DLL Inited!"));
        return;
    }
    setConnectionColour(travik::colours::red());
    switch (result) {
    case -2:
        setConnectionText(QStringLiteral("Error in ComPort!"));
        break;
    case -1:
        setConnectionText(QStringLiteral("Error in Boud Rate!"));
        break;
    case 0:
        setConnectionText(QStringLiteral("Error in open port!"));
        break;
    default:
        break;
    }
}

void TFTest::LbButton2Click()
{
    stopTransmitList();
    CyclicOn = false;
    waitSteps(kDeInitWaitSteps);
    if (gate_.DeInitAnalyzer()) {
        setConnectionColour(Qt::black);
        setConnectionText(QStringLiteral("Not Initialized"));
    }
}

void TFTest::LbButton10Click()
{
    if (!standardDialog_ || !extendedDialog_)
        return;
    const bool extended = ui_->CB_Type->currentText() == QStringLiteral("Extended");
    travik::runSetFilter(gate_, FilterBlock, extended, *standardDialog_, *extendedDialog_);
}
