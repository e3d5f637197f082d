// Logs numbered frames into a recorded frame log until it is killed, the way the console does at a
// busy bus: 200 frames every 5 ms. After each read it prints "<frames logged> <steady clock ms>".
#include "capture_folder.h"
#include "frame_log_model.h"

#include <QCoreApplication>
#include <QDateTime>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 2)
        return 2;
    CaptureFolder folder(QString::fromLocal8Bit(argv[1]));
    FrameLogModel log;
    log.recordTo(folder.newCapture());
    FrameLogSegment segment;
    segment.extended = true;
    segment.startedAtMs = QDateTime::currentMSecsSinceEpoch();
    log.beginSegment(segment);
    std::vector<TCanFrame> frames(200);
    uint32_t next = 0;
    for (;;) {
        for (TCanFrame& frame : frames) {
            frame = TCanFrame{};
            frame.CobId = next % 0x20000000;
            frame.NByte = static_cast<uint8_t>(next % 9);
            for (int b = 0; b < 8; ++b)
                frame.Data[b] = static_cast<uint8_t>(next >> b);
            frame.Time = next;
            ++next;
        }
        log.appendFrames(frames.data(), static_cast<int>(frames.size()));
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
        std::printf("%u %lld\n", next, static_cast<long long>(now));
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
