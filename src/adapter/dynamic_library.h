#pragma once

#include <string>

namespace travik {

// A shared library opened from an exact path; the platform part of the loader.
class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Opens the file at path (never searched for); on failure returns false and sets error().
    bool open(const std::string& path);
    // Opens by bare file name through the system's own library search.
    bool openFromSystemSearch(const std::string& fileName);
    void* symbol(const char* name) const;
    bool isOpen() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }

    static bool fileExists(const std::string& path);
    static bool isAbsolutePath(const std::string& path);
    // Folder of the running program, without a trailing separator; empty if unknown.
    static std::string programFolder();
    // Windows' system folder; empty elsewhere.
    static std::string systemFolder();

private:
    void* handle_ = nullptr;
    std::string error_;
};

} // namespace travik
