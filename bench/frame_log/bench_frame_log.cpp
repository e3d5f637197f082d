// Memory per logged frame and the cost of one 2000-frame read appended to the frame log while the
// console's grid shows it, against a QTableView on the same log and against the naive item-per-cell
// grid. With --disk [frames] instead: the log recorded to a capture file as the console records it,
// up to 200 M frames unless given: memory at the end, appends as the capture grows, disk bytes per
// frame and jumps of the grid to random rows. Prints "name: value unit" lines.

#include "frame_log_model.h"
#include "frame_time.h"
#include "log_grid_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QStandardItemModel>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <string>
#include <random>
#include <vector>

#include <fcntl.h>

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
    void scrollToRow(int row) { view_.verticalScrollBar()->setValue(row); }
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

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(fraction * static_cast<double>(values.size() - 1))];
}

// Jumps of the grid to random rows, each painted: the p99 in milliseconds.
double jumpToRowP99(LogGrid& grid, qint64 rows)
{
    std::mt19937_64 random(7);
    std::vector<double> samples;
    QElapsedTimer timer;
    for (int i = 0; i < 400; ++i) {
        const int row = static_cast<int>(random() % static_cast<quint64>(rows));
        timer.start();
        grid.scrollToRow(row);
        grid.viewport()->repaint();
        samples.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    return percentile(samples, 0.99);
}

// Asks the system to forget the file's cached pages, so reads come from the disk.
bool dropFileCache(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    const bool dropped = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    ::close(fd);
    return dropped;
}

void measureDiskBackedLog(qint64 frames, const std::vector<TCanFrame>& read)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.tcap"));
    FrameLogModel model;
    model.recordTo(path);
    LogGrid grid(model);
    const qint64 marks[] = {0, 10000000, 100000000, 200000000};
    for (qint64 mark : marks) {
        if (mark > frames)
            break;
        // Filled far faster than a bus could: wait for the disk every million frames, as a bus at
        // its fastest (about 12,000 frames a second) never gets ahead of it.
        while (model.frameCount() < mark) {
            const qint64 next = std::min(mark, model.frameCount() + 1000000);
            fillTo(model, next, read);
            model.flushRecording();
        }
        const AppendTimes times = medianAppendTimes([&] { model.appendFrames(read.data(), kRead); });
        const std::string name = "append_us_per_2000_at_" + std::to_string(mark / 1000000) + "M";
        print(name.c_str(), times.totalUs, "us");
    }
    fillTo(model, frames, read);
    model.flushRecording();
    QApplication::processEvents();
    print("frames_recorded", static_cast<double>(model.frameCount()), "frames");
    print("rss_mb_at_end", static_cast<double>(residentBytes()) / 1e6, "MB");
    print("disk_bytes_per_frame", static_cast<double>(QFileInfo(path).size()) / static_cast<double>(model.frameCount()),
          "B");
    print("jump_to_row_ms_p99_warm_cache", jumpToRowP99(grid, model.frameCount()), "ms");
    if (dropFileCache(path))
        print("jump_to_row_ms_p99_cold_cache", jumpToRowP99(grid, model.frameCount()), "ms");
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
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype disk = arguments.indexOf(QStringLiteral("--disk"));
    if (disk >= 0) {
        const qint64 frames = arguments.value(disk + 1, QStringLiteral("200000000")).toLongLong();
        measureDiskBackedLog(frames > 0 ? frames : 200000000, read);
        return 0;
    }
    measureLargeLog(read);
    measureAppends(read);
    return 0;
}
