// Waits for a message box in the same Wine session, prints its title, text, the
// class of its owner window (empty: none) and how many boxes are open, as UTF-8
// lines, and presses OK (with --leave, leaves it open). Exit 0 when one was found,
// 1 on time-out.
//   msgbox.exe [timeout-ms] [--leave]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\\') out += "\\\\";
        else out += c;
    }
    return out;
}

BOOL CALLBACK countBox(HWND h, LPARAM count) {
    wchar_t name[16] = {};
    GetClassNameW(h, name, 16);
    if (IsWindowVisible(h) && std::wstring(name) == L"#32770") ++*reinterpret_cast<int*>(count);
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    int timeout = argc > 1 ? std::atoi(argv[1]) : 20000;
    bool leave = argc > 2 && std::string(argv[2]) == "--leave";
    for (int waited = 0; waited <= timeout; waited += 50) {
        HWND box = FindWindowW(L"#32770", nullptr);
        if (box && IsWindowVisible(box)) {
            wchar_t title[512] = {}, text[2048] = {};
            GetWindowTextW(box, title, 512);
            GetDlgItemTextW(box, 0xFFFF, text, 2048);
            // The icon static of a message box has id 0x14; its presence tells the icon kind
            // only through the image, so report the box's text and title alone.
            wchar_t owner[256] = {};
            if (HWND o = GetWindow(box, GW_OWNER)) GetClassNameW(o, owner, 256);
            int boxes = 0;
            EnumWindows(countBox, reinterpret_cast<LPARAM>(&boxes));
            std::printf("title=%s\ntext=%s\nowner=%s\nboxes=%d\n", escaped(utf8(title)).c_str(),
                        escaped(utf8(text)).c_str(), escaped(utf8(owner)).c_str(), boxes);
            std::fflush(stdout);
            if (!leave) PostMessageW(box, WM_COMMAND, IDOK, 0);
            return 0;
        }
        Sleep(50);
    }
    std::printf("none\n");
    return 1;
}
