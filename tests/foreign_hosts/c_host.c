/* A plain C program with no toolkit: loads libtravik by path and drives Com1 through the 13
 * functions, as any program that uses the adapter library would. Prints what it sees, one fact a
 * line, for the test that runs it:
 *   init <result> / started / frame <id> <nbyte> <hex data> <time> / status <s> / load <l> /
 *   version <v> / deinit <d> */
#include "travik.h"

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

/* dlsym hands out an object pointer; copying its bytes turns it into the function pointer
 * without a cast ISO C leaves undefined. */
#define RESOLVE(library, pointer, name)                                                              \
    do {                                                                                             \
        void *address = dlsym(library, name);                                                        \
        if (!address) {                                                                              \
            printf("missing %s\n", name);                                                            \
            return 2;                                                                                \
        }                                                                                            \
        memcpy(&(pointer), &address, sizeof(pointer));                                               \
    } while (0)

static void sleepMs(long ms)
{
    struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&pause, NULL);
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s <path of libtravik>\n", argv[0]);
        return 2;
    }
    void *library = dlopen(argv[1], RTLD_NOW);
    if (!library) {
        printf("dlopen failed: %s\n", dlerror());
        return 2;
    }
    TravikInitAnalyzerFn initAnalyzer;
    TravikDeInitAnalyzerFn deInitAnalyzer;
    TravikGetCanFramesFn getCanFrames;
    TravikSetCanFrameFn setCanFrame;
    TravikCommandFn canStart;
    TravikGetStatusFn getStatus;
    TravikQueryFn getBusLoad;
    TravikQueryFn getVersion;
    RESOLVE(library, initAnalyzer, "InitAnalyzer");
    RESOLVE(library, deInitAnalyzer, "DeInitAnalyzer");
    RESOLVE(library, getCanFrames, "GetCanFrames");
    RESOLVE(library, setCanFrame, "SetCanFrame");
    RESOLVE(library, canStart, "CanStart");
    RESOLVE(library, getStatus, "GetStatus");
    RESOLVE(library, getBusLoad, "GetBusLoad");
    RESOLVE(library, getVersion, "GetVersion");

    printf("init %d\n", (int)initAnalyzer(0, 500, 1));
    canStart();
    TCanFrameArg frame;
    memset(&frame, 0, sizeof frame);
    frame.Frame.CobId = 0x123;
    frame.Frame.NByte = 2;
    frame.Frame.Data[0] = 0xAA;
    frame.Frame.Data[1] = 0xBB;
    setCanFrame(frame);
    printf("started\n");
    fflush(stdout);

    static TCanFrame frames[TRAVIK_FRAME_BUF_LEN];
    int received = 0;
    for (int waited = 0; received < 2 && waited < 10000; waited += 10) {
        const int n = getCanFrames(frames);
        for (int i = 0; i < n; ++i, ++received) {
            printf("frame %X %u ", (unsigned)frames[i].CobId, (unsigned)frames[i].NByte);
            for (int b = 0; b < frames[i].NByte && b < 8; ++b)
                printf("%02X", (unsigned)frames[i].Data[b]);
            printf(" %u\n", (unsigned)frames[i].Time);
        }
        if (received < 2)
            sleepMs(10);
    }
    printf("status %u\n", (unsigned)getStatus());
    printf("load %d\n", (int)getBusLoad());
    printf("version %d\n", (int)getVersion());
    printf("deinit %u\n", (unsigned)deInitAnalyzer());
    printf("status %u\n", (unsigned)getStatus());
    fflush(stdout);
    return 0;
}
