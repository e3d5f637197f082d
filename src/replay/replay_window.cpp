#include "replay_window.h"

#include "error_box.h"
#include "replay_controller.h"
#include "send_engine.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace travik::replay {

namespace {

constexpr int kRefreshMs = 100;

template <typename Widget>
Widget* named(Widget* widget, const char* objectName, const QString& accessibleName)
{
    widget->setObjectName(QString::fromLatin1(objectName));
    widget->setAccessibleName(accessibleName);
    return widget;
}

} // namespace

ReplayWindow::ReplayWindow(ReplaySource source, AdapterGate& gate, std::function<bool()> extendedConnection,
                           QWidget* parent, std::shared_ptr<send::SendClock> clock)
    : QWidget(parent, Qt::Window), source_(std::move(source)), extendedConnection_(std::move(extendedConnection)),
      engine_(std::make_unique<send::SendEngine>(gate, std::move(clock))),
      controller_(std::make_unique<ReplayController>(*engine_))
{
    setObjectName(QStringLiteral("ReplayWindow"));
    setWindowTitle(QStringLiteral("Replay"));
    setAccessibleName(QStringLiteral("Replay"));

    speed_ = named(new QDoubleSpinBox(this), "speedSpin", QStringLiteral("Speed"));
    speed_->setRange(ReplayOptions::kSlowest, ReplayOptions::kFastest);
    speed_->setDecimals(2);
    speed_->setSingleStep(0.1);
    speed_->setValue(1.0);
    speed_->setSuffix(QStringLiteral(" \u00d7"));
    backToBack_ = named(new QCheckBox(QStringLiteral("&Back to back"), this), "backToBackCheck",
                        QStringLiteral("Back to back"));
    auto* speedRow = new QHBoxLayout;
    speedRow->addWidget(speed_);
    speedRow->addWidget(backToBack_);
    speedRow->addStretch();

    loop_ = named(new QCheckBox(QStringLiteral("&Loop"), this), "loopCheck", QStringLiteral("Loop"));
    skipGaps_ = named(new QCheckBox(QStringLiteral("S&kip gaps longer than"), this), "skipGapsCheck",
                      QStringLiteral("Skip gaps longer than"));
    gapSeconds_ = named(new QDoubleSpinBox(this), "gapSecondsSpin", QStringLiteral("Longest gap in seconds"));
    gapSeconds_->setRange(0.001, 3600);
    gapSeconds_->setDecimals(3);
    gapSeconds_->setValue(1.0);
    gapSeconds_->setSuffix(QStringLiteral(" s"));
    auto* gapRow = new QHBoxLayout;
    gapRow->addWidget(skipGaps_);
    gapRow->addWidget(gapSeconds_);
    gapRow->addStretch();

    allFrames_ = named(new QRadioButton(QStringLiteral("&All frames"), this), "allFramesRadio",
                       QStringLiteral("All frames"));
    selectedRows_ = named(new QRadioButton(QStringLiteral("&Selected rows"), this), "selectedRowsRadio",
                          QStringLiteral("Selected rows"));
    identifiers_ = named(new QRadioButton(QStringLiteral("&Identifiers:"), this), "identifiersRadio",
                         QStringLiteral("Identifiers"));
    identifierText_ = named(new QLineEdit(this), "identifiersEdit", QStringLiteral("Identifiers to play"));
    identifierText_->setPlaceholderText(QStringLiteral("0x100, 0x1A0-0x1AF"));
    allFrames_->setChecked(true);
    auto* scope = new QButtonGroup(this);
    for (QRadioButton* button : {allFrames_, selectedRows_, identifiers_})
        scope->addButton(button);
    auto* scopeRow = new QHBoxLayout;
    scopeRow->addWidget(allFrames_);
    scopeRow->addWidget(selectedRows_);
    scopeRow->addWidget(identifiers_);
    scopeRow->addWidget(identifierText_, 1);

    playButton_ = named(new QPushButton(QStringLiteral("&Play"), this), "playButton", QStringLiteral("Play"));
    pauseButton_ = named(new QPushButton(QStringLiteral("P&ause"), this), "pauseButton", QStringLiteral("Pause"));
    stopButton_ = named(new QPushButton(QStringLiteral("S&top"), this), "stopButton", QStringLiteral("Stop"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(playButton_);
    buttons->addWidget(pauseButton_);
    buttons->addWidget(stopButton_);
    buttons->addStretch();

    progressBar_ = named(new QProgressBar(this), "replayProgress", QStringLiteral("Replay progress"));
    progressBar_->setRange(0, 1000);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(true);
    progressBar_->setFormat(QString());
    figures_ = named(new QLabel(this), "replayFigures", QStringLiteral("Replay figures"));
    figures_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Speed:"), speedRow);
    form->addRow(QString(), loop_);
    form->addRow(QString(), gapRow);
    form->addRow(QStringLiteral("Play:"), scopeRow);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addWidget(progressBar_);
    layout->addWidget(figures_);
    resize(560, 240);

    connect(playButton_, &QPushButton::clicked, this, &ReplayWindow::play);
    connect(pauseButton_, &QPushButton::clicked, this, &ReplayWindow::pause);
    connect(stopButton_, &QPushButton::clicked, this, &ReplayWindow::stop);
    connect(backToBack_, &QCheckBox::toggled, speed_, &QWidget::setDisabled);
    connect(skipGaps_, &QCheckBox::toggled, gapSeconds_, &QWidget::setEnabled);
    gapSeconds_->setEnabled(false);
    connect(identifiers_, &QRadioButton::toggled, identifierText_, &QWidget::setEnabled);
    identifierText_->setEnabled(false);
    connect(speed_, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this](double speed) {
        if (!backToBack_->isChecked())
            controller_->setSpeed(speed);
    });
    connect(controller_.get(), &ReplayController::finished, this, [this] {
        refresh();
        updateButtons();
    });
    refreshTimer_ = new QTimer(this);
    refreshTimer_->setInterval(kRefreshMs);
    connect(refreshTimer_, &QTimer::timeout, this, &ReplayWindow::refresh);
    refreshTimer_->start();
    refresh();
    updateButtons();
}

ReplayWindow::~ReplayWindow()
{
    controller_.reset();
}

ReplayController& ReplayWindow::controller() const
{
    return *controller_;
}

QString ReplayWindow::figures() const
{
    return figures_->text();
}

bool ReplayWindow::play()
{
    if (controller_->isPaused()) {
        controller_->resume();
        updateButtons();
        return true;
    }
    ReplayOptions options;
    options.backToBack = backToBack_->isChecked();
    options.speed = speed_->value();
    options.loop = loop_->isChecked();
    options.maxGapUs = skipGaps_->isChecked() ? std::llround(gapSeconds_->value() * 1e6) : 0;
    options.extendedConnection = extendedConnection_ ? extendedConnection_() : false;
    if (selectedRows_->isChecked()) {
        options.rows = source_.selectedRows ? source_.selectedRows() : std::vector<std::size_t>{};
        if (options.rows->empty()) {
            showErrorBox(QStringLiteral("Replay"),
                         QStringLiteral("No rows are selected in the capture: select the rows to play, or "
                                        "choose All frames."));
            return false;
        }
    }
    if (identifiers_->isChecked()) {
        QString error;
        options.identifiers = IdentifierSet::parse(identifierText_->text(), &error);
        if (!options.identifiers) {
            showErrorBox(QStringLiteral("Replay"), QStringLiteral("The identifiers to play do not read: %1.").arg(error));
            return false;
        }
    }
    const std::size_t count = source_.frameCount ? source_.frameCount() : 0;
    if (count == 0) {
        showErrorBox(QStringLiteral("Replay"), QStringLiteral("The capture holds no frames to play."));
        return false;
    }
    const double speed = options.speed;
    const bool backToBack = options.backToBack;
    controller_->start(std::make_unique<ReplaySchedule>(count, source_.frameAt, std::move(options)), speed, backToBack);
    refresh();
    updateButtons();
    return true;
}

void ReplayWindow::pause()
{
    if (controller_->isPaused())
        controller_->resume();
    else
        controller_->pause();
    updateButtons();
}

void ReplayWindow::stop()
{
    controller_->stop();
    refresh();
    updateButtons();
}

void ReplayWindow::closeEvent(QCloseEvent* event)
{
    stop();
    event->accept();
}

void ReplayWindow::refresh()
{
    const ReplayController::Progress progress = controller_->progress();
    const QLocale locale;
    if (progress.rowsPerPass > 0) {
        progressBar_->setValue(int(1000.0 * double(progress.rowsDone) / double(progress.rowsPerPass)));
        progressBar_->setFormat(QStringLiteral("Pass %1: %2 of %3 rows")
                                    .arg(locale.toString(qulonglong(progress.pass)),
                                         locale.toString(qulonglong(progress.rowsDone)),
                                         locale.toString(qulonglong(progress.rowsPerPass))));
    }
    QString state = controller_->isRunning() ? (controller_->isPaused() ? QStringLiteral("Paused")
                                                                          : QStringLiteral("Playing"))
                                             : QStringLiteral("Stopped");
    const QString text =
        QStringLiteral("%1. Sent %2, refused %3, late %4, skipped %5 (error frames %6, remote frames %7, "
                       "other identifier type %8)")
            .arg(state, locale.toString(qulonglong(progress.sent)), locale.toString(qulonglong(progress.refused)),
                 locale.toString(qulonglong(progress.late)), locale.toString(qulonglong(progress.skips.total())),
                 locale.toString(qulonglong(progress.skips.errorFrames)),
                 locale.toString(qulonglong(progress.skips.remoteFrames)),
                 locale.toString(qulonglong(progress.skips.otherType)));
    if (figures_->text() != text) {
        figures_->setText(text);
        figures_->setAccessibleName(text);
    }
    progressBar_->setAccessibleDescription(progressBar_->format());
}

void ReplayWindow::updateButtons()
{
    const bool running = controller_->isRunning();
    playButton_->setEnabled(!running);
    pauseButton_->setEnabled(running);
    pauseButton_->setText(controller_->isPaused() ? QStringLiteral("&Resume") : QStringLiteral("P&ause"));
    pauseButton_->setAccessibleName(controller_->isPaused() ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    stopButton_->setEnabled(running);
}

} // namespace travik::replay
