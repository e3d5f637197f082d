// Opens Com1 through libtravik's C functions, then calls DeInitAnalyzer on a thread of its own
// while main returns: the library's exit-time stop of the connection races the DeInit. The program
// must end cleanly, whichever comes first.
//
//   slcan_deinit_at_exit MICROSECONDS   how long main waits after starting the thread
#include "loaded_library.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv)
{
    const long delay = argc > 1 ? std::atol(argv[1]) : 0;
    // Loaded like the console loads it, and never unloaded.
    static travik::LoadedLibrary* const library =
        travik::LoadedLibrary::loadFile(TRAVIK_LIBRARY_FILE).release();
    if (!library->isComplete()) {
        std::printf("%s\n", library->problem().c_str());
        return 2;
    }
    const int init = library->InitAnalyzer(0, 500, true);
    library->CanStart();
    std::printf("init %d\n", init);
    std::fflush(stdout);
    std::thread([] { library->DeInitAnalyzer(); }).detach();
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    return 0;
}
