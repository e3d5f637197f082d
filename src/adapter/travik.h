/* The adapter library's C interface: the frame record, the filter block size and the 13 functions.
 * Shared by the console (which loads a library exporting them) and libtravik (which exports them).
 * No Qt here: this header and the loader also build for 32-bit Windows with any toolchain. */
#ifndef TRAVIK_H
#define TRAVIK_H

#include <stddef.h>
#include <stdint.h>

/* Windows' standard calling convention on 32-bit x86: arguments pushed right to left, removed by
 * the callee. 32-bit x86 Linux builds keep it too, so one binary interface is exercised on both;
 * everywhere else the platform's only C convention. */
#if defined(_WIN32) && !defined(_WIN64)
#define TRAVIK_CALL __stdcall
#elif defined(__i386__)
#define TRAVIK_CALL __attribute__((stdcall))
#else
#define TRAVIK_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)
/* One CAN frame, 17 bytes, packed, little-endian. */
typedef struct TCanFrame {
    uint32_t CobId;  /* 11-bit or 29-bit identifier; the connection's type tells which */
    uint8_t NByte;   /* valid data bytes, 0-8 */
    uint8_t Data[8];
    uint32_t Time;   /* time stamp in 100 us units */
} TCanFrame;

/* SetCanFrame's argument area: the record by value rounds up to 20 bytes on the stack, and the
 * three bytes after the record must be zero, so the padding is spelled out. */
typedef struct TCanFrameArg {
    TCanFrame Frame;
    uint8_t Padding[3];
} TCanFrameArg;
#pragma pack(pop)

enum {
    TRAVIK_FRAME_BUF_LEN = 2000,    /* records GetCanFrames may write at most */
    TRAVIK_FILTER_BLOCK_SIZE = 256  /* bytes of the filter block */
};

/* A Boolean argument fills a 32-bit slot whose low byte counts (1 true, 0 false). */
typedef int32_t TravikBool32;
/* A Boolean or byte result is read from the low byte of the result register only. */
typedef uint8_t TravikByte;

#if defined(__cplusplus)
static_assert(sizeof(TCanFrame) == 17, "TCanFrame is 17 packed bytes");
static_assert(offsetof(TCanFrame, CobId) == 0, "CobId at 0");
static_assert(offsetof(TCanFrame, NByte) == 4, "NByte at 4");
static_assert(offsetof(TCanFrame, Data) == 5, "Data at 5");
static_assert(offsetof(TCanFrame, Time) == 13, "Time at 13");
static_assert(sizeof(TCanFrameArg) == 20, "SetCanFrame takes a 20-byte argument area");
#else
_Static_assert(sizeof(TCanFrame) == 17, "TCanFrame is 17 packed bytes");
_Static_assert(offsetof(TCanFrame, Time) == 13, "Time at 13");
_Static_assert(sizeof(TCanFrameArg) == 20, "SetCanFrame takes a 20-byte argument area");
#endif

/* Results of SetCanFrame, CanStart, CanStop, Reset, SetFilter, GetFilter and SetBaudRate are
 * never read by the console; they are declared int32_t so any register value is harmless.
 * The functions are declared only for the library that exports them, which defines TRAVIK_API
 * before including this header. A program reaches them through the pointer types below; a global
 * GetVersion would also clash with the Windows function of that name in windows.h. */
#ifdef TRAVIK_API
TRAVIK_API int32_t TRAVIK_CALL InitAnalyzer(int32_t port, int32_t bitRate, TravikBool32 standard);
TRAVIK_API TravikByte TRAVIK_CALL DeInitAnalyzer(void);
TRAVIK_API int32_t TRAVIK_CALL GetCanFrames(TCanFrame* frames);
TRAVIK_API int32_t TRAVIK_CALL SetCanFrame(TCanFrameArg frame);
TRAVIK_API int32_t TRAVIK_CALL CanStart(void);
TRAVIK_API int32_t TRAVIK_CALL CanStop(void);
TRAVIK_API int32_t TRAVIK_CALL Reset(void);
TRAVIK_API int32_t TRAVIK_CALL SetFilter(const uint8_t* block);
TRAVIK_API int32_t TRAVIK_CALL GetFilter(uint8_t* block);
TRAVIK_API TravikByte TRAVIK_CALL GetStatus(void);
TRAVIK_API int32_t TRAVIK_CALL SetBaudRate(int32_t bitRate, TravikBool32 standard);
TRAVIK_API int32_t TRAVIK_CALL GetBusLoad(void);
TRAVIK_API int32_t TRAVIK_CALL GetVersion(void);
#endif

typedef int32_t(TRAVIK_CALL* TravikInitAnalyzerFn)(int32_t, int32_t, TravikBool32);
typedef TravikByte(TRAVIK_CALL* TravikDeInitAnalyzerFn)(void);
typedef int32_t(TRAVIK_CALL* TravikGetCanFramesFn)(TCanFrame*);
typedef int32_t(TRAVIK_CALL* TravikSetCanFrameFn)(TCanFrameArg);
typedef int32_t(TRAVIK_CALL* TravikCommandFn)(void); /* CanStart, CanStop, Reset */
typedef int32_t(TRAVIK_CALL* TravikSetFilterFn)(const uint8_t*);
typedef int32_t(TRAVIK_CALL* TravikGetFilterFn)(uint8_t*);
typedef TravikByte(TRAVIK_CALL* TravikGetStatusFn)(void);
typedef int32_t(TRAVIK_CALL* TravikSetBaudRateFn)(int32_t, TravikBool32);
typedef int32_t(TRAVIK_CALL* TravikQueryFn)(void); /* GetBusLoad, GetVersion */

#ifdef __cplusplus
}
#endif

#endif
