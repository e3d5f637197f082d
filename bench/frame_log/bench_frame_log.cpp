// Memory per logged frame and the cost of one 2000-frame read appended to the frame log while the
// console's grid shows it, against a QTableView on the same log and against the naive item-per-cell
// grid. Prints "name: value unit" lines.

#include "frame_log_model.h"
#include "frame_time.h"
#include "log_grid_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRead = TRAVIK_FRAME_BUF_LEN;
constexpr int kSamples = 31;

void print(const char* name, double value, const char* unit)
{
    std::printf("%s: %.6g %s\n", name, value, unit);
    std::fflush(stdout);
}

// Resident memory of this process in bytes, -1 where /proc is not there.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2)
        return -1;
    return fields.at(1).toLongLong() * 4096;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One read's worth of frames as a saturated bus delivers them.
std::vector<TCanFrame> sampleRead()
{
    std::vector<TCanFrame> frames(kRead);
    for (int i = 0; i < kRead; ++i) {
        TCanFrame& f = frames[static_cast<size_t>(i)];
        f.CobId = 0x100U + static_cast<uint32_t>(i % 64);
        f.NByte = static_cast<uint8_t>(i % 9);
        for (int b = 0; b < 8; ++b)
            f.Data[b] = static_cast<uint8_t>(i + b);
        f.Time = static_cast<uint32_t>(i) * 47U;
    }
    return frames;
}

void fillTo(FrameLogModel& model, qint64 frames, const std::vector<TCanFrame>& read)
{
    while (model.frameCount() < frames) {
        const int count = static_cast<int>(std::min<qint64>(kRead, frames - model.frameCount()));
        model.appendFrames(read.data(), count);
    }
}

// The console's grid: fixed row heights and column widths.
constexpr int kRowHeight = 20;
const QVector<int> kColumnWidths{46, 126, 58, 42, 28, 30, 32, 31, 32, 31, 34, 33};
constexpr QSize kGridSize(617, 345);

// The console's grid on a model, shown, with its first paint done.
class LogGrid {
public:
    explicit LogGrid(QAbstractItemModel& model)
    {
        view_.setColumnWidths(kColumnWidths);
        view_.setRowHeight(kRowHeight);
        view_.setModel(&model);
        view_.resize(kGridSize);
        view_.show();
        QApplication::processEvents();
    }
    void scrollToTop() { view_.scrollToTop(); }
    void scrollToBottom() { view_.scrollToBottom(); }
    QWidget* viewport() { return view_.viewport(); }

private:
    LogGridView view_;
};

// The same grid as a QTableView: its vertical header keeps a position per row.
class TableGrid {
public:
    explicit TableGrid(QAbstractItemModel& model)
    {
        view_.resize(kGridSize);
        QHeaderView* rows = view_.verticalHeader();
        rows->setSectionResizeMode(QHeaderView::Fixed);
        rows->setDefaultSectionSize(kRowHeight);
        rows->hide();
        view_.setModel(&model);
        for (int column = 0; column < kColumnWidths.size(); ++column)
            view_.setColumnWidth(column, kColumnWidths[column]);
        view_.show();
        QApplication::processEvents();
    }
    void scrollToTop() { view_.scrollToTop(); }
    void scrollToBottom() { view_.scrollToBottom(); }
    QWidget* viewport() { return view_.viewport(); }

private:
    QTableView view_;
};

struct AppendTimes {
    double signalsUs; // the append call: the model, its signals and the views' immediate slots
    double totalUs;   // and then the views' deferred layout and repaint
};

template <typename Append>
AppendTimes medianAppendTimes(Append&& append)
{
    std::vector<double> signalSamples;
    std::vector<double> totalSamples;
    QElapsedTimer timer;
    for (int i = 0; i < kSamples; ++i) {
        timer.start();
        append();
        signalSamples.push_back(static_cast<double>(timer.nsecsElapsed()) / 1000.0);
        QApplication::processEvents();
        totalSamples.push_back(static_cast<double>(timer.nsecsElapsed()) / 1000.0);
    }
    return {median(signalSamples), median(totalSamples)};
}

template <typename Grid>
AppendTimes appendIntoShownLog(FrameLogModel& model, const std::vector<TCanFrame>& read)
{
    Grid grid(model);
    return medianAppendTimes([&] { model.appendFrames(read.data(), kRead); });
}

void addItemRow(QStandardItemModel& items, const TCanFrame& f, int number)
{
    QList<QStandardItem*> row;
    row.reserve(FrameLogModel::kColumnCount);
    row << new QStandardItem(QString::number(number)) << new QStandardItem(travik::formatFrameTime(f.Time))
        << new QStandardItem(QString::number(f.CobId, 16).toUpper().rightJustified(3, QLatin1Char('0')))
        << new QStandardItem(QString::number(f.NByte));
    for (int b = 0; b < 8; ++b)
        row << new QStandardItem(b < f.NByte ? QString::number(f.Data[b]) : QString());
    items.appendRow(row);
}

