// Loading a plug-in module as hosts do: LoadLibraryW with a UTF-8 path turned
// wide on Windows, dlopen elsewhere. Three calls, so each platform has one small block.
#pragma once

#include <string>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace tuvo::test {

#ifdef _WIN32
inline void* openLibrary(const std::string& path, std::string& error) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), length);
    HMODULE library = LoadLibraryW(wide.c_str());
    if (library == nullptr)
        error = "LoadLibraryW failed with error " + std::to_string(GetLastError());
    return reinterpret_cast<void*>(library);
}
inline void* findSymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}
inline void closeLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }
#else
inline void* openLibrary(const std::string& path, std::string& error) {
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* message = dlerror();
        error = message != nullptr ? message : "dlopen failed";
    }
    return library;
}
inline void* findSymbol(void* library, const char* name) { return dlsym(library, name); }
inline void closeLibrary(void* library) { dlclose(library); }
#endif

}  // namespace tuvo::test
