// The transmit list on the simulated adapter, which time-stamps every frame it takes, while the
// console's window reads a saturated bus (sim:load=100 at 1000 kbit/s) every 10 ms:
//   bench_transmit_list [--duration <seconds>] [--burst <seconds>]
// First 10 rows at 10 ms and one at 1 ms for the duration (default 60 s): the error of every
// interval between two sends of a row against its period (period_error_us_p50/p99/max), the
// drift of each row's last send against its ideal time (drift_us_after_run, the largest), and the
// late sends. Then one row back to back for the burst time (default 5 s): burst_frames_per_s taken
// by the adapter and the refusals (the simulated adapter holds 16 frames while the bus is busy).
// First of all, what the machine allows: a thread scheduled as the send engine's sleeping to
// absolute 1 ms deadlines for 2 s, nothing else running (timer_wakeup_late_us_p50/p99/max).

#include "Utest.h"
#include "sim_channel.h"
#include "steady_send_clock.h"
#include "transmit_list_model.h"
#include "transmit_list_window.h"
#include "travik_library.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kReadPeriodMs = 10;
constexpr int kTenMsRows = 10;
constexpr uint32_t kFirstId = 0x100;
constexpr uint32_t kFastId = 0x200;
constexpr uint32_t kBurstId = 0x300;

void fail(const char* what)
{
    std::fprintf(stderr, "bench_transmit_list: %s\n", what);
    std::exit(2);
}

void click(QWidget& window, const char* name)
{
    auto* button = window.findChild<QPushButton*>(QString::fromLatin1(name));
    if (!button)
        fail("a button of the main window is missing");
    button->click();
}

void choose(QWidget& window, const char* comboName, const QString& text)
{
    auto* combo = window.findChild<QComboBox*>(QString::fromLatin1(comboName));
    const int index = combo ? combo->findText(text) : -1;
    if (index < 0)
        fail("a choice of the main window is missing");
    combo->setCurrentIndex(index);
}

std::optional<int> seconds(const char* text)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value <= 0 || value > 24 * 3600)
        return std::nullopt;
    return int(value);
}

std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    if (file >> one >> five >> fifteen)
        return one + " " + five + " " + fifteen;
    return "n/a";
}

// Per identifier: the send times the simulated adapter saw, and the interval errors.
struct Rows {
    struct Row {
        int64_t periodUs = 0;
        int64_t first = -1;
        int64_t last = -1;
        uint64_t frames = 0;
    };

    std::mutex mutex;
    std::vector<Row> rows;
    std::vector<uint32_t> ids;
    std::vector<int32_t> errorsUs;
    std::atomic<uint64_t> burstFrames{0};

