#include "check_report.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <unistd.h>
#endif

#include <cstdio>

namespace {

int passed = 0;
int failed = 0;
std::string currentStep = "start-up";

void printCrash(unsigned long code, const char* kind)
{
    std::printf("FAIL %s: crashed with %s 0x%08lX\n", currentStep.c_str(), kind, code);
    std::printf("checks: %d %d\n", passed, failed + 1);
    std::fflush(stdout);
}

#ifdef _WIN32
LONG WINAPI reportCrash(EXCEPTION_POINTERS* info)
{
    printCrash(info->ExceptionRecord->ExceptionCode, "exception");
    ExitProcess(3);
}
#else
// A wrecked stack after a mismatched call ends here; the report is all this process can still do.
void reportCrash(int signal)
{
    printCrash(static_cast<unsigned long>(signal), "signal");
    _exit(3);
}
#endif

} // namespace

void CheckReport::reportCrashes()
{
#ifdef _WIN32
    SetUnhandledExceptionFilter(reportCrash);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
#else
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE})
        std::signal(signal, reportCrash);
#endif
}

void CheckReport::step(const std::string& name)
{
    currentStep = name;
}

void CheckReport::check(bool ok, const std::string& name, const std::string& detail)
{
    if (ok) {
        ++passed;
        std::printf("PASS %s\n", name.c_str());
    } else {
        ++failed;
        std::printf("FAIL %s: %s\n", name.c_str(), detail.c_str());
    }
    std::fflush(stdout);
}

int CheckReport::finish()
{
    std::printf("checks: %d %d\n", passed, failed);
    std::fflush(stdout);
    return failed == 0 && passed > 0 ? 0 : 1;
}
