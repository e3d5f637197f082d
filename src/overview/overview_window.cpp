#include "overview_window.h"

#include "identifier_filter.h"
#include "log_grid_view.h"
#include "overview_cells.h"
#include "overview_model.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kCellMargin = 10;
constexpr int kShownRows = 24;
constexpr int kMaxStaleSeconds = 3600;

} // namespace

OverviewWindow::OverviewWindow(const FrameLogModel& log, QWidget* parent)
    : OverviewWindow(new OverviewModel(log), parent)
{
}

OverviewWindow::OverviewWindow(OverviewModel* model, QWidget* parent) : QWidget(parent, Qt::Window), model_(model)
{
    model_->setParent(this);
    setObjectName(QStringLiteral("overviewWindow"));
    setWindowTitle(tr("Overview"));
    setUpControls();

    refreshTimer_ = new QTimer(this);
    refreshTimer_->setObjectName(QStringLiteral("refreshTimer"));
    refreshTimer_->setInterval(kRefreshMs);
    connect(refreshTimer_, &QTimer::timeout, this, &OverviewWindow::refresh);
}

OverviewModel& OverviewWindow::model() const
{
    return *model_;
}

LogGridView& OverviewWindow::grid() const
{
    return *grid_;
}

void OverviewWindow::setUpControls()
{
    auto* sortLabel = new QLabel(tr("&Sort by"), this);
    sortBox_ = new QComboBox(this);
    sortBox_->setObjectName(QStringLiteral("sortBox"));
    sortBox_->addItems({tr("Identifier"), tr("Count"), tr("Period"), tr("Last seen")});
    sortBox_->setAccessibleName(tr("Sort by"));
    sortLabel->setBuddy(sortBox_);
    connect(sortBox_, qOverload<int>(&QComboBox::currentIndexChanged), this, &OverviewWindow::applySort);

    auto* filterLabel = new QLabel(tr("&Identifiers"), this);
    filterEdit_ = new QLineEdit(this);
    filterEdit_->setObjectName(QStringLiteral("filterEdit"));
    filterEdit_->setPlaceholderText(tr("all, or for example 7E0-7EF, 100, !123"));
    filterEdit_->setAccessibleName(tr("Identifier filter"));
    filterEdit_->setToolTip(tr("Hexadecimal identifiers and ranges separated by commas; ! leaves one out"));
    filterLabel->setBuddy(filterEdit_);
    connect(filterEdit_, &QLineEdit::textChanged, this, &OverviewWindow::applyFilter);

    auto* staleLabel = new QLabel(tr("&Grey after"), this);
    staleBox_ = new QSpinBox(this);
    staleBox_->setObjectName(QStringLiteral("staleBox"));
    staleBox_->setRange(1, kMaxStaleSeconds);
    staleBox_->setValue(model_->staleSeconds());
    staleBox_->setSuffix(tr(" s"));
    staleBox_->setAccessibleName(tr("Grey rows not seen for this many seconds"));
    staleLabel->setBuddy(staleBox_);
    connect(staleBox_, qOverload<int>(&QSpinBox::valueChanged), this, [this](int seconds) {
        model_->setStaleSeconds(seconds);
        refresh();
    });

    clearButton_ = new QPushButton(tr("C&lear"), this);
    clearButton_->setObjectName(QStringLiteral("clearButton"));
    clearButton_->setAccessibleName(tr("Clear greyed rows and counts"));
    clearButton_->setToolTip(tr("Removes the greyed rows and sets every count to zero"));
    connect(clearButton_, &QPushButton::clicked, this, &OverviewWindow::clearStale);

    auto* controls = new QHBoxLayout;
    controls->addWidget(sortLabel);
    controls->addWidget(sortBox_);
    controls->addSpacing(12);
    controls->addWidget(filterLabel);
    controls->addWidget(filterEdit_, 1);
    controls->addSpacing(12);
    controls->addWidget(staleLabel);
    controls->addWidget(staleBox_);
    controls->addWidget(clearButton_);

    filterMessage_ = new QLabel(this);
    filterMessage_->setObjectName(QStringLiteral("filterMessage"));
    filterMessage_->setWordWrap(true);
    filterMessage_->setAccessibleName(tr("Identifier filter message"));
    QPalette warning = filterMessage_->palette();
    warning.setColor(QPalette::WindowText, Qt::red);
    filterMessage_->setPalette(warning);
    filterMessage_->hide();

    grid_ = new LogGridView(this);
    grid_->setObjectName(QStringLiteral("overviewGrid"));
    grid_->setAccessibleName(tr("Identifiers"));
    grid_->setModel(model_);
    // The grid paints every pixel of what it repaints: nothing needs filling below it first.
    grid_->viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    const QFontMetrics metrics = grid_->fontMetrics();
    QVector<int> widths;
    for (int column = 0; column < OverviewCells::ColumnCount; ++column) {
        const QString widest = column == OverviewCells::Identifier ? QStringLiteral("00000000")
            : column == OverviewCells::Count                        ? QStringLiteral("0000000000")
            : column == OverviewCells::LastSeen                     ? QStringLiteral("00000.0")
                                                                    : QStringLiteral("00");
        widths.append(std::max(metrics.horizontalAdvance(widest), metrics.horizontalAdvance(OverviewCells::header(column)))
                      + kCellMargin);
    }
    grid_->setColumnWidths(widths);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("overviewStatus"));
    status_->setAccessibleName(tr("Overview status"));
    status_->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(filterMessage_);
    layout->addWidget(grid_, 1);
    layout->addWidget(status_);

    int tableWidth = 0;
    for (int width : widths)
        tableWidth += width;
    resize(tableWidth + 2 * layout->contentsMargins().left() + 24, (kShownRows + 1) * grid_->rowHeight() + 100);
    updateStatus();
}

