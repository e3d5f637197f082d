#include "dynamic_library.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <vector>

namespace travik {

#ifdef _WIN32

namespace {

std::wstring widen(const std::string& text)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1)
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), n);
    return wide;
}

std::string narrow(const std::wstring& wide)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string text(n > 0 ? n - 1 : 0, '\0');
    if (n > 1)
        WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, text.data(), n, nullptr, nullptr);
    return text;
}

std::string systemText(DWORD code)
{
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text(buffer ? buffer : L"", n);
    LocalFree(buffer);
    const auto last = text.find_last_not_of(L"\r\n .");
    text.erase(last == std::wstring::npos ? 0 : last + 1);
    return narrow(text);
}

// Why LoadLibraryEx failed, in words that say what to do; the caller names the file.
std::string loadErrorText(DWORD code, const std::string& path)
{
    constexpr int kBits = sizeof(void*) * 8;
    if (code == ERROR_BAD_EXE_FORMAT)
        return "not a " + std::to_string(kBits) +
               "-bit Windows library; the console and the library must both be 32-bit or both 64-bit";
    if (code == ERROR_MOD_NOT_FOUND || code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
        if (!DynamicLibrary::fileExists(path))
            return "no such file";
        return "a library it needs is missing (looked for beside it and in the system folder)";
    }
    const std::string text = systemText(code);
    return (text.empty() ? std::string("error") : text) + " (Windows error " + std::to_string(code) + ")";
}

} // namespace

DynamicLibrary::~DynamicLibrary()
{
    if (handle_)
        FreeLibrary(static_cast<HMODULE>(handle_));
}

bool DynamicLibrary::open(const std::string& path)
{
    // Dependencies are looked up beside the library and in the system folder, never in the
    // current directory.
    const DWORD flags = LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;
    HMODULE module = LoadLibraryExW(widen(path).c_str(), nullptr, flags);
    if (!module) {
        error_ = loadErrorText(GetLastError(), path);
        return false;
    }
    handle_ = module;
    return true;
}

bool DynamicLibrary::openFromSystemSearch(const std::string& fileName)
{
    error_ = fileName + ": not searched for on Windows";
    return false;
}

void* DynamicLibrary::symbol(const char* name) const
{
    if (!handle_)
        return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

bool DynamicLibrary::fileExists(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DynamicLibrary::isAbsolutePath(const std::string& path)
{
    const bool drive = path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
    const bool unc = path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && path[0] == path[1];
    return drive || unc;
}

std::string DynamicLibrary::programFolder()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return {};
        if (n < buffer.size()) {
            std::wstring path(buffer.data(), n);
            const auto slash = path.find_last_of(L"\\/");
            return slash == std::wstring::npos ? std::string() : narrow(path.substr(0, slash));
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string DynamicLibrary::systemFolder()
{
    wchar_t buffer[MAX_PATH];
    const UINT n = GetSystemDirectoryW(buffer, MAX_PATH);
    return n == 0 || n >= MAX_PATH ? std::string() : narrow(std::wstring(buffer, n));
}

#else

DynamicLibrary::~DynamicLibrary()
{
    if (handle_)
        dlclose(handle_);
}

bool DynamicLibrary::open(const std::string& path)
{
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* reason = dlerror();
        error_ = reason ? reason : path + ": cannot be opened";
        return false;
    }
    return true;
}

bool DynamicLibrary::openFromSystemSearch(const std::string& fileName)
{
    return open(fileName);
}

void* DynamicLibrary::symbol(const char* name) const
{
    return handle_ ? dlsym(handle_, name) : nullptr;
}

bool DynamicLibrary::fileExists(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool DynamicLibrary::isAbsolutePath(const std::string& path)
{
    return !path.empty() && path[0] == '/';
}

std::string DynamicLibrary::programFolder()
{
    std::vector<char> buffer(4096);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0)
        return {};
    const std::string path(buffer.data(), static_cast<size_t>(n));
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string DynamicLibrary::systemFolder()
{
    return {};
}

#endif

} // namespace travik
