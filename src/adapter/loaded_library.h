#pragma once

#include "adapter_api.h"
#include "dynamic_library.h"

#include <memory>
#include <string>
#include <vector>

namespace travik {

// The adapter library loaded at run time. A function the library lacks is never called: its
// stand-in answers "nothing happened" (no frames, no status, no bus-load reading, not closed).
class LoadedLibrary final : public AdapterApi {
public:
    // TRAVIK_LIBRARY=<absolute path> if set; otherwise Travik.dll from the program folder, then the
    // system folder (Windows), or libtravik.so from the program folder, then the system search.
    static std::unique_ptr<LoadedLibrary> loadDefault();
    static std::unique_ptr<LoadedLibrary> loadFile(const std::string& path);

    static const char* defaultFileName();

    bool isLoaded() const { return library_.isOpen(); }
    bool isComplete() const { return isLoaded() && missing_.empty(); }
    const std::string& path() const { return path_; }
    const std::vector<std::string>& missingFunctions() const { return missing_; }
    // One sentence naming the library and what went wrong; empty when every function is there.
    std::string problem() const;

    int32_t InitAnalyzer(int32_t port, int32_t bitRate, bool standard) override;
    bool DeInitAnalyzer() override;
    int32_t GetCanFrames(TCanFrame* frames) override;
    void SetCanFrame(const TCanFrame& frame) override;
    void CanStart() override;
    void CanStop() override;
    void Reset() override;
    void SetFilter(const uint8_t* block) override;
    void GetFilter(uint8_t* block) override;
    uint8_t GetStatus() override;
    void SetBaudRate(int32_t bitRate, bool standard) override;
    int32_t GetBusLoad() override;
    int32_t GetVersion() override;

    // What a lacking InitAnalyzer answers: none of the documented results, so the connection
    // label keeps the problem text and only turns red.
    static constexpr int32_t kMissingInitResult = -100;

private:
    LoadedLibrary() = default;
    void resolveAll();
    template <typename Fn>
    Fn resolve(const char* name, int argumentBytes);

    DynamicLibrary library_;
    std::string path_;
    std::string openError_;
    std::vector<std::string> missing_;

    TravikInitAnalyzerFn initAnalyzer_ = nullptr;
    TravikDeInitAnalyzerFn deInitAnalyzer_ = nullptr;
    TravikGetCanFramesFn getCanFrames_ = nullptr;
    TravikSetCanFrameFn setCanFrame_ = nullptr;
    TravikCommandFn canStart_ = nullptr;
    TravikCommandFn canStop_ = nullptr;
    TravikCommandFn reset_ = nullptr;
    TravikSetFilterFn setFilter_ = nullptr;
    TravikGetFilterFn getFilter_ = nullptr;
    TravikGetStatusFn getStatus_ = nullptr;
    TravikSetBaudRateFn setBaudRate_ = nullptr;
    TravikQueryFn getBusLoad_ = nullptr;
    TravikQueryFn getVersion_ = nullptr;
};

} // namespace travik
