// Opening another tool's capture as a capture window does: a candump log and an ASC file of 10
// million frames each (or as many as given), generated in a temporary folder, read by CaptureLoad on
// its thread into the window's store while the starting thread runs its event loop. Prints the time
// to read, the memory the frames take, and the longest the event loop waited for its 10 ms timer
// (the window's responsiveness while reading). The machine's load average is printed alongside.
// Prints "name: value unit" lines.
//   bench_capture_load [frames]

#include "capture_load.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

void printLoad(const char* when)
{
    double load[3] = {};
    if (getloadavg(load, 3) == 3)
        std::printf("load_average_1min_%s: %.2f\n", when, load[0]);
}

template <typename Line>
void writeFile(const std::string& path, const std::string& header, long frames, Line line)
{
    std::ofstream out(path, std::ios::binary);
    std::string block = header;
    char text[128];
    for (long n = 0; n < frames; ++n) {
        block.append(text, static_cast<size_t>(line(text, n)));
        if (block.size() > (4 << 20)) {
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
            block.clear();
        }
    }
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

void measure(const char* name, const QString& path, long frames)
{
    CaptureLoad load;
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.restart());
    });
    CaptureLoad::Outcome outcome;
    QObject::connect(&load, &CaptureLoad::finished, [&](const CaptureLoad::Outcome& o) {
        outcome = o;
        QCoreApplication::quit();
    });
    clock.start();
    sinceTick.start();
    tick.start(10);
    load.start(path, INT32_MAX);
    QCoreApplication::exec();
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    const CaptureFrameStore store = load.takeFrames();
    if (outcome.result != CaptureLoad::Result::Read || static_cast<long>(store.size()) != frames) {
        std::fprintf(stderr, "%s: read %zu of %ld frames\n", name, store.size(), frames);
        std::exit(1);
    }
    std::printf("capture_load_%s_seconds: %.2f s\n", name, seconds);
    std::printf("capture_load_%s_frames_per_second: %.0f frames/s\n", name, static_cast<double>(frames) / seconds);
    std::printf("capture_load_%s_bytes_per_frame: %.1f B\n", name,
                static_cast<double>(store.bytesAllocated()) / static_cast<double>(frames));
    std::printf("capture_load_%s_longest_event_loop_wait: %lld ms\n", name, static_cast<long long>(longestGap));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const long frames = argc > 1 ? std::atol(argv[1]) : 10000000;
    QTemporaryDir folder;
    printLoad("before");
    const QString candump = folder.filePath(QStringLiteral("frames.log"));
    writeFile(candump.toStdString(), "", frames, [](char* out, long n) {
        return std::snprintf(out, 128, "(%ld.%06ld) can0 %03lX#%016lX\n", 1700000000 + n / 8000, n % 8000 * 125,
                             0x100 + n % 97, n * 2654435761L);
    });
    measure("candump", candump, frames);
    const QString asc = folder.filePath(QStringLiteral("frames.asc"));
    writeFile(asc.toStdString(), "date Tue Nov 14 10:13:20.000 pm 2023\nbase hex  timestamps absolute\n", frames,
              [](char* out, long n) {
                  return std::snprintf(out, 128, "%4ld.%06ld 1  %-15lX Rx   d 8 %02lX %02lX 00 00 00 00 00 00\n",
                                       n / 8000, n % 8000 * 125, 0x100 + n % 97, n & 0xFF, (n >> 8) & 0xFF);
              });
    measure("asc", asc, frames);
    printLoad("after");
    return 0;
}
