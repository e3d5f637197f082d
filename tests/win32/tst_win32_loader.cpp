// The adapter library binding on 32-bit Windows, run against the test DLL in each of its export
// forms. Every scenario runs in this one process (starting a wine process is slow); each loads and
// frees its library before the next. Laid out under the build folder:
//   bin\tst_win32_loader.exe   this program; a Travik.dll beside it only during "program folder"
//   dll\<form>\Travik.dll      the test DLL per export form
//   dll\helper\TravikHelper.dll a library the "needs" build imports
//   run\cwd\                   the current directory while the scenarios run, with a Travik.dll
//                               and a TravikHelper.dll
#include "adapter_call_checks.h"
#include "check_report.h"
#include "loaded_library.h"
#include "test_dll_control.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

using travik::DynamicLibrary;
using travik::LoadedLibrary;

namespace {

// One function of the adapter library: its undecorated name and the bytes of stack arguments it
// takes. In 32-bit stdcall decoration that byte count becomes the "@" suffix, so both fields are
// needed to spell all three export forms.
struct Export {
    const char* name;
    int argumentBytes;
};

// Each argument fills whole 4-byte stack slots, even a bool: InitAnalyzer takes three, giving 12,
// and SetBaudRate two, giving 8. A wrong count here makes checkExportForm look up a decorated name
// that does not exist.
const Export kExports[] = {{"InitAnalyzer", 12}, {"DeInitAnalyzer", 0}, {"GetCanFrames", 4}, {"SetCanFrame", 20},
                           {"CanStart", 0},      {"CanStop", 0},        {"Reset", 0},        {"SetFilter", 4},
                           {"GetFilter", 4},     {"GetStatus", 0},      {"SetBaudRate", 8},  {"GetBusLoad", 0},
                           {"GetVersion", 0}};

// Returns null when the module has no export of exactly this name, so callers test the result
// before calling through it. Fn must match the exported function's real signature and calling
// convention; nothing here can check that.
template <typename Fn>
Fn procedure(HMODULE module, const char* name)
{
    Fn function = nullptr;
    // The address is copied bit for bit, which avoids a cast between unrelated function pointer
    // types.
    if (FARPROC address = GetProcAddress(module, name))
        std::memcpy(&function, &address, sizeof function);
    return function;
}

// The test DLL really exports the form under test and no other, so a pass means that form was found.
void checkExportForm(HMODULE module, const std::string& form)
{
    std::string wrong;
    for (const Export& e : kExports) {
        // GetProcAddress matches names exactly, so the three lookups are independent. SetFilter
        // with 4 bytes is looked up as "SetFilter", "SetFilter@4" and "_SetFilter@4", and just one
        // of them may be found.
        const std::string suffix = "@" + std::to_string(e.argumentBytes);
        const bool plain = GetProcAddress(module, e.name) != nullptr;
        const bool decorated = GetProcAddress(module, (e.name + suffix).c_str()) != nullptr;
        const bool underscore = GetProcAddress(module, ("_" + std::string(e.name) + suffix).c_str()) != nullptr;
        // Any form other than "plain" or "decorated" is judged as "underscore".
        const bool expected = form == "plain" ? plain && !decorated && !underscore
                              : form == "decorated" ? !plain && decorated && !underscore
                                                    : !plain && !decorated && underscore;
        // Collects every offending name instead of stopping at the first, so one failed check
        // lists them all.
        if (!expected)
            wrong += std::string(wrong.empty() ? "" : ", ") + e.name;
    }
    CheckReport::check(wrong.empty(), "the test DLL exports only " + form + " names", "other forms for " + wrong);
}

// Looks for the module by base name, so a Travik.dll loaded from any folder counts, even if the
// loader reported failure. It takes no reference. The answer is only useful while no earlier
// scenario still holds its library.
bool travikModuleLoaded()
{
    return GetModuleHandleA("Travik.dll") != nullptr;
}

// With no library every call goes to a stand-in: nothing is called through a null pointer.
void checkStandIns(LoadedLibrary& library)
{
    CheckReport::step("stand-ins");
    static TCanFrame frames[TRAVIK_FRAME_BUF_LEN];
    uint8_t block[TRAVIK_FILTER_BLOCK_SIZE] = {};
    // These calls have no result to compare; returning from them is the whole test.
    library.SetCanFrame(TCanFrame{});
    library.CanStart();
    library.CanStop();
    library.Reset();
    library.SetFilter(block);
    library.GetFilter(block);
    library.SetBaudRate(125, true);
    // The expected answers cannot pass for a working adapter's: no frames, a failed
    // DeInitAnalyzer, and a bus load above 100, which is no percentage.
    const bool ok = library.InitAnalyzer(0, 125, true) == LoadedLibrary::kMissingInitResult &&
                    !library.DeInitAnalyzer() && library.GetCanFrames(frames) == 0 && library.GetStatus() == 255 &&
                    library.GetBusLoad() > 100 && library.GetVersion() == 0;
    CheckReport::check(ok, "an unloaded library answers through its stand-ins", "a stand-in answered otherwise");
}

// TRAVIK_LIBRARY as the loader reads it: set to value, or removed when value is empty.
void setLibraryVariable(const std::string& value)
{
    // The variable belongs to the process and outlives the scenario that set it, so a later
    // loadDefault() sees the last value written.
    _putenv(("TRAVIK_LIBRARY=" + value).c_str());
}

std::string fullPath(const std::string& path)
{
    char full[MAX_PATH];
    // On success n is the length without the terminator. Zero means failure, and a buffer that is
    // too small yields the size required, so both cases return the path unchanged.
    const DWORD n = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    return n > 0 && n < MAX_PATH ? std::string(full, n) : path;
}

std::string buildFolder()
{
    // Resolving the ".." matters because these paths are compared as text with the loader's path
    // and messages; "bin\\.." left inside would not match.
    return fullPath(DynamicLibrary::programFolder() + "\\..");
}

std::string testDll(const std::string& form)
{
    return buildFolder() + "\\dll\\" + form + "\\Travik.dll";
}

std::string helperDll()
{
    return buildFolder() + "\\dll\\helper\\TravikHelper.dll";
}

// The caller first arranges where loadDefault() will look, through TRAVIK_LIBRARY or a file in the
// program folder. Comparing the path proves that this copy was loaded and not another Travik.dll.
void runCalls(const std::string& form, const std::string& expectedPath)
{
    auto library = LoadedLibrary::loadDefault();
    CheckReport::check(library->isComplete() && library->problem().empty() && library->path() == expectedPath,
                       "all 13 functions found (" + form + " names, " + expectedPath + ")",
                       "loaded " + library->path() + ": " + library->problem());
    // The handle is borrowed: it stays valid only while library keeps the module loaded.
    HMODULE module = GetModuleHandleA(library->path().c_str());
    auto record = procedure<TestDllRecordFn>(module, "TestDll_Record");
    auto script = procedure<TestDllScriptFn>(module, "TestDll_Script");
    if (!library->isComplete() || !record || !script) {
        CheckReport::check(false, "test DLL control functions", "not reachable in " + library->path());
        return;
    }
    checkExportForm(module, form);
    AdapterCallChecks(*library, record(), script()).runAll();
}

void runIncomplete()
{
    auto library = LoadedLibrary::loadDefault();
    HMODULE module = GetModuleHandleA(library->path().c_str());
    auto script = procedure<TestDllScriptFn>(module, "TestDll_Script");
    auto record = procedure<TestDllRecordFn>(module, "TestDll_Record");
    const std::string expected = "Adapter library " + library->path() + " lacks GetBusLoad";
    CheckReport::check(library->isLoaded() && library->problem() == expected && library->missingFunctions().size() == 1,
                       "a missing function is named", "problem: '" + library->problem() + "'");
    if (!script || !record) {
        CheckReport::check(false, "test DLL control functions", "not reachable in " + library->path());
        return;
    }
    // 42 is a plausible load, so if GetBusLoad did reach the DLL the "above 100" test would fail.
    // 77 must come back unchanged, showing that GetVersion still goes through.
    script()->busLoadResult = 42;
    script()->versionResult = 77;
    CheckReport::step("incomplete library calls");
    const int32_t load = library->GetBusLoad();
    const int32_t version = library->GetVersion();
    CheckReport::check(load > 100 && record()->calls[TD_GetBusLoad] == 0 && version == 77,
                       "the missing function answers 'no reading', the others still reach the library",
                       "GetBusLoad " + std::to_string(load) + ", GetVersion " + std::to_string(version));
}

// Needs TRAVIK_LIBRARY unset, no Travik.dll beside the program, and the prepared current
// directory.
void runNotFound()
{
    // The relative name resolves against the current directory. Without a file there to be found,
    // the check below would pass without proving anything.
    CheckReport::check(GetFileAttributesA("Travik.dll") != INVALID_FILE_ATTRIBUTES,
                       "fixture: a Travik.dll in the current directory", "none there");
    auto library = LoadedLibrary::loadDefault();
    const std::string expected = "Adapter library " + DynamicLibrary::programFolder() +
                                 "\\Travik.dll could not be loaded: not found in the program folder or the system folder";
    CheckReport::check(!library->isLoaded() && !travikModuleLoaded() && library->problem() == expected,
                       "the current directory is never searched", "problem: '" + library->problem() + "'");
    checkStandIns(*library);
}

// The caller has already set TRAVIK_LIBRARY to this value; the parameter only builds the expected
// message. Both values used name a real file in the current directory, so the refusal cannot be
// put down to a missing file.
void runRelative(const std::string& variable)
{
    auto library = LoadedLibrary::loadDefault();
    const std::string expected =
        "Adapter library " + variable + " could not be loaded: TRAVIK_LIBRARY must name an absolute path";
    CheckReport::check(!library->isLoaded() && !travikModuleLoaded() && library->problem() == expected,
                       "a relative TRAVIK_LIBRARY (" + variable + ") is refused",
                       "problem: '" + library->problem() + "'");
}

// Compares the whole message, so any change to the loader's wording must be made here too.
// TRAVIK_LIBRARY still holds path on return, which runDependency relies on.
void runLoadFailure(const std::string& name, const std::string& path, const std::string& reason)
{
    setLibraryVariable(path);
    auto library = LoadedLibrary::loadDefault();
    const std::string expected = "Adapter library " + path + " could not be loaded: " + reason;
    CheckReport::check(!library->isLoaded() && !travikModuleLoaded() && library->problem() == expected, name,
                       "problem: '" + library->problem() + "'");
}

// The "needs" build imports TravikHelper.dll: a copy in the current directory must not satisfy it,
// a copy beside it must.
void runDependency()
{
    runLoadFailure("a library it imports is not taken from the current directory", testDll("needs"),
                   "a library it needs is missing (looked for beside it and in the system folder)");

    const std::string beside = buildFolder() + "\\dll\\needs\\TravikHelper.dll";
    if (!CopyFileA(helperDll().c_str(), beside.c_str(), FALSE)) {
        CheckReport::check(false, "fixture: TravikHelper.dll beside the library", "copy failed");
        return;
    }
    {
        // TRAVIK_LIBRARY still names the "needs" build from the call above. The enclosing block
        // frees the library before the helper is deleted, since Windows will not delete a DLL that
        // is still mapped.
        auto library = LoadedLibrary::loadDefault();
        // An incomplete library gives 0, which fails the check below. The version is printed in
        // decimal, so a correct one reads 12648430.
        const int32_t version = library->isComplete() ? library->GetVersion() : 0;
        CheckReport::check(version == 0x00C0FFEE, "a library it imports is found beside it",
                           "problem: '" + library->problem() + "', GetVersion " + std::to_string(version));
    }
    DeleteFileA(beside.c_str());
}

// Makes run\cwd, holding only Travik.dll and TravikHelper.dll, the current directory.
bool enterDirectoryWithLibraries()
{
    const std::string run = buildFolder() + "\\run";
    const std::string cwd = run + "\\cwd";
    // CreateDirectoryA makes one level at a time, hence run before cwd. Its result is ignored
    // because it also fails when the folder already exists; a folder that is really absent makes
    // the copies below fail.
    CreateDirectoryA(run.c_str(), nullptr);
    CreateDirectoryA(cwd.c_str(), nullptr);
    const bool ok = CopyFileA(testDll("plain").c_str(), (cwd + "\\Travik.dll").c_str(), FALSE) &&
                    CopyFileA(helperDll().c_str(), (cwd + "\\TravikHelper.dll").c_str(), FALSE) &&
                    SetCurrentDirectoryA(cwd.c_str());
    CheckReport::check(ok, "fixture: current directory " + cwd, "Windows error " + std::to_string(GetLastError()));
    return ok;
}

// A plain text file under a library's name.
std::string writeNonLibrary()
{
    // Written to run, not run\cwd, so the current directory keeps only its two libraries. The
    // folder exists once enterDirectoryWithLibraries has run.
    const std::string path = buildFolder() + "\\run\\NotALibrary.dll";
    if (FILE* file = std::fopen(path.c_str(), "w")) {
        std::fputs("not a library\n", file);
        std::fclose(file);
    }
    return path;
}

} // namespace

