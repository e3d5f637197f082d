// The 13 C functions of libtravik. Nothing else leaves the shared library.
#if defined(_WIN32)
#define TRAVIK_API __declspec(dllexport)
#else
#define TRAVIK_API __attribute__((visibility("default")))
#endif

#include "travik.h"
#include "travik_library.h"

namespace {

// Created on first use and never destroyed: the console does not close the library at exit,
// and a connection must not be torn down while the process is already ending.
travik::TravikLibrary& library()
{
    static travik::TravikLibrary* const instance = travik::TravikLibrary::createForProcess().release();
    return *instance;
}

// No exception may cross the C boundary; a failing call answers "nothing happened".
template <typename Result, typename Call>
Result guarded(Result onFailure, Call call) noexcept
{
    try {
        return call();
    } catch (...) {
        return onFailure;
    }
}

} // namespace

extern "C" {

int32_t TRAVIK_CALL InitAnalyzer(int32_t port, int32_t bitRate, TravikBool32 standard)
{
    return guarded<int32_t>(0, [&] { return library().InitAnalyzer(port, bitRate, (standard & 0xFF) != 0); });
}

TravikByte TRAVIK_CALL DeInitAnalyzer(void)
{
    return guarded<TravikByte>(0, [] { return TravikByte(library().DeInitAnalyzer() ? 1 : 0); });
}

int32_t TRAVIK_CALL GetCanFrames(TCanFrame* frames)
{
    return guarded<int32_t>(0, [&] { return library().GetCanFrames(frames); });
}

int32_t TRAVIK_CALL SetCanFrame(TCanFrameArg frame)
{
    return guarded<int32_t>(0, [&] {
        library().SetCanFrame(frame.Frame);
        return 0;
    });
}

int32_t TRAVIK_CALL CanStart(void)
{
    return guarded<int32_t>(0, [] {
        library().CanStart();
        return 0;
    });
}

int32_t TRAVIK_CALL CanStop(void)
{
    return guarded<int32_t>(0, [] {
        library().CanStop();
        return 0;
    });
}

int32_t TRAVIK_CALL Reset(void)
{
    return guarded<int32_t>(0, [] {
        library().Reset();
        return 0;
    });
}

int32_t TRAVIK_CALL SetFilter(const uint8_t* block)
{
    return guarded<int32_t>(0, [&] {
        library().SetFilter(block);
        return 0;
    });
}

int32_t TRAVIK_CALL GetFilter(uint8_t* block)
{
    return guarded<int32_t>(0, [&] {
        library().GetFilter(block);
        return 0;
    });
}

TravikByte TRAVIK_CALL GetStatus(void)
{
    return guarded<TravikByte>(travik::Channel::kNoStatus, [] { return library().GetStatus(); });
}

int32_t TRAVIK_CALL SetBaudRate(int32_t bitRate, TravikBool32 standard)
{
    return guarded<int32_t>(0, [&] {
        library().SetBaudRate(bitRate, (standard & 0xFF) != 0);
        return 0;
    });
}

int32_t TRAVIK_CALL GetBusLoad(void)
{
    return guarded<int32_t>(travik::Channel::kNoBusLoad, [] { return library().GetBusLoad(); });
}

int32_t TRAVIK_CALL GetVersion(void)
{
    return guarded<int32_t>(0, [] { return library().GetVersion(); });
}

} // extern "C"