// The naive way: an item per cell in a QStandardItemModel under a QTableView.
double appendIntoItemGrid(int rows, const std::vector<TCanFrame>& read)
{
    QStandardItemModel items(0, FrameLogModel::kColumnCount);
    for (int r = 0; r < rows; ++r)
        addItemRow(items, read[static_cast<size_t>(r % kRead)], r + 1);
    TableGrid grid(items);
    return medianAppendTimes([&] {
               for (const TCanFrame& f : read)
                   addItemRow(items, f, items.rowCount() + 1);
           })
        .totalUs;
}

// Scrolls from the top to the last row and paints it; the median of a few.
template <typename Grid>
double scrollToEndMilliseconds(Grid& grid)
{
    std::vector<double> samples;
    QElapsedTimer timer;
    for (int i = 0; i < 5; ++i) {
        grid.scrollToTop();
        QApplication::processEvents();
        timer.start();
        grid.scrollToBottom();
        QApplication::processEvents();
        grid.viewport()->repaint();
        samples.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    return median(samples);
}

// One paint of every visible cell.
template <typename Grid>
double repaintMicroseconds(Grid& grid)
{
    std::vector<double> samples;
    QElapsedTimer timer;
    for (int i = 0; i < kSamples; ++i) {
        timer.start();
        grid.viewport()->repaint();
        samples.push_back(static_cast<double>(timer.nsecsElapsed()) / 1000.0);
    }
    return median(samples);
}

// A grid attached to the log at 10 M rows: what attaching costs and holds, one append, the scroll
// to the end and a repaint there. suffix names the grid in the figures.
template <typename Grid>
void measureGridAt10M(FrameLogModel& model, const std::vector<TCanFrame>& read, const char* suffix)
{
    const auto name = [suffix](const char* figure) { return std::string(figure) + suffix + "_at_10M"; };
    const qint64 before = residentBytes();
    QElapsedTimer timer;
    timer.start();
    Grid grid(model);
    print(name("attach_view_ms").c_str(), static_cast<double>(timer.nsecsElapsed()) / 1e6, "ms");
    print(name("view_bytes_per_row").c_str(), static_cast<double>(residentBytes() - before) / 1e7, "B");
    const AppendTimes times = medianAppendTimes([&] { model.appendFrames(read.data(), kRead); });
    print(name("append_2000_us").c_str(), times.totalUs, "us");
    print(name("append_2000_us_signals_only").c_str(), times.signalsUs, "us");
    print(name("scroll_to_end_ms").c_str(), scrollToEndMilliseconds(grid), "ms");
    print(name("repaint_us").c_str(), repaintMicroseconds(grid), "us");
}

// Memory of the log alone, then the console's grid and a QTableView on it at 10 M rows.
void measureLargeLog(const std::vector<TCanFrame>& read)
{
    FrameLogModel model;
    const qint64 before = residentBytes();
    fillTo(model, 1000000, read);
    print("bytes_per_frame_1M", static_cast<double>(residentBytes() - before) / 1e6, "B");
    print("bytes_per_frame_model_accounting_1M", static_cast<double>(model.bytesAllocated()) / 1e6, "B");
    fillTo(model, 10000000, read);
    print("bytes_per_frame_10M", static_cast<double>(residentBytes() - before) / 1e7, "B");
    print("bytes_per_frame_model_accounting_10M", static_cast<double>(model.bytesAllocated()) / 1e7, "B");

    measureGridAt10M<LogGrid>(model, read, "");
    measureGridAt10M<TableGrid>(model, read, "_qtableview");
}

void measureAppends(const std::vector<TCanFrame>& read)
{
    FrameLogModel model;
    print("append_2000_us_at_0", appendIntoShownLog<LogGrid>(model, read).totalUs, "us");
    fillTo(model, 100000, read);
    const double ours = appendIntoShownLog<LogGrid>(model, read).totalUs;
    print("append_2000_us_at_100k", ours, "us");
    const double items = appendIntoItemGrid(100000, read);
    print("append_2000_us_item_grid_at_100k", items, "us");
    print("append_speedup_vs_item_grid", items / ours, "x");
    fillTo(model, 1000000, read);
    const AppendTimes at1M = appendIntoShownLog<LogGrid>(model, read);
    print("append_2000_us_at_1M", at1M.totalUs, "us");
    print("append_2000_us_signals_only_at_1M", at1M.signalsUs, "us");
    print("append_2000_us_qtableview_at_1M", appendIntoShownLog<TableGrid>(model, read).totalUs, "us");
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    {
        // The first window shown sets up fonts and the backing store; no figure should carry that.
        FrameLogModel empty;
        LogGrid warmUp(empty);
    }
    const std::vector<TCanFrame> read = sampleRead();
    measureLargeLog(read);
    measureAppends(read);
    return 0;
}
