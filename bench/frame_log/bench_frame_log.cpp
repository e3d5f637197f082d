// Memory per logged frame and the cost of one 2000-frame read appended to the frame log while a
// table view shows it, against the naive item-per-cell grid and against a view that keeps nothing
// per row. Prints "name: value unit" lines.

#include "frame_log_model.h"
#include "frame_time.h"
#include "plain_log_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

#include <algorithm>
#include <cstdio>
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

// The grid as the console shows it: fixed row heights, no per-row header.
constexpr int kRowHeight = 18;

void setUpView(QTableView& view)
{
    view.resize(617, 345);
    QHeaderView* rows = view.verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(kRowHeight);
    rows->hide();
}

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

// A view on the log, shown, with its first layout and paint done.
class ShownView {
public:
    explicit ShownView(QAbstractItemModel& model)
    {
        setUpView(view_);
        view_.setModel(&model);
        for (int column = 0; column < FrameLogModel::kColumnCount; ++column)
            view_.setColumnWidth(column, PlainLogView::kColumnWidths[static_cast<size_t>(column)]);
        view_.show();
        QApplication::processEvents();
    }
    QTableView& view() { return view_; }

private:
    QTableView view_;
};

AppendTimes appendIntoShownLog(FrameLogModel& model, const std::vector<TCanFrame>& read)
{
    ShownView shown(model);
    return medianAppendTimes([&] { model.appendFrames(read.data(), kRead); });
}

void addItemRow(QStandardItemModel& grid, const TCanFrame& f, int number)
{
    QList<QStandardItem*> row;
    row.reserve(FrameLogModel::kColumnCount);
    row << new QStandardItem(QString::number(number)) << new QStandardItem(travik::formatFrameTime(f.Time))
        << new QStandardItem(QString::number(f.CobId, 16).toUpper().rightJustified(3, QLatin1Char('0')))
        << new QStandardItem(QString::number(f.NByte));
    for (int b = 0; b < 8; ++b)
        row << new QStandardItem(b < f.NByte ? QString::number(f.Data[b]) : QString());
    grid.appendRow(row);
}

double appendIntoItemGrid(int rows, const std::vector<TCanFrame>& read)
{
    QStandardItemModel grid(0, FrameLogModel::kColumnCount);
    for (int r = 0; r < rows; ++r)
        addItemRow(grid, read[static_cast<size_t>(r % kRead)], r + 1);
    ShownView shown(grid);
    return medianAppendTimes([&] {
               for (const TCanFrame& f : read)
                   addItemRow(grid, f, grid.rowCount() + 1);
           })
        .totalUs;
}

// Scrolls from the top to the last row and paints it; the median of a few.
double scrollToEndMilliseconds(QTableView& view)
{
    std::vector<double> samples;
    QElapsedTimer timer;
    for (int i = 0; i < 5; ++i) {
        view.scrollToTop();
        QApplication::processEvents();
        timer.start();
        view.scrollToBottom();
        QApplication::processEvents();
        view.viewport()->repaint();
        samples.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    return median(samples);
}

// Memory of the log alone, then the view on it at 10 M rows.
void measureLargeLog(const std::vector<TCanFrame>& read)
{
    FrameLogModel model;
    const qint64 before = residentBytes();
    fillTo(model, 1000000, read);
    print("bytes_per_frame_1M", static_cast<double>(residentBytes() - before) / 1e6, "B");
    print("bytes_per_frame_model_accounting_1M", static_cast<double>(model.bytesAllocated()) / 1e6, "B");
    fillTo(model, 10000000, read);
    const qint64 logged = residentBytes();
    print("bytes_per_frame_10M", static_cast<double>(logged - before) / 1e7, "B");
    print("bytes_per_frame_model_accounting_10M", static_cast<double>(model.bytesAllocated()) / 1e7, "B");

    {
        QElapsedTimer timer;
        timer.start();
        ShownView shown(model);
        print("attach_view_ms_at_10M", static_cast<double>(timer.nsecsElapsed()) / 1e6, "ms");
        print("view_bytes_per_row_10M", static_cast<double>(residentBytes() - logged) / 1e7, "B");
        const AppendTimes times = medianAppendTimes([&] { model.appendFrames(read.data(), kRead); });
        print("append_2000_us_at_10M", times.totalUs, "us");
        print("append_2000_us_signals_only_at_10M", times.signalsUs, "us");
        print("scroll_to_end_ms_at_10M", scrollToEndMilliseconds(shown.view()), "ms");
    }

    // The same log behind a view that keeps nothing per row.
    PlainLogView plain(model, kRowHeight);
    plain.resize(617, 345);
    plain.show();
    QApplication::processEvents();
    const AppendTimes times = medianAppendTimes([&] { model.appendFrames(read.data(), kRead); });
    print("append_2000_us_plain_view_at_10M", times.totalUs, "us");
    QElapsedTimer timer;
    timer.start();
    plain.scrollToBottom();
    QApplication::processEvents();
    plain.viewport()->repaint();
    print("scroll_to_end_ms_plain_view_at_10M", static_cast<double>(timer.nsecsElapsed()) / 1e6, "ms");
}

void measureAppends(const std::vector<TCanFrame>& read)
{
    FrameLogModel model;
    print("append_2000_us_at_0", appendIntoShownLog(model, read).totalUs, "us");
    fillTo(model, 100000, read);
    const double ours = appendIntoShownLog(model, read).totalUs;
    print("append_2000_us_at_100k", ours, "us");
    const double items = appendIntoItemGrid(100000, read);
    print("append_2000_us_item_grid_at_100k", items, "us");
    print("append_speedup_vs_item_grid", items / ours, "x");
    fillTo(model, 1000000, read);
    const AppendTimes at1M = appendIntoShownLog(model, read);
    print("append_2000_us_at_1M", at1M.totalUs, "us");
    print("append_2000_us_signals_only_at_1M", at1M.signalsUs, "us");
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::vector<TCanFrame> read = sampleRead();
    measureLargeLog(read);
    measureAppends(read);
    return 0;
}
