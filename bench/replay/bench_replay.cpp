// A capture replayed through the console's replay controller, send engine and adapter gate onto the
// simulated adapter (libtravik's sim: at 1000 kbit/s, its nodes and responder on the bus), which
// time-stamps every frame it takes:
//   bench_replay [--frames <n>] [--duration <seconds>]
// The capture is synthetic: standard frames 1 to 20 ms apart (mixed, reproducible), 3000 of them
// unless --frames or --duration says otherwise. First at its original timing: the error of each
// frame's time on the bus against the capture's own time, counted from the replay's start
// (replay_error_us_p50/p99/max); a stall of the machine of more than 10 ms moves the replay on by
// its length (ReplayController::kCatchUpNs), and the frames after it count that much. And the error
// of each interval between two frames against the capture's (replay_interval_error_us_p50/p99/max). Then back to back: back_to_back_frames_per_s taken by the adapter,
// and the refusals (the simulated adapter holds 16 frames while the bus is busy).
#include "replay_controller.h"
#include "sim_channel.h"
#include "travik_library.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

void fail(const char* what)
{
    std::fprintf(stderr, "bench_replay: %s\n", what);
    std::exit(2);
}

std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    if (file >> one >> five >> fifteen)
        return one + " " + five + " " + fifteen;
    return "n/a";
}

double percentile(std::vector<int64_t> values, double p)
{
    if (values.empty())
        return 0;
    const size_t index = std::min(values.size() - 1, size_t(std::ceil(p / 100.0 * double(values.size())) - 1));
    std::nth_element(values.begin(), values.begin() + long(index), values.end());
    return double(values[index]);
}

// Row i carries its number in its first four data bytes, so the frames taken are matched to rows.
std::vector<CaptureFrame> capture(std::size_t frames)
{
    std::vector<CaptureFrame> result(frames);
    uint32_t random = 12345;
    int64_t time = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        CaptureFrame& frame = result[i];
        frame.time = time;
        frame.id = 0x100 + uint32_t(i % 32);
        frame.bytes = 8;
        std::memcpy(frame.data, &i, 4);
        random = random * 1103515245u + 12345u;
        time += 1000 + int64_t((random >> 8) % 19'001);
    }
    return result;
}

struct Taken {
    std::mutex mutex;
    std::vector<int64_t> atUs; // per row, -1 until taken
    uint64_t frames = 0;
    int64_t first = -1;
    int64_t last = -1;

    void take(const travik::BusFrame& frame, int64_t at)
    {
        if (frame.id < 0x100 || frame.id >= 0x120 || frame.length != 8)
            return;
        uint32_t row = 0;
        std::memcpy(&row, frame.data.data(), 4);
        std::lock_guard lock(mutex);
        if (row < atUs.size() && atUs[row] < 0)
            atUs[row] = at;
        ++frames;
        if (first < 0)
            first = at;
        last = at;
    }
    void reset(std::size_t rows)
    {
        std::lock_guard lock(mutex);
        atUs.assign(rows, -1);
        frames = 0;
        first = last = -1;
    }
};

