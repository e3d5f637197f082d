#include "check_report.h"

#include <windows.h>

#include <cstdio>

namespace {

int passed = 0;
int failed = 0;
std::string currentStep = "start-up";

LONG WINAPI reportCrash(EXCEPTION_POINTERS* info)
{
    std::printf("FAIL %s: crashed with exception 0x%08lX\n", currentStep.c_str(),
                info->ExceptionRecord->ExceptionCode);
    std::printf("checks: %d %d\n", passed, failed + 1);
    std::fflush(stdout);
    ExitProcess(3);
}

} // namespace

void CheckReport::reportCrashes()
{
    SetUnhandledExceptionFilter(reportCrash);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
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