int main()
{
    CheckReport::reportCrashes();
    const std::string besideProgram = DynamicLibrary::programFolder() + "\\Travik.dll";
    // An interrupted earlier run may have left this copy, or the helper removed below, and either
    // would let a library load where a failure is expected. Deleting an absent file does no harm.
    DeleteFileA(besideProgram.c_str());
    // Clears a value inherited from the calling environment, which would otherwise steer
    // runNotFound.
    setLibraryVariable({});
    DeleteFileA((buildFolder() + "\\dll\\needs\\TravikHelper.dll").c_str());
    if (!enterDirectoryWithLibraries())
        return CheckReport::finish();

    // First, while no Travik.dll has ever been loaded into this process.
    runNotFound();
    for (const char* relative : {"Travik.dll", ".\\Travik.dll"}) {
        setLibraryVariable(relative);
        runRelative(relative);
    }
    runLoadFailure("a file that is not a library is named as such", writeNonLibrary(),
                   "not a 32-bit Windows library; the console and the library must both be 32-bit or both 64-bit");
    runLoadFailure("a missing file is named as such", buildFolder() + "\\run\\Absent.dll", "no such file");
    runDependency();

    for (const char* form : {"plain", "underscore"}) {
        setLibraryVariable(testDll(form));
        runCalls(form, testDll(form));
    }
    setLibraryVariable(testDll("incomplete"));
    runIncomplete();

    // With the variable removed, loadDefault() turns to the program folder, so the decorated form
    // also covers that search.
    setLibraryVariable({});
    const bool copied = CopyFileA(testDll("decorated").c_str(), besideProgram.c_str(), FALSE);
    CheckReport::check(copied, "fixture: Travik.dll in the program folder", "copy failed");
    if (copied)
        runCalls("decorated", besideProgram);
    // runCalls has released its library by now, so the file can be deleted.
    DeleteFileA(besideProgram.c_str());
    return CheckReport::finish();
}
