// Saving a log of 10 million frames in each format, through the same writer the console uses, to a
// file in a temporary folder. Prints "name: value unit" lines.
//   bench_log_export [frames]

#include "frame_log_model.h"
#include "frame_log_writer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Reads as a saturated bus delivers them: mixed lengths, changing data and times.
void fill(FrameLogModel& log, qint64 frames)
{
    std::vector<TCanFrame> read(TRAVIK_FRAME_BUF_LEN);
    qint64 logged = 0;
    while (logged < frames) {
        const int count = static_cast<int>(std::min<qint64>(TRAVIK_FRAME_BUF_LEN, frames - logged));
        for (int i = 0; i < count; ++i) {
            const auto n = static_cast<uint32_t>(logged + i);
            TCanFrame& f = read[static_cast<size_t>(i)];
            f.CobId = 0x100U + n % 64;
            f.NByte = static_cast<uint8_t>(n % 9);
            for (int b = 0; b < 8; ++b)
                f.Data[b] = static_cast<uint8_t>(n + static_cast<uint32_t>(b) * 37U);
            f.Time = n * 1U;
        }
        log.appendFrames(read.data(), count);
        logged += count;
    }
}

void measure(const FrameLogModel& log, FrameLogWriter::Format format, const QString& path, const char* name)
{
    FrameLogWriter::Settings settings;
    settings.format = format;
    for (int column = 0; column < log.columnCount(); ++column)
        settings.headers << log.headerData(column, Qt::Horizontal).toString();
    FrameLogWriter writer(settings);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "bench_log_export: cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    std::atomic<bool> cancel{false};
    const FrameLogSnapshot frames = log.snapshot();
    QElapsedTimer timer;
    timer.start();
    if (writer.write(frames, file, cancel) != FrameLogWriter::Result::Written) {
        std::fprintf(stderr, "bench_log_export: %s\n", qPrintable(writer.errorString()));
        std::exit(1);
    }
    file.close();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("%s_frames_per_s: %.0f frames/s\n", name, double(frames.size()) / seconds);
    std::printf("%s_seconds: %.2f s\n", name, seconds);
    std::printf("%s_bytes_per_frame: %.1f B\n", name, double(QFile(path).size()) / double(frames.size()));
    std::fflush(stdout);
    QFile::remove(path);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const qint64 frames = argc > 1 ? std::atoll(argv[1]) : 10'000'000;
    if (frames <= 0) {
        std::fprintf(stderr, "usage: bench_log_export [frames > 0]\n");
        return 2;
    }
    FrameLogModel log;
    fill(log, frames);
    QTemporaryDir folder;
    measure(log, FrameLogWriter::Format::Candump, folder.filePath(QStringLiteral("log.log")), "export_candump");
    measure(log, FrameLogWriter::Format::Csv, folder.filePath(QStringLiteral("log.csv")), "export_csv");
    return 0;
}
