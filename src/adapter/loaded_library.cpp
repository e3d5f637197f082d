#include "loaded_library.h"

#include <cstdlib>
#include <cstring>

namespace travik {

namespace {

constexpr char kLibraryVariable[] = "TRAVIK_LIBRARY";

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

} // namespace

const char* LoadedLibrary::defaultFileName()
{
#ifdef _WIN32
    return "Travik.dll";
#else
    return "libtravik.so";
#endif
}

std::unique_ptr<LoadedLibrary> LoadedLibrary::loadFile(const std::string& path)
{
    std::unique_ptr<LoadedLibrary> loaded(new LoadedLibrary);
    loaded->path_ = path;
    if (!DynamicLibrary::isAbsolutePath(path))
        loaded->openError_ = std::string(kLibraryVariable) + " must name an absolute path";
    else if (!loaded->library_.open(path))
        loaded->openError_ = loaded->library_.error();
    loaded->resolveAll();
    return loaded;
}

std::unique_ptr<LoadedLibrary> LoadedLibrary::loadDefault()
{
    const char* override = std::getenv(kLibraryVariable);
    if (override && *override)
        return loadFile(override);

    const std::string fileName = defaultFileName();
    std::vector<std::string> candidates;
    if (const std::string folder = DynamicLibrary::programFolder(); !folder.empty())
        candidates.push_back(folder + kSeparator + fileName);
    if (const std::string folder = DynamicLibrary::systemFolder(); !folder.empty())
        candidates.push_back(folder + kSeparator + fileName);

    for (const std::string& candidate : candidates) {
        if (DynamicLibrary::fileExists(candidate))
            return loadFile(candidate);
    }

    std::unique_ptr<LoadedLibrary> loaded(new LoadedLibrary);
    loaded->path_ = candidates.empty() ? fileName : candidates.front();
#ifdef _WIN32
    loaded->openError_ = "not found in the program folder or the system folder";
#else
    // Last, the system's own search (LD_LIBRARY_PATH, ld.so.cache, the standard folders).
    if (loaded->library_.openFromSystemSearch(fileName))
        loaded->path_ = fileName;
    else
        loaded->openError_ = "not found beside the program or in the system's library search";
#endif
    loaded->resolveAll();
    return loaded;
}

std::string LoadedLibrary::problem() const
{
    if (!isLoaded())
        return "Adapter library " + path_ + " could not be loaded: " + openError_;
    if (missing_.empty())
        return {};
    std::string names;
    for (const std::string& name : missing_)
        names += (names.empty() ? "" : ", ") + name;
    return "Adapter library " + path_ + " lacks " + names;
}

template <typename Fn>
Fn LoadedLibrary::resolve(const char* name, int argumentBytes)
{
    if (!library_.isOpen())
        return nullptr;
    // Plain names first, then the decorated stdcall forms some toolchains export.
    const std::string suffix = "@" + std::to_string(argumentBytes);
    const std::string forms[] = {name, name + suffix, "_" + std::string(name) + suffix};
    for (const std::string& form : forms) {
        if (void* address = library_.symbol(form.c_str())) {
            Fn function;
            static_assert(sizeof(function) == sizeof(address));
            std::memcpy(&function, &address, sizeof(function));
            return function;
        }
    }
    missing_.emplace_back(name);
    return nullptr;
}

void LoadedLibrary::resolveAll()
{
    initAnalyzer_ = resolve<TravikInitAnalyzerFn>("InitAnalyzer", 12);
    deInitAnalyzer_ = resolve<TravikDeInitAnalyzerFn>("DeInitAnalyzer", 0);
    getCanFrames_ = resolve<TravikGetCanFramesFn>("GetCanFrames", 4);
    setCanFrame_ = resolve<TravikSetCanFrameFn>("SetCanFrame", 20);
    canStart_ = resolve<TravikCommandFn>("CanStart", 0);
    canStop_ = resolve<TravikCommandFn>("CanStop", 0);
    reset_ = resolve<TravikCommandFn>("Reset", 0);
    setFilter_ = resolve<TravikSetFilterFn>("SetFilter", 4);
    getFilter_ = resolve<TravikGetFilterFn>("GetFilter", 4);
    getStatus_ = resolve<TravikGetStatusFn>("GetStatus", 0);
    setBaudRate_ = resolve<TravikSetBaudRateFn>("SetBaudRate", 8);
    getBusLoad_ = resolve<TravikQueryFn>("GetBusLoad", 0);
    getVersion_ = resolve<TravikQueryFn>("GetVersion", 0);
}

int32_t LoadedLibrary::InitAnalyzer(int32_t port, int32_t bitRate, bool standard)
{
    return initAnalyzer_ ? initAnalyzer_(port, bitRate, standard ? 1 : 0) : kMissingInitResult;
}

bool LoadedLibrary::DeInitAnalyzer()
{
    return deInitAnalyzer_ && deInitAnalyzer_() != 0;
}

int32_t LoadedLibrary::GetCanFrames(TCanFrame* frames)
{
    return getCanFrames_ ? getCanFrames_(frames) : 0;
}

void LoadedLibrary::SetCanFrame(const TCanFrame& frame)
{
    if (!setCanFrame_)
        return;
    TCanFrameArg argument{};
    argument.Frame = frame;
    setCanFrame_(argument);
}

void LoadedLibrary::CanStart()
{
    if (canStart_)
        canStart_();
}

void LoadedLibrary::CanStop()
{
    if (canStop_)
        canStop_();
}

void LoadedLibrary::Reset()
{
    if (reset_)
        reset_();
}

void LoadedLibrary::SetFilter(const uint8_t* block)
{
    if (setFilter_)
        setFilter_(block);
}

void LoadedLibrary::GetFilter(uint8_t* block)
{
    if (getFilter_)
        getFilter_(block);
}

uint8_t LoadedLibrary::GetStatus()
{
    return getStatus_ ? getStatus_() : 255;
}

void LoadedLibrary::SetBaudRate(int32_t bitRate, bool standard)
{
    if (setBaudRate_)
        setBaudRate_(bitRate, standard ? 1 : 0);
}

int32_t LoadedLibrary::GetBusLoad()
{
    return getBusLoad_ ? getBusLoad_() : 101;
}

int32_t LoadedLibrary::GetVersion()
{
    return getVersion_ ? getVersion_() : 0;
}

} // namespace travik
