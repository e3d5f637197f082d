// One transmit list row sent by the console's send engine, through its adapter gate, by libtravik on
// Com1, for the virtual machine check that has a peer we did not write measure its timing:
//
//   transmit_row ID#DATA PERIOD_MS SECONDS
//
// Loads the library beside the program (or TRAVIK_LIBRARY), opens Com1 at 500 kbit/s with standard
// identifiers, starts it, prints "ready", sends the frame every PERIOD_MS for SECONDS, stops and
// prints "sent N", "late N", "missed N" and "refused N". Exit status 0 when nothing was refused.
#include "frame_argument.h"
#include "send_engine.h"
#include "started_adapter.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv)
{
    const std::optional<TCanFrame> frame = argc == 4 ? parseFrame(argv[1]) : std::nullopt;
    const long periodMs = argc == 4 ? std::atol(argv[2]) : 0;
    const double seconds = argc == 4 ? std::atof(argv[3]) : 0;
    if (!frame || periodMs <= 0 || periodMs > 60000 || !(seconds > 0)) {
        std::fprintf(stderr, "usage: transmit_row ID#DATA PERIOD_MS SECONDS\n");
        return 2;
    }

    travik::LoadedLibrary* const library = loadAdapterLibrary();
    if (!library)
        return 2;
    travik::AdapterGate gate(*library);
    if (!startAdapter(gate))
        return 1;

    auto counters = std::make_shared<travik::send::SendCounters>();
    {
        travik::send::SendEngine engine(gate);
        travik::send::PeriodicJob job;
        job.frame = *frame;
        job.periodNs = int64_t(periodMs) * 1'000'000;
        const auto start = std::chrono::steady_clock::now();
        engine.start(1, job, counters);
        std::this_thread::sleep_until(start + std::chrono::milliseconds(long(seconds * 1000)));
        engine.stop(1);
    }
    // The last frames leave before the port closes.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    gate.DeInitAnalyzer();
    std::printf("sent %llu\nlate %llu\nmissed %llu\nrefused %llu\n",
                static_cast<unsigned long long>(counters->sent.load()),
                static_cast<unsigned long long>(counters->late.load()),
                static_cast<unsigned long long>(counters->missed.load()),
                static_cast<unsigned long long>(counters->refused.load()));
    return counters->refused.load() == 0 ? 0 : 1;
}
