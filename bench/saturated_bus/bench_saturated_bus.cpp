// The console's window on a saturated bus: sim:load=100 at 1000 kbit/s, standard identifiers,
// cyclic reading every 10 ms, for the given number of seconds (default 60), with the overview window
// open (View > Overview) when asked.
//   bench_saturated_bus [--overview] [--duration <seconds> | <seconds>]
// Prints frames_on_bus, frames_logged, frames_lost, frames_per_second, event_latency_ms_p50/p99
// (events posted every 5 ms while reading), rss_bytes_per_frame: how much the whole process's
// resident memory grew from Can Start to the end, per logged frame, and cpu_percent_of_core: the
// process's CPU time while reading over the wall time. The log is recorded to a capture file in a
// temporary folder, as the console records it; capture_bytes_per_frame is that file's size.
// With --overview also overview_rows, the rows it shows at the end, and overview_paints_per_second,
// how often its table was painted.

#include "Utest.h"
#include "frame_log_model.h"
#include "latency_probe.h"
#include "log_grid_view.h"
#include "overview_model.h"
#include "overview_window.h"
#include "sim_channel.h"
#include "travik_library.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QEventLoop>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>

#ifdef __linux__
#include <unistd.h>
#endif

namespace {

constexpr int kReadPeriodMs = 10;
constexpr int kProbeIntervalMs = 5;

qint64 residentBytes()
{
#ifdef __linux__
    std::ifstream statm("/proc/self/statm");
    long long pages = 0;
    long long resident = 0;
    if (statm >> pages >> resident)
        return resident * sysconf(_SC_PAGESIZE);
#endif
    return -1;
}

// CPU time of the whole process, all threads, in seconds.
double processCpuSeconds()
{
#ifdef __linux__
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
#else
    return double(std::clock()) / CLOCKS_PER_SEC;
#endif
}

void click(QWidget& window, const char* name)
{
    auto* button = window.findChild<QPushButton*>(QString::fromLatin1(name));
    if (!button) {
        std::fprintf(stderr, "bench_saturated_bus: the window has no button %s\n", name);
        std::exit(2);
    }
    button->click();
}

void choose(QWidget& window, const char* comboName, const QString& text)
{
    auto* combo = window.findChild<QComboBox*>(QString::fromLatin1(comboName));
    const int index = combo ? combo->findText(text) : -1;
    if (index < 0) {
        std::fprintf(stderr, "bench_saturated_bus: cannot choose %s in %s\n", qPrintable(text), comboName);
        std::exit(2);
    }
    combo->setCurrentIndex(index);
}

std::optional<int> positiveSeconds(const char* text)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value <= 0 || value > 24 * 3600)
        return std::nullopt;
    return int(value);
}

struct Options {
    int seconds = 60;
    bool overview = false;
};

