// The adapter binding's calls on 32-bit x86 Linux, through the loader as the console builds it,
// into the stand-in library built as a shared object with the same stdcall convention. Where no
// wine can run, this still drives real 32-bit code (natively, or under qemu-i386): every argument
// slot, every low-byte result, the stack and the callee-saved registers across each of the 13 calls.
#include "adapter_call_checks.h"
#include "check_report.h"
#include "loaded_library.h"
#include "test_dll_control.h"

#include <dlfcn.h>

#include <cstring>
#include <string>

using travik::LoadedLibrary;

namespace {

template <typename Fn>
Fn procedure(void* handle, const char* name)
{
    Fn function = nullptr;
    if (void* address = dlsym(handle, name))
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
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    auto record = handle ? procedure<TestDllRecordFn>(handle, "TestDll_Record") : nullptr;
    auto script = handle ? procedure<TestDllScriptFn>(handle, "TestDll_Script") : nullptr;
    if (!library->isComplete() || !record || !script) {
        CheckReport::check(false, "test library control functions", "not reachable in " + path);
        return CheckReport::finish();
    }
    AdapterCallChecks(*library, record(), script()).runAll();
    dlclose(handle);
    return CheckReport::finish();
}
