/* A stand-in Travik.dll for the 32-bit interface test: the 13 functions with the Windows standard
 * calling convention, each recording its raw argument slots and answering scripted values.
 * Written against the binary interface only (not travik.h): Boolean slots and SetCanFrame's
 * argument area are taken as plain 32-bit words, and the Boolean and byte results are full 32-bit
 * returns so the script can put garbage above the low byte of EAX. */
#include "test_dll_control.h"

#include <string.h>

#ifdef _WIN32
#define CONTROL_EXPORT __declspec(dllexport)
#define ADAPTER_STDCALL __stdcall
#else
/* The 32-bit Linux build of the same stand-in, a shared object with the same convention. */
#define CONTROL_EXPORT __attribute__((visibility("default")))
#define ADAPTER_STDCALL __attribute__((stdcall))
#endif

#ifdef TEST_DLL_EXPORT_DECORATED
/* No .def file: mingw exports the functions under their decorated names (Name@N). */
#define ADAPTER_EXPORT __declspec(dllexport)
#else
#define ADAPTER_EXPORT
#endif
#define ADAPTER_FN(result) ADAPTER_EXPORT result ADAPTER_STDCALL

#ifdef TEST_DLL_NEEDS_HELPER
/* This build cannot load without TravikHelper.dll; GetVersion answers through it. */
__declspec(dllimport) uint32_t TravikHelperVersion(void);
#endif

static TestDllRecord record;
static TestDllScript script;

CONTROL_EXPORT TestDllRecord* TestDll_Record(void) { return &record; }
CONTROL_EXPORT TestDllScript* TestDll_Script(void) { return &script; }

ADAPTER_FN(uint32_t) InitAnalyzer(uint32_t port, uint32_t bitRate, uint32_t standard)
{
    ++record.calls[TD_InitAnalyzer];
    record.initSlots[0] = port;
    record.initSlots[1] = bitRate;
    record.initSlots[2] = standard;
    return script.initResult;
}

ADAPTER_FN(uint32_t) DeInitAnalyzer(void)
{
    ++record.calls[TD_DeInitAnalyzer];
    return script.deInitResult;
}

ADAPTER_FN(uint32_t) GetCanFrames(uint8_t* frames)
{
    ++record.calls[TD_GetCanFrames];
    record.getCanFramesPointer = frames;
    for (int32_t i = 0; i < script.frameCount; ++i) {
        uint8_t* at = frames + 17 * i;
        const uint32_t id = testDllFrameId((uint32_t)i);
        const uint32_t time = testDllFrameTime((uint32_t)i);
        for (int b = 0; b < 4; ++b) {
            at[b] = (uint8_t)(id >> (8 * b));
            at[13 + b] = (uint8_t)(time >> (8 * b));
        }
        at[4] = testDllFrameNByte((uint32_t)i);
        for (uint32_t k = 0; k < 8; ++k)
            at[5 + k] = testDllFrameData((uint32_t)i, k);
    }
    return (uint32_t)script.frameCount;
}

/* The record by value occupies five stack words; each is copied as it lies. */
ADAPTER_FN(uint32_t) SetCanFrame(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4)
{
    ++record.calls[TD_SetCanFrame];
    const uint32_t words[5] = {w0, w1, w2, w3, w4};
    memcpy(record.canFrameArea, words, sizeof record.canFrameArea);
    return 0xDEADBEEFu;
}

ADAPTER_FN(uint32_t) CanStart(void)
{
    ++record.calls[TD_CanStart];
    return 0xDEADBEEFu;
}

ADAPTER_FN(uint32_t) CanStop(void)
{
    ++record.calls[TD_CanStop];
    return 0xDEADBEEFu;
}

ADAPTER_FN(uint32_t) Reset(void)
{
    ++record.calls[TD_Reset];
    return 0xDEADBEEFu;
}

ADAPTER_FN(uint32_t) SetFilter(const uint8_t* block)
{
    ++record.calls[TD_SetFilter];
    record.setFilterPointer = block;
    memcpy(record.setFilterBytes, block, sizeof record.setFilterBytes);
    return 0xDEADBEEFu;
}

ADAPTER_FN(uint32_t) GetFilter(uint8_t* block)
{
    ++record.calls[TD_GetFilter];
    record.getFilterPointer = block;
    for (uint32_t i = 0; i < 256; ++i)
        block[i] = (uint8_t)(script.filterFill ^ i);
    return 0xDEADBEEFu;
}

ADAPTER_FN(uint32_t) GetStatus(void)
{
    ++record.calls[TD_GetStatus];
    return script.statusResult;
}

ADAPTER_FN(uint32_t) SetBaudRate(uint32_t bitRate, uint32_t standard)
{
    ++record.calls[TD_SetBaudRate];
    record.baudSlots[0] = bitRate;
    record.baudSlots[1] = standard;
    return 0xDEADBEEFu;
}

ADAPTER_FN(uint32_t) GetBusLoad(void)
{
    ++record.calls[TD_GetBusLoad];
    return script.busLoadResult;
}

ADAPTER_FN(uint32_t) GetVersion(void)
{
    ++record.calls[TD_GetVersion];
#ifdef TEST_DLL_NEEDS_HELPER
    return TravikHelperVersion();
#else
    return script.versionResult;
#endif
}
