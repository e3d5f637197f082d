/* A stand-in adapter library for the loader test. It declares the 13 functions itself, as another
 * toolchain would, records what arrives, and answers with values whose upper bytes are garbage
 * where the caller must read only the low byte. Build with -DOMIT_GET_VERSION to leave one out. */
#include <stdint.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

typedef struct RecordingState {
    int32_t initPort, initRate, initStandard;
    int32_t baudRate, baudStandard;
    uint8_t sentArea[20];
    int32_t calls;
    uint8_t filterSet[256];
    uint32_t deInitResult;
    uint32_t statusResult;
} RecordingState;

static RecordingState state = {.deInitResult = 0xABCDEF01u, .statusResult = 0xABCDEF05u};

EXPORT RecordingState* RecordingLibraryState(void) { return &state; }

EXPORT int32_t InitAnalyzer(int32_t port, int32_t rate, int32_t standard)
{
    state.calls++;
    state.initPort = port;
    state.initRate = rate;
    state.initStandard = standard;
    return 1;
}

EXPORT uint32_t DeInitAnalyzer(void) { state.calls++; return state.deInitResult; }

EXPORT int32_t GetCanFrames(uint8_t* buffer)
{
    /* Two records written byte by byte at their packed offsets. */
    static const uint8_t records[34] = {
        0x23, 0x01, 0x00, 0x00, 2, 0xAA, 0xBB, 0, 0, 0, 0, 0, 0, 0x40, 0xE2, 0x01, 0x00,
        0xA5, 0x00, 0xFF, 0x18, 8, 1, 2, 3, 4, 5, 6, 7, 8, 0xFF, 0xFF, 0xFF, 0xFF};
    state.calls++;
    memcpy(buffer, records, sizeof records);
    return 2;
}

/* The record by value: 17 bytes and 3 bytes of padding, 20 in all. */
typedef struct { uint8_t bytes[20]; } ArgumentArea;
EXPORT int32_t SetCanFrame(ArgumentArea area) { state.calls++; memcpy(state.sentArea, area.bytes, 20); return 0x55; }

EXPORT int32_t CanStart(void) { state.calls++; return 0; }
EXPORT int32_t CanStop(void) { state.calls++; return 0; }
EXPORT int32_t Reset(void) { state.calls++; return 0; }
EXPORT int32_t SetFilter(const uint8_t* block) { state.calls++; memcpy(state.filterSet, block, 256); return 0; }
EXPORT int32_t GetFilter(uint8_t* block)
{
    state.calls++;
    for (int i = 0; i < 256; ++i)
        block[i] = (uint8_t)i;
    return 0;
}
EXPORT uint32_t GetStatus(void) { state.calls++; return state.statusResult; }
EXPORT int32_t SetBaudRate(int32_t rate, int32_t standard)
{
    state.calls++;
    state.baudRate = rate;
    state.baudStandard = standard;
    return 0;
}
EXPORT int32_t GetBusLoad(void) { state.calls++; return -7; }
#ifndef OMIT_GET_VERSION
EXPORT int32_t GetVersion(void) { state.calls++; return 123; }
#endif
