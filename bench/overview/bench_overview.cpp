// The overview's per-frame cost and memory. Prints "name: value unit" lines:
//   overview_ns_per_frame       10 M frames over 2,000 standard and 20,000 extended identifiers in
//                               reads of 2000 frames, identifiers in random order, counted from an
//                               empty table (the best of 3 runs; the thread's CPU time, so other work
//                               on the machine does not count)
//   overview_follow_ns_per_frame 1 M of them logged read by read with the overview's model following
//                               the log, less the same reads with no overview
//   overview_bytes              the statistics' heap bytes for the 22,000 identifiers
//   overview_flood_*            5 M frames of random extended identifiers: the table stops at its cap
//   load_average_1min           the machine's load while measuring

#include "frame_log_model.h"
#include "identifier_stats.h"
#include "overview_model.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

namespace {

constexpr int kStandardIds = 2000;
constexpr int kExtendedIds = 20000;
constexpr int kPassFrames = 1'000'000;
constexpr int kPasses = 10;
constexpr int kRead = TRAVIK_FRAME_BUF_LEN;

void print(const char* name, double value, const char* unit)
{
    std::printf("%s: %.6g %s\n", name, value, unit);
    std::fflush(stdout);
}

// CPU time of this thread in nanoseconds: on a machine others load too, the cost is the time the
// work took on a core, not how long it waited for one.
qint64 threadNanoseconds()
{
#ifdef CLOCK_THREAD_CPUTIME_ID
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
#else
    QElapsedTimer timer;
    timer.start();
    return timer.nsecsElapsed();
#endif
}

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readAll().split(' ').value(0).toDouble();
}

struct Traffic {
    std::vector<TCanFrame> frames;
    // Per read of kRead frames: its identifier type.
    std::vector<bool> extended;
};

// One pass of frames in reads of kRead, each read of one identifier type (a connection has one),
// one read in 11 standard, as many frames per identifier of either type. In a read, identifiers
// drawn at random; 8 data bytes of which the first counts up and the others change now and then;
// one frame per 100 us tick.
Traffic makeTraffic(std::mt19937_64& random)
{
    std::vector<uint32_t> standardIds;
    for (int i = 0; i < kStandardIds; ++i)
        standardIds.push_back(static_cast<uint32_t>(i));
    std::vector<uint32_t> extendedIds;
    std::uniform_int_distribution<uint32_t> extendedId(0, 0x1FFFFFFF);
    for (int i = 0; i < kExtendedIds; ++i)
        extendedIds.push_back(extendedId(random));

    Traffic traffic;
    traffic.frames.resize(kPassFrames);
    for (int read = 0; read < kPassFrames / kRead; ++read) {
        const bool extended = read % 11 != 0;
        traffic.extended.push_back(extended);
        const std::vector<uint32_t>& ids = extended ? extendedIds : standardIds;
        std::uniform_int_distribution<size_t> pick(0, ids.size() - 1);
        for (int i = read * kRead; i < (read + 1) * kRead; ++i) {
            TCanFrame& frame = traffic.frames[static_cast<size_t>(i)];
            frame.CobId = ids[pick(random)];
            frame.NByte = 8;
            const uint64_t bits = random();
            frame.Data[0] = static_cast<uint8_t>(i);
            for (int byte = 1; byte < 8; ++byte)
                frame.Data[byte] = (bits >> (8 * byte)) % 8 == 0 ? static_cast<uint8_t>(bits >> byte) : 0x55;
            frame.Time = static_cast<uint32_t>(i);
        }
    }
    return traffic;
}

// Each pass's time stamps go on from the last one's.
void nextPass(Traffic& traffic)
{
    for (TCanFrame& frame : traffic.frames)
        frame.Time += kPassFrames;
}

double statsNanosecondsPerFrame(Traffic traffic, size_t* bytes)
{
    IdentifierStats stats;
    qint64 nanoseconds = 0;
    for (int pass = 0; pass < kPasses; ++pass) {
        const qint64 start = threadNanoseconds();
        for (size_t read = 0; read < traffic.extended.size(); ++read)
            stats.add(traffic.frames.data() + read * kRead, kRead, traffic.extended[read]);
        nanoseconds += threadNanoseconds() - start;
        nextPass(traffic);
    }
    if (stats.size() != kStandardIds + kExtendedIds || stats.entry(0).count == 0) {
        std::fprintf(stderr, "bench_overview: the table holds %d identifiers\n", stats.size());
        std::exit(1);
    }
    *bytes = stats.bytesAllocated();
    return double(nanoseconds) / (double(kPassFrames) * kPasses);
}

// Frames logged in reads, as the console logs them, with an overview following the log or not. A
// segment begins where the identifier type changes, as at a Set Boudrate to the other type.
double followNanosecondsPerFrame(const Traffic& traffic, bool withOverview)
{
    FrameLogModel log;
    OverviewModel* overview = nullptr;
    if (withOverview)
        overview = new OverviewModel(log, &log);
    qint64 nanoseconds = 0;
    for (size_t read = 0; read < traffic.extended.size(); ++read) {
        if (read == 0 || traffic.extended[read] != traffic.extended[read - 1]) {
            FrameLogSegment segment;
            segment.extended = traffic.extended[read];
            segment.timeRestarted = read == 0;
            log.beginSegment(segment);
        }
        const qint64 start = threadNanoseconds();
        log.appendFrames(traffic.frames.data() + read * kRead, kRead);
        nanoseconds += threadNanoseconds() - start;
    }
    if (overview && !overview->caughtUp()) {
        std::fprintf(stderr, "bench_overview: the overview did not follow the reads\n");
        std::exit(1);
    }
    return double(nanoseconds) / double(kPassFrames);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    std::mt19937_64 random(19);
    Traffic traffic = makeTraffic(random);
    print("load_average_1min", loadAverage(), "");

    double best = 1e9;
    size_t bytes = 0;
    for (int run = 0; run < 3; ++run)
        best = std::min(best, statsNanosecondsPerFrame(traffic, &bytes));
    print("overview_ns_per_frame", best, "ns");
    print("overview_identifiers", kStandardIds + kExtendedIds, "identifiers");
    print("overview_bytes", double(bytes), "bytes");

    double logged = 1e9;
    double followed = 1e9;
    for (int run = 0; run < 3; ++run) {
        logged = std::min(logged, followNanosecondsPerFrame(traffic, false));
        followed = std::min(followed, followNanosecondsPerFrame(traffic, true));
    }
    print("log_append_ns_per_frame", logged, "ns");
    print("overview_follow_ns_per_frame", followed - logged, "ns");

    // A flood of random extended identifiers: memory stops at the cap, the rest is counted.
    IdentifierStats flood;
    std::uniform_int_distribution<uint32_t> anyId(0, 0x1FFFFFFF);
    TCanFrame frame{};
    for (uint32_t i = 0; i < 5'000'000; ++i) {
        frame.CobId = anyId(random);
        frame.Time = i;
        flood.add(frame, true);
    }
    print("overview_flood_identifiers", flood.size(), "identifiers");
    print("overview_flood_others", double(flood.other().count), "frames");
    print("overview_flood_bytes", double(flood.bytesAllocated()), "bytes");
    print("load_average_1min", loadAverage(), "");
    return 0;
}
