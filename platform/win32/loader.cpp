// Where DLLs come from. The program runs elevated from a folder that ordinary
// users may be able to write, so no DLL is ever taken from beside it.
#include "platform/win32/win32.hpp"

namespace tarvik::win32 {

namespace {

// Whether the loader takes LOAD_LIBRARY_SEARCH_* (Windows 8, or 7 and Vista with
// the update that brought SetDefaultDllDirectories).
bool searchFlagsWork = false;

// The DLLs of this process's own bitness: a 32-bit process on 64-bit Windows
// finds them in SysWOW64, whatever the thread's redirection says.
std::wstring systemFolder() {
    wchar_t path[MAX_PATH] = {};
    UINT n = 0;
#ifndef _WIN64
    n = ::GetSystemWow64DirectoryW(path, MAX_PATH);
#endif
    if (n == 0 || n >= MAX_PATH) n = ::GetSystemDirectoryW(path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return {};
    return std::wstring(path, n);
}

// The manifest's side-by-side redirection (comctl32 version 6) applies to a load
// by name before any search.
bool redirectedByManifest(const wchar_t* name) {
    ACTCTX_SECTION_KEYED_DATA data{};
    data.cbSize = sizeof data;
    return ::FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, name,
                                      &data) != FALSE;
}

}  // namespace

void restrictDllSearch() {
    using SetDefault = BOOL(WINAPI*)(DWORD);
    auto setDefault = reinterpret_cast<SetDefault>(
        kernelAddress("SetDefaultDllDirectories"));
    if (setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        searchFlagsWork = true;
        return;
    }
    // Without the update, at least the current folder leaves the search; every
    // load by hand then names the system folder itself (loadSystemLibrary).
    using SetDirectory = BOOL(WINAPI*)(LPCWSTR);
    auto setDirectory = reinterpret_cast<SetDirectory>(
        kernelAddress("SetDllDirectoryW"));
    if (setDirectory) setDirectory(L"");
}

HMODULE loadFromSystemFolder(const wchar_t* name, DWORD flags) {
    if (redirectedByManifest(name)) return ::LoadLibraryExW(name, nullptr, flags);
    std::wstring folder = systemFolder();
    if (folder.empty()) return nullptr;
    std::wstring path = folder + L"\\" + name;
    // Its own imports are then looked for in its folder first, not in the program's.
    if (!(flags & DONT_RESOLVE_DLL_REFERENCES)) flags |= LOAD_WITH_ALTERED_SEARCH_PATH;
    return ::LoadLibraryExW(path.c_str(), nullptr, flags);
}

void startCom() {
    static ComScope com;
}

HMODULE loadSystemLibrary(const wchar_t* name, DWORD flags) {
    if (searchFlagsWork) return ::LoadLibraryExW(name, nullptr, flags | LOAD_LIBRARY_SEARCH_SYSTEM32);
    return loadFromSystemFolder(name, flags);
}

}  // namespace tarvik::win32
