// The adapter as the send engine's programs of the virtual machine checks drive it: the library
// beside the program (or TRAVIK_LIBRARY), Com1 opened at 500 kbit/s with standard identifiers and
// started, "ready" printed for the check that waits for it.
#pragma once

#include "adapter_gate.h"
#include "loaded_library.h"

#include <cstdio>
#include <memory>

// The library, kept until the program ends; null after saying why it cannot be used.
inline travik::LoadedLibrary* loadAdapterLibrary()
{
    static travik::LoadedLibrary* const library = travik::LoadedLibrary::loadDefault().release();
    if (!library->isComplete()) {
        std::fprintf(stderr, "%s\n", library->problem().c_str());
        return nullptr;
    }
    return library;
}

// Init on Com1, tried a few times while the interface comes up, then Can Start; false after saying
// what Init answered.
inline bool startAdapter(travik::AdapterGate& gate)
{
    int32_t init = 0;
    for (int attempt = 0; attempt < 10 && init != 1; ++attempt)
        init = gate.InitAnalyzer(0, 500, true);
    if (init != 1) {
        std::fprintf(stderr, "InitAnalyzer on Com1 answered %d\n", int(init));
        return false;
    }
    gate.CanStart();
    std::printf("ready\n");
    std::fflush(stdout);
    return true;
}