void OverviewWindow::refresh()
{
    model_->setOrderHeld(!grid_->selection().isEmpty());
    model_->refresh();
    updateStatus();
}

void OverviewWindow::applyFilter(const QString& text)
{
    IdentifierFilter::Error error;
    const std::optional<IdentifierFilter> filter = IdentifierFilter::parse(text, &error);
    if (!filter) {
        // The rows keep the last filter that could be read until the text reads again.
        filterMessage_->setText(error.message()
                                + tr(". Identifiers are hexadecimal, separated by commas: 7E0-7EF, 100, !123 "
                                     "(! leaves one out)."));
        filterMessage_->show();
        return;
    }
    filterMessage_->clear();
    filterMessage_->hide();
    model_->setFilter(*filter);
    updateStatus();
}

void OverviewWindow::applySort(int choice)
{
    static constexpr OverviewModel::SortKey keys[] = {OverviewModel::SortKey::Identifier, OverviewModel::SortKey::Count,
                                                      OverviewModel::SortKey::Period, OverviewModel::SortKey::LastSeen};
    if (choice < 0 || choice >= static_cast<int>(std::size(keys)))
        return;
    grid_->clearSelection();
    model_->setSortKey(keys[choice]);
}

void OverviewWindow::clearStale()
{
    model_->clearStale();
    updateStatus();
}

void OverviewWindow::updateStatus()
{
    const QLocale locale;
    const IdentifierStats& stats = model_->stats();
    const int rows = model_->rowCount() - (model_->isOthersRow(model_->rowCount() - 1) ? 1 : 0);
    QString text = model_->filter().acceptsAll()
        ? tr("%1 identifiers").arg(locale.toString(stats.size()))
        : tr("%1 of %2 identifiers shown").arg(locale.toString(rows), locale.toString(stats.size()));
    if (stats.full()) {
        text += tr(". The table is full at %1 identifiers: frames of further identifiers are counted in the last "
                   "row, \"Others\"; Clear makes room")
                    .arg(locale.toString(stats.capacity()));
    }
    if (model_->sortKey() != OverviewModel::SortKey::Identifier && !grid_->selection().isEmpty())
        text += tr(". The order is held while rows are selected");
    text += QLatin1Char('.');
    if (status_->text() != text)
        status_->setText(text);
}

void OverviewWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
    refreshTimer_->start();
}

void OverviewWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    refreshTimer_->stop();
}
