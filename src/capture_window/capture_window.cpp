#include "capture_window.h"

#include "frame_log_cells.h"
#include "frame_log_model.h"
#include "log_grid_view.h"
#include "log_save_command.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

namespace {

constexpr int kRowHeight = 20;
constexpr int kWidth = 680;
constexpr int kHeight = 520;

} // namespace

CaptureWindow* CaptureWindow::open(const QString& path, QWidget* parent, QString* error)
{
    auto* window = new CaptureWindow(path, parent);
    if (!window->load(error)) {
        delete window;
        return nullptr;
    }
    return window;
}

CaptureWindow::CaptureWindow(const QString& path, QWidget* parent)
    : QWidget(parent, Qt::Window), path_(path), log_(new FrameLogModel(this)), grid_(new LogGridView(this)),
      save_(new LogSaveCommand(*log_, this)), summary_(new QLabel(this)), menuBar_(new QMenuBar(this))
{
    setObjectName(QStringLiteral("captureWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Capture \u2013 %1").arg(QFileInfo(path).fileName()));
    resize(kWidth, kHeight);

    for (int column = 0; column < FrameLogModel::kColumnCount; ++column)
        log_->setHeaderText(column, FrameLogCells::headerText(column));
    grid_->setObjectName(QStringLiteral("captureGrid"));
    grid_->setAccessibleName(tr("Capture frames"));
    grid_->setModel(log_);
    grid_->setColumnWidths(
        QVector<int>(std::begin(FrameLogCells::kColumnWidths), std::end(FrameLogCells::kColumnWidths)));
    grid_->setRowHeight(kRowHeight);
    auto* separator = new QAction(grid_);
    separator->setSeparator(true);
    grid_->addAction(separator);
    grid_->addAction(save_->action());
    save_->action()->setText(tr("Save As\u2026"));

    summary_->setObjectName(QStringLiteral("captureSummary"));
    summary_->setWordWrap(true);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    QMenu* file = menuBar_->addMenu(tr("&File"));
    file->addAction(save_->action());
    file->addSeparator();
    QAction* close = file->addAction(tr("&Close"), this, &QWidget::close);
    close->setShortcut(QKeySequence::Close);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menuBar_);
    layout->addWidget(summary_);
    layout->addWidget(grid_, 1);
}

bool CaptureWindow::load(QString* error)
{
    QString problem;
    if (!log_->openCapture(path_, &problem)) {
        *error =
            problem.isEmpty() ? tr("%1 could not be opened").arg(QDir::toNativeSeparators(path_)) : problem;
        return false;
    }
    const QLocale locale;
    QString text = tr("%1: %2 frames in %3 segments")
                       .arg(QDir::toNativeSeparators(path_), locale.toString(log_->frameCount()),
                            locale.toString(static_cast<qint64>(log_->segments().size())));
    if (!problem.isEmpty())
        text += QStringLiteral(". ") + problem;
    summary_->setText(text + QLatin1Char('.'));
    summary_->setAccessibleName(summary_->text());
    return true;
}

QString CaptureWindow::summary() const
{
    return summary_->text();
}
