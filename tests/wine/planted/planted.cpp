// A DLL planted beside Tarvik.exe under the name of a system DLL. Loaded, it
// appends "loaded <command line>" to PLANTED-<its file name>.TXT beside itself,
// and the first call of its exports from each module appends "called by <that
// module's path>".
// The exports (see the .def files) are stubs that return 0 (no handle, FALSE, a
// length of 0), so the process that loaded it goes on.
#include <windows.h>

#include <string>

namespace {

HINSTANCE self;

std::wstring modulePath(HMODULE module) {
    wchar_t path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    return n && n < MAX_PATH ? std::wstring(path, n) : std::wstring();
}

void note(const std::wstring& line) {
    std::wstring own = modulePath(self);
    size_t cut = own.rfind(L'\\');
    if (cut == std::wstring::npos) return;
    std::wstring marker = own.substr(0, cut + 1) + L"PLANTED-" + own.substr(cut + 1) + L".TXT";
    HANDLE file = CreateFileW(marker.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    std::wstring text = line + L"\n";
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(bytes > 0 ? bytes : 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, utf8.data(), bytes, nullptr, nullptr);
    DWORD written = 0;
    WriteFile(file, utf8.data(), static_cast<DWORD>(utf8.size() - 1), &written, nullptr);
    CloseHandle(file);
}

void called(void* returnAddress) {
    static HMODULE callers[32];
    static int count;
    HMODULE caller = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCWSTR>(returnAddress), &caller);
    for (int i = 0; i < count; ++i)
        if (callers[i] == caller) return;
    if (count < 32) callers[count++] = caller;
    note(L"called by " + modulePath(caller));
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        self = instance;
        note(std::wstring(L"loaded ") + GetCommandLineW());
    }
    return TRUE;
}

// One stub per size of the arguments on the stack (stdcall: the callee pops them).
#define STUB(bytes, ...)                              \
    DWORD WINAPI stub##bytes(__VA_ARGS__) {           \
        called(__builtin_return_address(0));          \
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);     \
        return 0;                                     \
    }
STUB(0, void)
STUB(4, DWORD)
STUB(8, DWORD, DWORD)
STUB(12, DWORD, DWORD, DWORD)
STUB(16, DWORD, DWORD, DWORD, DWORD)
STUB(20, DWORD, DWORD, DWORD, DWORD, DWORD)
STUB(24, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD)
STUB(32, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD)
STUB(36, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD)

}  // extern "C"
