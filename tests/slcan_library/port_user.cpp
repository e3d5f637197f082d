// A second program using libtravik on Com1, for the tests about who may use a serial port:
//
//   slcan_port_user                 InitAnalyzer on Com1, prints "init <result>", ends
//   slcan_port_user --hold COUNT    the same; after a successful Init it starts the channel, prints
//                                   "holding", receives until COUNT frames came (20 s at most),
//                                   prints "received <n> status <s>", then holds the port until
//                                   its standard input ends.
#include "loaded_library.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

int main(int argc, char** argv)
{
    const bool hold = argc == 3 && std::strcmp(argv[1], "--hold") == 0;
    if (argc != 1 && !hold) {
        std::fprintf(stderr, "usage: slcan_port_user [--hold COUNT]\n");
        return 2;
    }
    // Never unloaded: the library's own threads may outlive main's locals.
    static travik::LoadedLibrary* const library =
        travik::LoadedLibrary::loadFile(TRAVIK_LIBRARY_FILE).release();
    if (!library->isComplete()) {
        std::fprintf(stderr, "%s\n", library->problem().c_str());
        return 2;
    }
    const int32_t init = library->InitAnalyzer(0, 500, true);
    std::printf("init %d\n", int(init));
    std::fflush(stdout);
    if (!hold || init != 1)
        return 0;

    library->CanStart();
    std::printf("holding\n");
    std::fflush(stdout);
    const long wanted = std::atol(argv[2]);
    long received = 0;
    auto frames = std::make_unique<TCanFrame[]>(TRAVIK_FRAME_BUF_LEN);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (received < wanted && std::chrono::steady_clock::now() < deadline) {
        const int32_t count = library->GetCanFrames(frames.get());
        received += count;
        if (count == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::printf("received %ld status %d\n", received, int(library->GetStatus()));
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    library->DeInitAnalyzer();
    return 0;
}
