// Opens Com1 through libtravik's C functions and ends without DeInitAnalyzer, as the console does
// when its window closes: the program must end promptly and cleanly.
#include "loaded_library.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    // Loaded like the console loads it, and never unloaded.
    static travik::LoadedLibrary* const library =
        travik::LoadedLibrary::loadFile(TRAVIK_LIBRARY_FILE).release();
    if (!library->isComplete()) {
        std::printf("%s\n", library->problem().c_str());
        return 2;
    }
    int init = 0;
    int status = 0;
    {
        // The console's application object ends before the library's static objects do.
        QCoreApplication app(argc, argv);
        init = library->InitAnalyzer(0, 500, true);
        library->CanStart();
        TCanFrame frame{};
        frame.CobId = 0x123;
        frame.NByte = 1;
        frame.Data[0] = 0x42;
        library->SetCanFrame(frame);
        status = library->GetStatus();
    }
    std::printf("init %d status %d\n", init, status);
    std::fflush(stdout);
    return 0;
}
