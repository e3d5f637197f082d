// libtravik on Com1 as one node of a CAN bus, driven from the command line for the checks that pair
// it with tools we did not write (can-utils, python-can, wine):
//
//   travik_can_peer std|ext [--send ID#DATA]... [--receive COUNT SECONDS]
//
// A plain C++ program with no toolkit, as any program that loads the library may be; on Windows it
// loads Travik.dll. Loads the library beside the program (or TRAVIK_LIBRARY), opens Com1 at
// 500 kbit/s with standard or extended identifiers, starts the channel and prints "ready". Then
// sends each frame in order, receives until COUNT frames have arrived or SECONDS have passed,
// printing "rx ID#DATA" per frame (identifiers as 3 or 8 hex digits, as can-utils writes them), and
// ends with "status 0xNN" (the status byte after the run). Exit status 0 when COUNT frames came in.
#include "frame_argument.h"
#include "loaded_library.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: travik_can_peer std|ext [--send ID#DATA]... [--receive COUNT SECONDS]\n");
    return 2;
}

std::string formatFrame(const TCanFrame& frame, bool standard)
{
    char text[40];
    int at = std::snprintf(text, sizeof text, standard ? "%03X#" : "%08X#", unsigned(frame.CobId));
    for (int i = 0; i < frame.NByte && i < 8; ++i)
        at += std::snprintf(text + at, sizeof text - std::size_t(at), "%02X", frame.Data[i]);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || (std::strcmp(argv[1], "std") != 0 && std::strcmp(argv[1], "ext") != 0))
        return usage();
    const bool standard = std::strcmp(argv[1], "std") == 0;
    std::vector<TCanFrame> toSend;
    long receiveCount = 0;
    double receiveSeconds = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--send" && i + 1 < argc) {
            const auto frame = parseFrame(argv[++i]);
            if (!frame) {
                std::fprintf(stderr, "not a frame: %s (ID#DATA in hex, at most 8 data bytes)\n", argv[i]);
                return 2;
            }
            toSend.push_back(*frame);
        } else if (option == "--receive" && i + 2 < argc) {
            receiveCount = std::atol(argv[i + 1]);
            receiveSeconds = std::atof(argv[i + 2]);
            i += 2;
        } else {
            return usage();
        }
    }

    // Never unloaded: the library's receive thread may outlive main's locals.
    static travik::LoadedLibrary* const library = travik::LoadedLibrary::loadDefault().release();
    if (!library->isComplete()) {
        std::fprintf(stderr, "%s\n", library->problem().c_str());
        return 2;
    }
    // Init has a quarter second to hear the adapter, which a machine under emulation can miss.
    int32_t init = 0;
    for (int attempt = 0; attempt < 10 && init != 1; ++attempt)
        init = library->InitAnalyzer(0, 500, standard);
    if (init != 1) {
        std::fprintf(stderr, "InitAnalyzer on Com1 answered %d\n", int(init));
        return 1;
    }
    library->CanStart();
    std::printf("ready\n");
    std::fflush(stdout);

    for (const TCanFrame& frame : toSend)
        library->SetCanFrame(frame);

    long received = 0;
    const auto deadline = std::chrono::steady_clock::now()
        + std::chrono::milliseconds(long(receiveSeconds * 1000));
    auto frames = std::make_unique<TCanFrame[]>(TRAVIK_FRAME_BUF_LEN);
    while (received < receiveCount && std::chrono::steady_clock::now() < deadline) {
        const int32_t count = library->GetCanFrames(frames.get());
        for (int32_t i = 0; i < count; ++i)
            std::printf("rx %s\n", formatFrame(frames[std::size_t(i)], standard).c_str());
        received += count;
        if (count == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The frames sent last must have left before the port closes.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::printf("status 0x%02X\n", unsigned(library->GetStatus()));
    library->DeInitAnalyzer();
    std::fflush(stdout);
    return received >= receiveCount ? 0 : 1;
}
