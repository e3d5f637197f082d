/* What the test Travik.dll records of each call and the answers it is told to give. Shared by the
 * test DLL and the program that drives it; the DLL's 13 adapter functions do not use travik.h, so
 * the binary interface is spelled independently on both sides. */
#ifndef TRAVIK_TEST_DLL_CONTROL_H
#define TRAVIK_TEST_DLL_CONTROL_H

#include <stdint.h>

enum TestDllFunction {
    TD_InitAnalyzer,
    TD_DeInitAnalyzer,
    TD_GetCanFrames,
    TD_SetCanFrame,
    TD_CanStart,
    TD_CanStop,
    TD_Reset,
    TD_SetFilter,
    TD_GetFilter,
    TD_GetStatus,
    TD_SetBaudRate,
    TD_GetBusLoad,
    TD_GetVersion,
    TD_FunctionCount
};

typedef struct TestDllRecord {
    uint32_t calls[TD_FunctionCount];
    /* Each argument slot exactly as it arrived on the stack. */
    uint32_t initSlots[3];
    uint32_t baudSlots[2];
    uint8_t canFrameArea[20];
    const void* setFilterPointer;
    uint8_t setFilterBytes[256];
    const void* getFilterPointer;
    const void* getCanFramesPointer;
} TestDllRecord;

/* Full 32-bit register values, so results with garbage above the low byte can be given. */
typedef struct TestDllScript {
    uint32_t initResult;
    uint32_t deInitResult;
    uint32_t statusResult;
    uint32_t busLoadResult;
    uint32_t versionResult;
    int32_t frameCount;  /* records GetCanFrames writes (see testDllFrameId and its siblings) */
    uint8_t filterFill;  /* GetFilter writes filterFill ^ i into byte i */
} TestDllScript;

#ifdef __cplusplus
extern "C" {
#endif
typedef TestDllRecord* (*TestDllRecordFn)(void);
typedef TestDllScript* (*TestDllScriptFn)(void);
#ifdef __cplusplus
}
#endif

/* Record i that GetCanFrames writes: identifier, byte count cycling through 0-8, data and time
 * derived from i. */
static inline uint32_t testDllFrameId(uint32_t i) { return 0x1FFFFFF0u + i * 0x01010101u; }
static inline uint8_t testDllFrameNByte(uint32_t i) { return i % 9u; }
static inline uint8_t testDllFrameData(uint32_t i, uint32_t k) { return 0xA0u + i * 8u + k; }
static inline uint32_t testDllFrameTime(uint32_t i) { return 0xFEDC0000u + i; }

#endif
