#pragma once

#include "loaded_library.h"
#include "test_dll_control.h"

#include <string>

// Drives every one of the 13 functions through LoadedLibrary into the test DLL and checks, per
// call, the raw argument slots the DLL received, the result the console reads, and that the stack
// and the callee-saved registers came back intact.
class AdapterCallChecks {
public:
    AdapterCallChecks(travik::LoadedLibrary& library, TestDllRecord* record, TestDllScript* script);

    void runAll();

private:
    // Problems found in one call, joined into one line.
    class Findings {
    public:
        void expect(bool ok, const std::string& what);
        bool ok() const { return text_.empty(); }
        const std::string& text() const { return text_; }

    private:
        std::string text_;
    };

    template <typename Call, typename Verify>
    void probed(const std::string& name, TestDllFunction function, Call call, Verify verify);

    void initAnalyzer();
    void deInitAnalyzer();
    void getCanFrames();
    void setCanFrame();
    void commands();
    void filters();
    void getStatus();
    void setBaudRate();
    void queries();

    travik::LoadedLibrary& library_;
    TestDllRecord* record_;
    TestDllScript* script_;
};
