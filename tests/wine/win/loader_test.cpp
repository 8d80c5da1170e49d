// Where the platform's loads by hand take system DLLs from.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/win32.hpp"

using namespace tarvik;

namespace {

std::wstring lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
    return text;
}

std::wstring modulePath(HMODULE module) {
    wchar_t path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    return lower(std::wstring(path, n));
}

std::wstring systemFolder() {
    wchar_t path[MAX_PATH] = {};
    GetSystemDirectoryW(path, MAX_PATH);
    return lower(path);
}

// The system folder of a 32-bit process: SysWOW64 on 64-bit Windows.
std::wstring ownSystemFolder() {
    wchar_t path[MAX_PATH] = {};
    if (!GetSystemWow64DirectoryW(path, MAX_PATH)) return systemFolder();
    return lower(path);
}

// The loader may name the 32-bit folder either way under WoW64.
bool inSystemFolder(const std::wstring& path, const wchar_t* name) {
    return path == ownSystemFolder() + L"\\" + name || path == systemFolder() + L"\\" + name;
}

using Load = HMODULE (*)(const wchar_t*, DWORD);

struct Way {
    const char* name;
    Load load;
};
const Way kWays[] = {{"with the search flags", win32::loadSystemLibrary},
                     {"by the full path", win32::loadFromSystemFolder}};

TEST(Loader, SystemDllsComeFromTheSystemFolderAndComctl32FromTheManifest) {
    win32::restrictDllSearch();
    for (const Way& way : kWays) {
        HMODULE dialogs = way.load(L"comdlg32.dll", 0);
        ASSERT_NE(dialogs, nullptr) << way.name << " " << GetLastError();
        EXPECT_TRUE(inSystemFolder(modulePath(dialogs), L"comdlg32.dll")) << way.name;
        FreeLibrary(dialogs);

        // Version 6, as the program's manifest asks, from the side-by-side store.
        HMODULE controls = way.load(L"comctl32.dll", 0);
        ASSERT_NE(controls, nullptr) << way.name << " " << GetLastError();
        std::wstring path = modulePath(controls);
        EXPECT_NE(path.find(L"\\winsxs\\"), std::wstring::npos) << way.name;
        EXPECT_NE(path.find(L"common-controls"), std::wstring::npos) << way.name;
        FreeLibrary(controls);

        // As the host probe asks for a library it only looks into.
        HMODULE unresolved = way.load(L"msacm32", DONT_RESOLVE_DLL_REFERENCES);
        ASSERT_NE(unresolved, nullptr) << way.name << " " << GetLastError();
        EXPECT_TRUE(inSystemFolder(modulePath(unresolved), L"msacm32.dll")) << way.name;
        FreeLibrary(unresolved);
    }
}

}  // namespace
