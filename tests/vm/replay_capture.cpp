// A capture replayed by the console's replay controller, on its send engine and adapter gate, by
// libtravik on Com1, for the virtual machine checks that have peers we did not write look at it:
//
//   replay_capture write LOG FRAMES   writes a candump log of FRAMES standard frames with the
//                                     console's own log writer (interface vcan0), pauses of 1 to 20 ms
//   replay_capture play LOG [SPEED]   reads LOG with the console's capture readers and replays it at
//                                     SPEED (default 1; "b2b" back to back)
//
// play loads the library beside the program (or TRAVIK_LIBRARY), opens Com1 at 500 kbit/s with
// standard identifiers, starts it, prints "ready", replays, stops and prints "frames N", "sent N",
// "refused N", "late N", "skipped N". Exit status 0 when every frame went out and none was refused.
#include "capture_formats.h"
#include "frame_log_model.h"
#include "frame_log_writer.h"
#include "replay_controller.h"
#include "started_adapter.h"

#include <QCoreApplication>
#include <QFile>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

int write(const char* path, long frames)
{
    FrameLogModel log;
    FrameLogSegment segment;
    segment.startedAtMs = 1'700'000'000'000;
    log.beginSegment(segment);
    std::vector<TCanFrame> records;
    uint32_t time = 0; // 100 us units
    for (long i = 0; i < frames; ++i) {
        TCanFrame frame{};
        frame.CobId = 0x100 + uint32_t(i % 32);
        frame.NByte = uint8_t(i % 9);
        for (int b = 0; b < frame.NByte; ++b)
            frame.Data[b] = uint8_t(i + b * 37);
        frame.Time = time;
        time += uint32_t((i * 7) % 20 + 1) * 10;
        records.push_back(frame);
    }
    log.appendFrames(records.data(), int(records.size()));
    FrameLogWriter::Settings settings;
    settings.interfaceName = QByteArrayLiteral("vcan0");
    FrameLogWriter writer(settings);
    QFile file(QString::fromLocal8Bit(path));
    std::atomic<bool> cancel{false};
    if (!file.open(QIODevice::WriteOnly) || writer.write(log.snapshot(), file, cancel) != FrameLogWriter::Result::Written) {
        std::fprintf(stderr, "cannot write %s: %s\n", path, qPrintable(writer.errorString()));
        return 1;
    }
    return 0;
}

std::optional<std::vector<CaptureFrame>> read(const char* path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    const std::string_view text(bytes.constData(), std::size_t(bytes.size()));
    for (const CaptureFormat& format : captureFormats()) {
        if (!format.recognises(text.substr(0, 65536)))
            continue;
        std::vector<CaptureFrame> frames;
        const std::unique_ptr<CaptureReader> reader = format.create();
        reader->read(text, frames);
        reader->finish(frames);
        return frames;
    }
    return std::nullopt;
}

int play(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const bool backToBack = argc > 3 && std::strcmp(argv[3], "b2b") == 0;
    const double speed = argc > 3 && !backToBack ? std::atof(argv[3]) : 1.0;
    if (!(speed >= travik::replay::ReplayOptions::kSlowest && speed <= travik::replay::ReplayOptions::kFastest)) {
        std::fprintf(stderr, "speed runs from 0.1 to 10\n");
        return 2;
    }
    const std::optional<std::vector<CaptureFrame>> frames = read(argv[2]);
    if (!frames) {
        std::fprintf(stderr, "%s is not a capture the console reads\n", argv[2]);
        return 2;
    }

    travik::LoadedLibrary* const library = loadAdapterLibrary();
    if (!library)
        return 2;
    travik::AdapterGate gate(*library);
    if (!startAdapter(gate))
        return 1;

    travik::replay::ReplayController::Progress progress;
    {
        travik::send::SendEngine engine(gate);
        travik::replay::ReplayController controller(engine);
        QObject::connect(&controller, &travik::replay::ReplayController::finished, &application,
                         &QCoreApplication::quit);
        travik::replay::ReplayOptions options;
        options.backToBack = backToBack;
        controller.start(std::make_unique<travik::replay::ReplaySchedule>(
                             frames->size(), [&frames](std::size_t row) { return (*frames)[row]; }, options),
                         speed, backToBack);
        if (controller.isRunning())
            application.exec();
        progress = controller.progress();
    }
    // The last frames leave before the port closes.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    gate.DeInitAnalyzer();
    std::printf("frames %zu\nsent %llu\nrefused %llu\nlate %llu\nskipped %llu\n", frames->size(),
                static_cast<unsigned long long>(progress.sent), static_cast<unsigned long long>(progress.refused),
                static_cast<unsigned long long>(progress.late),
                static_cast<unsigned long long>(progress.skips.total()));
    return progress.refused == 0 && progress.sent + progress.skips.total() == frames->size() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "write") == 0 && std::atol(argv[3]) > 0)
        return write(argv[2], std::atol(argv[3]));
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "play") == 0)
        return play(argc, argv);
    std::fprintf(stderr, "usage: replay_capture write LOG FRAMES | replay_capture play LOG [SPEED|b2b]\n");
    return 2;
}