// Counts the paint events of a widget.
struct PaintCounter : QObject {
    qint64 paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// Seconds to run: 60, or the positional argument, or --duration <seconds> (also --duration=<s>);
// --overview opens the overview.
std::optional<Options> optionsFromArguments(int argc, char* argv[])
{
    Options options;
    std::optional<int> seconds = 60;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strcmp(argument, "--overview") == 0) {
            options.overview = true;
            continue;
        }
        if (std::strcmp(argument, "--duration") == 0) {
            if (++i >= argc)
                return std::nullopt;
            seconds = positiveSeconds(argv[i]);
        } else if (std::strncmp(argument, "--duration=", 11) == 0) {
            seconds = positiveSeconds(argument + 11);
        } else {
            seconds = positiveSeconds(argument);
        }
        if (!seconds)
            return std::nullopt;
    }
    options.seconds = *seconds;
    return options;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    const std::optional<Options> options = optionsFromArguments(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: bench_saturated_bus [--overview] [--duration <seconds> | <seconds>]"
                             " (1 to 86400 seconds, default 60)\n");
        return 2;
    }
    const int seconds = options->seconds;

    // The library's core in process, Com1 on a saturated simulated bus.
    travik::TravikLibrary library(
        [](const std::string& name) -> std::optional<std::string> {
            if (name == "TRAVIK_COM1")
                return std::string("sim:load=100,seed=1");
            return std::nullopt;
        },
        std::make_shared<travik::SteadyClock>());

    QTemporaryDir captures;
    TFTest window(library);
    window.startRecording(captures.path());
    window.show();
    // Paint once before measuring: the first paint loads the fonts, which takes a while.
    window.grab();
    QApplication::processEvents();

    choose(window, "CB_ComPort", QStringLiteral("Com1"));
    choose(window, "CB_Baud", QStringLiteral("1000"));
    choose(window, "CB_Type", QStringLiteral("Standard"));
    click(window, "Button1"); // Init DLL
    auto* sim = dynamic_cast<travik::SimChannel*>(library.channel());
    if (!sim) {
        std::fprintf(stderr, "bench_saturated_bus: Init DLL did not open the simulated adapter: %s\n",
                     library.lastError().c_str());
        return 1;
    }
    auto* period = window.findChild<QSpinBox*>(QStringLiteral("DBAdvSpinEdit1"));
    if (!period) {
        std::fprintf(stderr, "bench_saturated_bus: the window has no DBAdvSpinEdit1\n");
        return 2;
    }
    period->setValue(kReadPeriodMs);

    PaintCounter overviewPaints;
    if (options->overview) {
        window.showOverview();
        window.overview()->grab();
        window.overview()->grid().viewport()->installEventFilter(&overviewPaints);
    }

    const qint64 rssBefore = residentBytes();
    LatencyProbe probe(kProbeIntervalMs);
    QElapsedTimer elapsed;

    click(window, "Button7");  // Can Start
    click(window, "Button10"); // Start Read Cyclic
    elapsed.start();
    const double cpuBefore = processCpuSeconds();
    probe.start();
    // A loop of our own: quitting the application would close the window first.
    QEventLoop run;
    QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &run, &QEventLoop::quit);
    run.exec();
    probe.stop();
    const double cpuSeconds = processCpuSeconds() - cpuBefore;
    const qint64 paintsWhileReading = overviewPaints.paints;

    click(window, "Button11"); // Stop Read Cyclic
    click(window, "Button8");  // Can Stop: the simulator produces nothing more
    const double runSeconds = double(elapsed.nsecsElapsed()) / 1e9;
    // Let the last armed tick run, then fetch what is still queued.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 3 * kReadPeriodMs)
        QApplication::processEvents(QEventLoop::AllEvents, kReadPeriodMs);
    for (qint64 before = -1; before != window.FrameCount();) {
        before = window.FrameCount();
        click(window, "Button9"); // Read Data
    }
    const uint8_t status = library.GetStatus();

    const qint64 onBus = qint64(sim->framesOnBus());
    const qint64 logged = window.FrameCount();
    const qint64 rssAfter = residentBytes();
    window.frameLog().flushRecording();
    const QString capture = window.frameLog().recordingPath();

    std::printf("frames_on_bus: %lld frames\n", static_cast<long long>(onBus));
    std::printf("frames_logged: %lld frames\n", static_cast<long long>(logged));
    std::printf("frames_lost: %lld frames\n", static_cast<long long>(onBus - logged));
    std::printf("frames_per_second: %.0f frames/s\n", double(logged) / runSeconds);
    std::printf("event_latency_ms_p50: %.2f ms\n", probe.percentileMilliseconds(50));
    std::printf("event_latency_ms_p99: %.2f ms\n", probe.percentileMilliseconds(99));
    if (rssBefore >= 0 && logged > 0)
        std::printf("rss_bytes_per_frame: %.1f bytes\n", double(rssAfter - rssBefore) / double(logged));
    else
        std::printf("rss_bytes_per_frame: n/a\n");
    std::printf("cpu_percent_of_core: %.1f %%\n", 100.0 * cpuSeconds / runSeconds);
    if (logged > 0 && !window.frameLog().recordingFailed())
        std::printf("capture_bytes_per_frame: %.1f bytes\n", double(QFileInfo(capture).size()) / double(logged));
    else
        std::printf("capture_bytes_per_frame: n/a (%s)\n", qPrintable(window.frameLog().recordingError()));
    std::printf("duration: %.1f s\n", runSeconds);
    std::printf("latency_samples: %zu events\n", probe.samples());
    std::printf("overrun_seen: %d\n", (status & travik::Channel::kOverrun) != 0 ? 1 : 0);
    if (options->overview) {
        std::printf("overview_rows: %d rows\n", window.overview()->model().rowCount());
        std::printf("overview_paints_per_second: %.1f paints/s\n", double(paintsWhileReading) / runSeconds);
    }
    return 0;
}
