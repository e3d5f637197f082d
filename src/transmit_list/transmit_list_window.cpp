#include "transmit_list_window.h"

#include "error_box.h"
#include "log_grid_copy.h"
#include "transmit_list_file.h"
#include "transmit_list_model.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSaveFile>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kRefreshMs = 100;
constexpr int kColumnWidths[TransmitListModel::ColumnCount] = {52, 96, 180, 84, 64, 70, 80, 70, 64};

QString askForFile(QWidget* parent, bool save)
{
    const QString filter = QStringLiteral("Transmit lists (*.txt);;All files (*)");
    return save ? QFileDialog::getSaveFileName(parent, QStringLiteral("Save Transmit List"), QString(), filter)
                : QFileDialog::getOpenFileName(parent, QStringLiteral("Open Transmit List"), QString(), filter);
}

} // namespace

TransmitListWindow::TransmitListWindow(travik::AdapterGate& gate, QWidget* parent,
                                       std::shared_ptr<travik::send::SendClock> clock)
    : QWidget(parent, Qt::Window), engine_(std::make_unique<travik::send::SendEngine>(gate, std::move(clock))),
      model_(std::make_unique<TransmitListModel>(*engine_)), question_(askForFile)
{
    setObjectName(QStringLiteral("TransmitListWindow"));
    setWindowTitle(QStringLiteral("Transmit List"));
    setAccessibleName(QStringLiteral("Transmit List"));

    auto* buttons = new QHBoxLayout;
    const struct {
        const char* name;
        const char* text;
        const char* hint;
        void (TransmitListWindow::*slot)();
        QKeySequence shortcut;
    } commands[] = {
        {"addRowButton", "Add Row", "Insert", &TransmitListWindow::addRow, QKeySequence(Qt::Key_Insert)},
        {"removeRowButton", "Remove Row", "Delete", &TransmitListWindow::removeSelectedRows,
         QKeySequence(QKeySequence::Delete)},
        {"startRowButton", "Start Row", "Ctrl+Return", &TransmitListWindow::startSelectedRows,
         QKeySequence(QStringLiteral("Ctrl+Return"))},
        {"stopRowButton", "Stop Row", "Ctrl+Backspace", &TransmitListWindow::stopSelectedRows,
         QKeySequence(QStringLiteral("Ctrl+Backspace"))},
        {"startAllButton", "Start All", "F5", &TransmitListWindow::startAll, QKeySequence(Qt::Key_F5)},
        {"stopAllButton", "Stop All", "F6", &TransmitListWindow::stopAll, QKeySequence(Qt::Key_F6)},
        {"openButton", "Open\u2026", "Ctrl+O", &TransmitListWindow::open, QKeySequence(QKeySequence::Open)},
        {"saveButton", "Save\u2026", "Ctrl+S", &TransmitListWindow::save, QKeySequence(QKeySequence::Save)},
    };
    for (const auto& command : commands) {
        QPushButton* button = addButton(QString::fromLatin1(command.name), QString::fromUtf8(command.text),
                                        QString::fromLatin1(command.hint));
        connect(button, &QPushButton::clicked, this, command.slot);
        auto* action = new QAction(button);
        action->setShortcut(command.shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, command.slot);
        addAction(action);
        buttons->addWidget(button);
    }
    buttons->addStretch();

    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("transmitTable"));
    table_->setAccessibleName(QStringLiteral("Transmit list rows"));
    table_->setModel(model_.get());
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ContiguousSelection);
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                            | QAbstractItemView::AnyKeyPressed);
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 8);
    for (int column = 0; column < TransmitListModel::ColumnCount; ++column)
        table_->setColumnWidth(column, kColumnWidths[column]);
    table_->horizontalHeader()->setSectionResizeMode(TransmitListModel::Data, QHeaderView::Stretch);
    // The button in the headers' corner selects every row.
    if (auto* corner = table_->findChild<QAbstractButton*>())
        corner->setAccessibleName(QStringLiteral("Select all rows"));
    table_->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* copy = new QAction(QStringLiteral("Copy"), table_);
    copy->setObjectName(QStringLiteral("copyRowsAction"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &TransmitListWindow::copySelectedRows);
    table_->addAction(copy);

    totals_ = new QLabel(this);
    totals_->setObjectName(QStringLiteral("totalsLabel"));
    totals_->setAccessibleName(QStringLiteral("Transmit list totals"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(table_, 1);
    layout->addWidget(totals_);
    resize(840, 400);

    connect(model_.get(), &TransmitListModel::editRejected, this, &travik::showApplicationError,
            Qt::QueuedConnection);
    refreshTimer_ = new QTimer(this);
    refreshTimer_->setInterval(kRefreshMs);
    connect(refreshTimer_, &QTimer::timeout, this, &TransmitListWindow::refresh);

    model_->insertTransmitRow(0, TransmitListModel::defaultRow());
    table_->selectRow(0);
    refresh();
}

TransmitListWindow::~TransmitListWindow()
{
    table_->setModel(nullptr);
    model_.reset();
    engine_.reset();
}

QPushButton* TransmitListWindow::addButton(const QString& name, const QString& text, const QString& shortcutHint)
{
    auto* button = new QPushButton(text, this);
    button->setObjectName(name);
    QString accessible = text;
    accessible.remove(QChar(0x2026));
    button->setAccessibleName(accessible);
    button->setToolTip(QStringLiteral("%1 (%2)").arg(accessible, shortcutHint));
    button->setAutoDefault(false);
    return button;
}

TransmitListModel& TransmitListWindow::model() const
{
    return *model_;
}

QTableView* TransmitListWindow::table() const
{
    return table_;
}

void TransmitListWindow::setFileQuestion(FileQuestion question)
{
    question_ = std::move(question);
}

QList<int> TransmitListWindow::selectedRows() const
{
    QList<int> rows;
    const QModelIndexList selected = table_->selectionModel()->selectedRows();
    for (const QModelIndex& index : selected)
        rows.append(index.row());
    if (rows.isEmpty() && table_->currentIndex().isValid())
        rows.append(table_->currentIndex().row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TransmitListWindow::stopAll()
{
    model_->stopAll();
    refresh();
}

void TransmitListWindow::startAll()
{
    model_->startAll();
    refresh();
}

void TransmitListWindow::startSelectedRows()
{
    model_->startRows(selectedRows());
    refresh();
}

void TransmitListWindow::stopSelectedRows()
{
    model_->stopRows(selectedRows());
    refresh();
}

void TransmitListWindow::addRow()
{
    const QList<int> rows = selectedRows();
    const int position = rows.isEmpty() ? model_->rowCount() : rows.back() + 1;
    // A new row repeats the one it follows, ready to be changed.
    const travik::TransmitRow row = position > 0 ? model_->transmitRow(position - 1) : TransmitListModel::defaultRow();
    if (model_->insertTransmitRow(position, row))
        table_->selectRow(position);
    refresh();
}

void TransmitListWindow::removeSelectedRows()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    model_->removeRows(rows.front(), rows.back() - rows.front() + 1);
    refresh();
}

void TransmitListWindow::copySelectedRows()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    QApplication::clipboard()->setText(LogGridCopy::text(*model_, rows.front(), rows.back()));
}

void TransmitListWindow::open()
{
    const QString path = question_(this, false);
    if (!path.isEmpty())
        openFile(path);
}

void TransmitListWindow::save()
{
    const QString path = question_(this, true);
    if (!path.isEmpty())
        saveFile(path);
}

bool TransmitListWindow::openFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        travik::showApplicationError(QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()));
        return false;
    }
    const QByteArray bytes = file.read(travik::TransmitListFile::kMaxBytes + 1);
    const travik::TransmitListFile::Reading reading = travik::TransmitListFile::read(bytes);
    if (!reading.error.isEmpty()) {
        travik::showApplicationError(
            QStringLiteral("%1 was not opened, and the list is as it was. %2").arg(path, reading.error));
        return false;
    }
    model_->setTransmitRows(reading.rows);
    if (model_->rowCount() > 0)
        table_->selectRow(0);
    refresh();
    return true;
}

bool TransmitListWindow::saveFile(const QString& path)
{
    QSaveFile file(path);
    const QByteArray bytes = travik::TransmitListFile::write(model_->transmitRows());
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        travik::showApplicationError(
            QStringLiteral("The transmit list was not saved to %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

void TransmitListWindow::refresh()
{
    model_->refresh();
    const TransmitListModel::Totals totals = model_->totals();
    const QLocale locale;
    totals_->setText(QStringLiteral("%1 of %2 rows sending; sent %3, refused %4, late %5")
                         .arg(totals.sending)
                         .arg(model_->rowCount())
                         .arg(locale.toString(qulonglong(totals.sent)), locale.toString(qulonglong(totals.refused)),
                              locale.toString(qulonglong(totals.late))));
}

void TransmitListWindow::showEvent(QShowEvent* event)
{
    refreshTimer_->start();
    QWidget::showEvent(event);
}

void TransmitListWindow::closeEvent(QCloseEvent* event)
{
    stopAll();
    refreshTimer_->stop();
    QWidget::closeEvent(event);
}
