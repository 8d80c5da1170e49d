// Watches what the window's commands start, from another process of the session.
//   commands_probe.exe window CLASS [ms]   waits for a visible top-level window of
//       that class; prints title=<caption> and image=<full path of its program>
//       as UTF-8; exit 0 when found, 1 on time-out
// Copied under another name (e.g. NOTEPAD.EXE beside Tarvik.exe) it stands in for
// a planted program: it writes STARTED.TXT beside itself, holding its command line.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const std::wstring& text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring ownPath() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

int planted() {
    std::wstring marker = ownPath();
    marker = marker.substr(0, marker.rfind(L'\\') + 1) + L"STARTED.TXT";
    HANDLE file = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    std::string line = utf8(GetCommandLineW());
    DWORD written = 0;
    WriteFile(file, line.data(), DWORD(line.size()), &written, nullptr);
    CloseHandle(file);
    return 0;
}

struct Search {
    const wchar_t* cls;
    HWND found;
};

BOOL CALLBACK match(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    wchar_t cls[256] = {};
    GetClassNameW(window, cls, 256);
    if (lstrcmpiW(cls, search->cls) == 0 && IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::wstring self = ownPath();
    std::wstring name = self.substr(self.rfind(L'\\') + 1);
    if (lstrcmpiW(name.c_str(), L"commands_probe.exe") != 0) return planted();
    if (argc < 3 || std::wstring(argv[1]) != L"window") {
        std::fprintf(stderr, "usage: commands_probe window CLASS [ms]\n");
        return 2;
    }
    int timeout = argc > 3 ? _wtoi(argv[3]) : 20000;
    Search search{argv[2], nullptr};
    for (int waited = 0; !search.found && waited <= timeout; waited += 100) {
        EnumWindows(match, reinterpret_cast<LPARAM>(&search));
        if (!search.found) Sleep(100);
    }
    if (!search.found) {
        std::printf("none\n");
        return 1;
    }
    Sleep(300);  // the caption names the file once it is loaded
    wchar_t title[512] = {};
    GetWindowTextW(search.found, title, 512);
    DWORD pid = 0;
    GetWindowThreadProcessId(search.found, &pid);
    std::wstring image;
    if (HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)) {
        wchar_t path[MAX_PATH] = {};
        DWORD size = MAX_PATH;
        if (QueryFullProcessImageNameW(process, 0, path, &size)) image = path;
        CloseHandle(process);
    }
    std::printf("title=%s\nimage=%s\n", utf8(title).c_str(), utf8(image).c_str());
    LocalFree(argv);
    return 0;
}
