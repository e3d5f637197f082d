// The adapter binding's calls on 32-bit x86 Linux, through the loader as the console builds it,
// into the stand-in library built as a shared object with the same stdcall convention. Where no
// wine can run, this still drives real 32-bit code (natively, or under qemu-i386): every argument
// slot, every low-byte result, the stack and the callee-saved registers across each of the 13 calls.
#include "adapter_call_checks.h"
#include "check_report.h"
#include "dynamic_library.h"
#include "loaded_library.h"
#include "test_dll_control.h"

#include <cstring>
#include <string>

using travik::DynamicLibrary;
using travik::LoadedLibrary;

namespace {

template <typename Fn>
Fn procedure(const DynamicLibrary& library, const char* name)
{
    Fn function = nullptr;
    if (void* address = library.symbol(name))
        std::memcpy(&function, &address, sizeof function);
    return function;
}

} // namespace

int main(int argc, char** argv)
{
    CheckReport::reportCrashes();
    const std::string path = argc > 1 ? argv[1] : TEST_LIBRARY_PATH;
    auto library = LoadedLibrary::loadFile(path);
    CheckReport::check(library->isComplete() && library->problem().empty(), "all 13 functions found (" + path + ")",
                       library->problem());
    // A second reference to the same loaded object, for the stand-in's control functions.
    DynamicLibrary control;
    control.open(path);
    auto record = procedure<TestDllRecordFn>(control, "TestDll_Record");
    auto script = procedure<TestDllScriptFn>(control, "TestDll_Script");
    if (!library->isComplete() || !record || !script) {
        CheckReport::check(false, "test library control functions", "not reachable in " + path);
        return CheckReport::finish();
    }
    AdapterCallChecks(*library, record(), script()).runAll();
    return CheckReport::finish();
}
