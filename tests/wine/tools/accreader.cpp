// What a screen reader and a keyboard user meet in Tarvik's main window, from
// another process. Prints UTF-8 JSON.
//   accreader.exe names      every child window, top of the Z order first, as Active
//                            Accessibility gives it (AccessibleObjectFromWindow,
//                            OBJID_CLIENT): id, class, accName, accRole, visible
//   accreader.exe tab N      N real Tab presses; the focused control's id after each
//                            (the window's thread's focus, GetGUIThreadInfo)
//   accreader.exe dpi        the window's DPI awareness (0 unaware, 1 system, 2 per
//                            monitor) and DPI, as the system keeps them for it
// Exit code 0 on success, 1 when the window is not found.
#include <windows.h>
#include <oleacc.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "tests/wine/json.hpp"

namespace {

std::string utf8(const wchar_t* text, int length = -1) {
    if (!text) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
    if (length < 0 && !out.empty()) out.pop_back();
    return out;
}

std::string quoted(const std::string& text) { return tarvik::harness::quoted(text); }

HWND mainWindow(int timeoutMs) {
    for (DWORD start = GetTickCount();;) {
        HWND w = FindWindowW(L"Tarvik", nullptr);
        if (w && IsWindowVisible(w)) return w;
        if (GetTickCount() - start >= static_cast<DWORD>(timeoutMs)) return nullptr;
        Sleep(20);
    }
}

int names(HWND main) {
    std::printf("[");
    bool first = true;
    for (HWND child = GetWindow(main, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t cls[64] = {};
        GetClassNameW(child, cls, 64);
        std::string name = "null";
        long role = -1;
        IAccessible* acc = nullptr;
        if (SUCCEEDED(AccessibleObjectFromWindow(child, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                                 reinterpret_cast<void**>(&acc))) &&
            acc) {
            VARIANT self;
            VariantInit(&self);
            self.vt = VT_I4;
            self.lVal = CHILDID_SELF;
            BSTR text = nullptr;
            if (acc->get_accName(self, &text) == S_OK && text)
                name = quoted(utf8(text, static_cast<int>(SysStringLen(text))));
            SysFreeString(text);
            VARIANT r;
            VariantInit(&r);
            if (SUCCEEDED(acc->get_accRole(self, &r)) && r.vt == VT_I4) role = r.lVal;
            VariantClear(&r);
            acc->Release();
        }
        std::printf("%s\n {\"id\": %d, \"class\": %s, \"name\": %s, \"role\": %ld, \"visible\": %s}", first ? "" : ",",
                    GetDlgCtrlID(child), quoted(utf8(cls)).c_str(), name.c_str(), role,
                    IsWindowVisible(child) ? "true" : "false");
        first = false;
    }
    std::printf("\n]\n");
    return 0;
}

int focusedId(HWND main) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(main, nullptr), &info) || !info.hwndFocus) return -1;
    HWND focus = info.hwndFocus;
    // The list's field may hold the focus in a child of its own.
    while (focus && GetParent(focus) != main) focus = GetParent(focus);
    return focus ? GetDlgCtrlID(focus) : -1;
}

void pressTab() {
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = VK_TAB;
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    for (auto& event : in) {
        SendInput(1, &event, sizeof(INPUT));
        Sleep(20);
    }
}

// Until the window's thread has handled what was sent: it answers a sent message
// only from its loop.
void settle(HWND main) {
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer);
    Sleep(60);
    SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer);
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc < 2) return 2;
    std::wstring command = argv[1];
    if (command == L"contrast") {
        // What the system says of high contrast; with an argument, first asks it on (1) or off (0).
        HIGHCONTRASTW contrast{};
        contrast.cbSize = sizeof contrast;
        BOOL set = -1;
        if (argc > 2) {
            contrast.dwFlags = wcstol(argv[2], nullptr, 0) ? HCF_HIGHCONTRASTON : 0;
            set = SystemParametersInfoW(SPI_SETHIGHCONTRAST, sizeof contrast, &contrast,
                                        SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
        }
        contrast = HIGHCONTRASTW{};
        contrast.cbSize = sizeof contrast;
        BOOL got = SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0);
        std::printf("{\"set\": %d, \"got\": %d, \"flags\": %lu}\n", set, got,
                    static_cast<unsigned long>(contrast.dwFlags));
        return 0;
    }
    HWND main = mainWindow(30000);
    if (!main) {
        std::printf("no window\n");
        return 1;
    }
    if (command == L"dpi") {
        HMODULE user32 = GetModuleHandleW(L"user32.dll");
        using ContextOf = HANDLE(WINAPI*)(HWND);
        using AwarenessOf = int(WINAPI*)(HANDLE);
        using DpiOf = UINT(WINAPI*)(HWND);
        auto contextOf = reinterpret_cast<ContextOf>(
            reinterpret_cast<void*>(GetProcAddress(user32, "GetWindowDpiAwarenessContext")));
        auto awarenessOf = reinterpret_cast<AwarenessOf>(
            reinterpret_cast<void*>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
        auto dpiOf = reinterpret_cast<DpiOf>(reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")));
        int awareness = contextOf && awarenessOf ? awarenessOf(contextOf(main)) : -1;
        std::printf("{\"awareness\": %d, \"dpi\": %d}\n", awareness, dpiOf ? static_cast<int>(dpiOf(main)) : -1);
        return 0;
    }
    if (command == L"names") {
        CoInitialize(nullptr);
        int code = names(main);
        CoUninitialize();
        return code;
    }
    SetForegroundWindow(main);
    Sleep(50);
    settle(main);
    if (command == L"tab") {
        int n = argc > 2 ? static_cast<int>(wcstol(argv[2], nullptr, 0)) : 1;
        std::printf("{\"start\": %d, \"after\": [", focusedId(main));
        for (int i = 0; i < n; ++i) {
            pressTab();
            settle(main);
            std::printf("%s%d", i ? ", " : "", focusedId(main));
        }
        std::printf("]}\n");
        return 0;
    }
    return 2;
}