// startUs: the steady clock's reading just before the replay began, in microseconds.
travik::replay::ReplayController::Progress play(QCoreApplication& application, travik::AdapterGate& gate,
                                                const std::vector<CaptureFrame>& frames, bool backToBack,
                                                int64_t* startUs = nullptr)
{
    travik::send::SendEngine engine(gate);
    travik::replay::ReplayController controller(engine);
    QObject::connect(&controller, &travik::replay::ReplayController::finished, &application,
                     &QCoreApplication::quit);
    travik::replay::ReplayOptions options;
    options.backToBack = backToBack;
    if (startUs)
        *startUs = engine.now() / 1000;
    controller.start(std::make_unique<travik::replay::ReplaySchedule>(
                         frames.size(), [&frames](std::size_t row) { return frames[row]; }, options),
                     1.0, backToBack);
    if (controller.isRunning())
        application.exec();
    return controller.progress();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    std::size_t frames = 3000;
    for (int i = 1; i < argc; ++i) {
        const bool framesOption = std::strcmp(argv[i], "--frames") == 0;
        if ((!framesOption && std::strcmp(argv[i], "--duration") != 0) || i + 1 >= argc) {
            std::fprintf(stderr, "usage: bench_replay [--frames <n>] [--duration <seconds>]\n");
            return 2;
        }
        const long value = std::atol(argv[++i]);
        if (value <= 0 || value > 100'000'000)
            fail("--frames and --duration take a whole number above 0");
        // The pauses average 10.5 ms.
        frames = framesOption ? std::size_t(value) : std::size_t(value * 1000 / 10.5);
    }
    std::printf("load_average_before: %s\n", loadAverage().c_str());

    travik::TravikLibrary library(
        [](const std::string& name) -> std::optional<std::string> {
            if (name == "TRAVIK_COM1")
                return std::string("sim:");
            return std::nullopt;
        },
        std::make_shared<travik::SteadyClock>());
    travik::AdapterGate gate(library);
    if (gate.InitAnalyzer(0, 1000, true) != 1)
        fail("Init did not open the simulated adapter");
    gate.CanStart();
    auto* sim = dynamic_cast<travik::SimChannel*>(library.channel());
    if (!sim)
        fail("Init did not open the simulated adapter");
    Taken taken;
    sim->setSendObserver([&taken](const travik::BusFrame& frame, int64_t at) { taken.take(frame, at); });

    const std::vector<CaptureFrame> rows = capture(frames);
    taken.reset(rows.size());
    int64_t startUs = 0;
    const travik::replay::ReplayController::Progress timed = play(application, gate, rows, false, &startUs);
    // Each frame's time on the bus against the replay's start plus its time in the capture (the
    // engine's clock and the simulator's are both the steady clock).
    std::vector<int64_t> errors;
    // And each interval between two frames on the bus against theirs in the capture.
    std::vector<int64_t> intervalErrors;
    {
        std::lock_guard lock(taken.mutex);
        errors.reserve(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (taken.atUs[i] >= 0)
                errors.push_back(std::llabs(taken.atUs[i] - startUs - (rows[i].time - rows[0].time)));
            if (i > 0 && taken.atUs[i] >= 0 && taken.atUs[i - 1] >= 0)
                intervalErrors.push_back(
                    std::llabs((taken.atUs[i] - taken.atUs[i - 1]) - (rows[i].time - rows[i - 1].time)));
        }
    }
    std::printf("capture_frames: %zu frames\n", rows.size());
    std::printf("capture_seconds: %.1f s\n", double(rows.back().time) / 1e6);
    std::printf("replay_frames_taken: %zu frames\n", errors.size());
    std::printf("replay_error_us_p50: %.0f us\n", percentile(errors, 50));
    std::printf("replay_error_us_p99: %.0f us\n", percentile(errors, 99));
    std::printf("replay_error_us_max: %.0f us\n", percentile(errors, 100));
    std::printf("replay_interval_error_us_p50: %.0f us\n", percentile(intervalErrors, 50));
    std::printf("replay_interval_error_us_p99: %.0f us\n", percentile(intervalErrors, 99));
    std::printf("replay_interval_error_us_max: %.0f us\n", percentile(intervalErrors, 100));
    std::printf("replay_late: %llu frames\n", static_cast<unsigned long long>(timed.late));
    std::printf("replay_refused: %llu frames\n", static_cast<unsigned long long>(timed.refused));

    taken.reset(rows.size());
    const travik::replay::ReplayController::Progress burst = play(application, gate, rows, true);
    double perSecond = 0;
    uint64_t burstTaken = 0;
    {
        std::lock_guard lock(taken.mutex);
        burstTaken = taken.frames;
        if (taken.last > taken.first)
            perSecond = double(taken.frames - 1) * 1e6 / double(taken.last - taken.first);
    }
    std::printf("back_to_back_frames_per_s: %.0f frames/s\n", perSecond);
    std::printf("back_to_back_frames_taken: %llu frames\n", static_cast<unsigned long long>(burstTaken));
    std::printf("back_to_back_refused: %llu frames\n", static_cast<unsigned long long>(burst.refused));
    std::printf("back_to_back_refused_share: %.1f %%\n",
                burst.sent ? 100.0 * double(burst.refused) / double(burst.sent) : 0.0);

    gate.CanStop();
    gate.DeInitAnalyzer();
    std::printf("load_average_after: %s\n", loadAverage().c_str());
    return 0;
}