    void taken(uint32_t id, int64_t at)
    {
        if (id == kBurstId) {
            burstFrames.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        std::lock_guard lock(mutex);
        const auto found = std::find(ids.begin(), ids.end(), id);
        if (found == ids.end())
            return;
        Row& row = rows[size_t(found - ids.begin())];
        if (row.last >= 0)
            errorsUs.push_back(int32_t(std::llabs(at - row.last - row.periodUs)));
        else
            row.first = at;
        row.last = at;
        ++row.frames;
    }
};

// How late a thread scheduled as the send engine's wakes up from its clock's sleep, at 1 ms steps.
std::vector<int32_t> timerWakeUps(int seconds)
{
    std::vector<int32_t> late;
    std::thread thread([&] {
        travik::send::SteadySendClock clock;
        clock.enterSendingThread();
        clock.setUrgent(true);
        int64_t deadline = clock.now();
        for (int i = 0; i < seconds * 1000; ++i) {
            deadline += 1'000'000;
            clock.sleepUntil(deadline);
            late.push_back(int32_t((clock.now() - deadline) / 1000));
        }
        clock.setUrgent(false);
    });
    thread.join();
    return late;
}

double percentile(std::vector<int32_t> values, double p)
{
    if (values.empty())
        return 0;
    const size_t index = std::min(values.size() - 1, size_t(std::ceil(p / 100.0 * double(values.size())) - 1));
    std::nth_element(values.begin(), values.begin() + long(index), values.end());
    return values[index];
}

void runFor(int seconds)
{
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

travik::TransmitRow row(uint32_t id, int periodMs)
{
    travik::TransmitRow row;
    row.identifier = QStringLiteral("0x%1").arg(id, 0, 16);
    row.data = QStringLiteral("11 22 33 44 55 66 77 FF");
    row.period = QString::number(periodMs);
    row.count = QStringLiteral("0");
    return row;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    int duration = 60;
    int burst = 5;
    for (int i = 1; i < argc; ++i) {
        const bool durationOption = std::strcmp(argv[i], "--duration") == 0;
        if ((!durationOption && std::strcmp(argv[i], "--burst") != 0) || i + 1 >= argc) {
            std::fprintf(stderr, "usage: bench_transmit_list [--duration <seconds>] [--burst <seconds>]\n");
            return 2;
        }
        const std::optional<int> value = seconds(argv[++i]);
        if (!value)
            fail("seconds run from 1 to 86400");
        (durationOption ? duration : burst) = *value;
    }
    std::printf("load_average_before: %s\n", loadAverage().c_str());
    const std::vector<int32_t> wakeUps = timerWakeUps(2);
    std::printf("timer_wakeup_late_us_p50: %.0f us\n", percentile(wakeUps, 50));
    std::printf("timer_wakeup_late_us_p99: %.0f us\n", percentile(wakeUps, 99));
    std::printf("timer_wakeup_late_us_max: %.0f us\n", percentile(wakeUps, 100));

    travik::TravikLibrary library(
        [](const std::string& name) -> std::optional<std::string> {
            if (name == "TRAVIK_COM1")
                return std::string("sim:load=100,seed=1");
            return std::nullopt;
        },
        std::make_shared<travik::SteadyClock>());

    TFTest window(library);
    window.show();
    window.grab();
    QApplication::processEvents();
    choose(window, "CB_ComPort", QStringLiteral("Com1"));
    choose(window, "CB_Baud", QStringLiteral("1000"));
    choose(window, "CB_Type", QStringLiteral("Standard"));
    click(window, "Button1"); // Init DLL
    auto* sim = dynamic_cast<travik::SimChannel*>(library.channel());
    if (!sim)
        fail("Init DLL did not open the simulated adapter");
    Rows rows;
    for (int i = 0; i < kTenMsRows; ++i) {
        rows.ids.push_back(kFirstId + uint32_t(i));
        rows.rows.push_back({10'000});
    }
    rows.ids.push_back(kFastId);
    rows.rows.push_back({1'000});
    rows.errorsUs.reserve(size_t(duration) * 2100);
    sim->setSendObserver([&rows](const travik::BusFrame& frame, int64_t at) { rows.taken(frame.id, at); });

    window.findChild<QSpinBox*>(QStringLiteral("DBAdvSpinEdit1"))->setValue(kReadPeriodMs);
    click(window, "Button7");  // Can Start
    click(window, "Button10"); // Start Read Cyclic

    window.findChild<QAction*>(QStringLiteral("transmitListAction"))->trigger();
    TransmitListWindow* list = window.transmitList();
    std::vector<travik::TransmitRow> listRows;
    for (int i = 0; i < kTenMsRows; ++i)
        listRows.push_back(row(kFirstId + uint32_t(i), 10));
    listRows.push_back(row(kFastId, 1));
    list->model().setTransmitRows(listRows);
    list->startAll();
    runFor(duration);
    list->stopAll();

    uint64_t lateTen = 0;
    uint64_t lateFast = 0;
    uint64_t refused = 0;
    for (int i = 0; i <= kTenMsRows; ++i) {
        const QModelIndex late = list->model().index(i, TransmitListModel::Late);
        (i < kTenMsRows ? lateTen : lateFast) += late.data().toULongLong();
        refused += list->model().index(i, TransmitListModel::Refused).data().toULongLong();
    }
    int64_t drift = 0;
    uint64_t frames = 0;
    {
        std::lock_guard lock(rows.mutex);
        for (const Rows::Row& measured : rows.rows) {
            frames += measured.frames;
            if (measured.frames < 2)
                continue;
            // The ideal time of the last send, late sends' passed-over deadlines counted: each interval
            // is a whole number of periods.
            const int64_t span = measured.last - measured.first;
            const int64_t periods = (span + measured.periodUs / 2) / measured.periodUs;
            drift = std::max<int64_t>(drift, std::llabs(span - periods * measured.periodUs));
        }
    }
    std::printf("frames_sent: %llu frames\n", static_cast<unsigned long long>(frames));
    std::printf("period_error_us_p50: %.0f us\n", percentile(rows.errorsUs, 50));
    std::printf("period_error_us_p99: %.0f us\n", percentile(rows.errorsUs, 99));
    std::printf("period_error_us_max: %.0f us\n", percentile(rows.errorsUs, 100));
    std::printf("drift_us_after_run: %lld us\n", static_cast<long long>(drift));
    std::printf("late_sends_10ms_rows: %llu\n", static_cast<unsigned long long>(lateTen));
    std::printf("late_sends_1ms_row: %llu\n", static_cast<unsigned long long>(lateFast));
    std::printf("refused_periodic: %llu\n", static_cast<unsigned long long>(refused));
    std::printf("frames_logged: %lld frames\n", static_cast<long long>(window.FrameCount()));

    // Back to back: as fast as the adapter takes them.
    list->model().setTransmitRows({row(kBurstId, 0)});
    list->startAll();
    runFor(burst);
    list->stopAll();
    const uint64_t burstFrames = rows.burstFrames.load();
    const uint64_t burstRefused = list->model().index(0, TransmitListModel::Refused).data().toULongLong();
    std::printf("burst_frames_per_s: %.0f frames/s\n", double(burstFrames) / burst);
    std::printf("burst_refused_per_s: %.0f frames/s\n", double(burstRefused) / burst);
    std::printf("burst_refused_share: %.1f %%\n",
                burstFrames + burstRefused ? 100.0 * double(burstRefused) / double(burstFrames + burstRefused) : 0.0);

    click(window, "Button11"); // Stop Read Cyclic
    click(window, "Button8");  // Can Stop
    std::printf("duration: %d s\n", duration);
    std::printf("load_average_after: %s\n", loadAverage().c_str());
    return 0;
}
