// Helpers of the unattended-mode tests, printing UTF-8 lines "name=value".
//   unattended_probe.exe window <timeout-ms> [close]
//       waits for a visible top-level window titled "Tarvik ..." (not a message
//       box), prints its title, and with "close" asks it to close. Exit 1 on time-out.
//   unattended_probe.exe describe <number>
//       prints the system's description of an error number.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "platform/win32/win32.hpp"

namespace {

struct Search {
    HWND found = nullptr;
    std::wstring title;
};

BOOL CALLBACK visit(HWND hwnd, LPARAM param) {
    auto& search = *reinterpret_cast<Search*>(param);
    if (!IsWindowVisible(hwnd)) return TRUE;
    wchar_t cls[64] = {}, title[256] = {};
    GetClassNameW(hwnd, cls, 64);
    if (wcscmp(cls, L"#32770") == 0) return TRUE;
    GetWindowTextW(hwnd, title, 256);
    if (wcsncmp(title, L"Tarvik", 6) != 0) return TRUE;
    search.found = hwnd;
    search.title = title;
    return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "describe" && argc > 2) {
        std::printf("description=%s\n", tarvik::win32::describe(std::strtoul(argv[2], nullptr, 10)).c_str());
        return 0;
    }
    if (command == "window") {
        int timeout = argc > 2 ? std::atoi(argv[2]) : 10000;
        bool close = argc > 3 && std::string(argv[3]) == "close";
        for (int waited = 0; waited <= timeout; waited += 100) {
            Search search;
            EnumWindows(visit, reinterpret_cast<LPARAM>(&search));
            if (search.found) {
                std::printf("title=%s\n", tarvik::win32::narrow(search.title).c_str());
                std::fflush(stdout);
                if (close) PostMessageW(search.found, WM_CLOSE, 0, 0);
                return 0;
            }
            Sleep(100);
        }
        std::printf("none\n");
        return 1;
    }
    std::fprintf(stderr, "usage: unattended_probe window <ms> [close] | describe <n>\n");
    return 2;
}
