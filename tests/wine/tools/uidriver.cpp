// Reads Tarvik's main window back and drives it like a user, from another process
// of the same Wine session, with nothing but Win32. Prints UTF-8.
//   uidriver.exe dump                     JSON of the window and every control
//   uidriver.exe wait-visible [ms]        until the main window is shown and its thread answers a
//                                         message: past its start, every control is there
//   uidriver.exe wait-ready [ms]          until the splash is gone and the editing frame enabled
//   uidriver.exe click ID                 a real mouse click at the control's centre
//   uidriver.exe press ID                 BM_CLICK, or a posted button press on a text box
//   uidriver.exe select ID INDEX          CB_SETCURSEL and the CBN_SELCHANGE a user's pick sends
//   uidriver.exe settext ID TEXT          WM_SETTEXT, as typing would change the text
//   uidriver.exe key CHORD [CHORD...]     real key presses: virtual keys, "0x12+0x45" for Alt+E
//   uidriver.exe close                    WM_CLOSE to the main window
//   uidriver.exe top-window MS CLASS TITLE [close]
//                                         waits for a visible top-level window of that class ("": any
//                                         but a message box) whose title begins with TITLE; gives its
//                                         title and the full path of its program, and may close it
//   uidriver.exe shows X Y W H CENTRE RGB TEXT
//                                         whether the window's client area at X, Y (W x H pixels)
//                                         shows TEXT as a static label draws it: the message font,
//                                         left or centred (CENTRE 0 or 1), colour RGB (0xRRGGBB, or
//                                         "text" for the system's text colour) on
//                                         the face colour; prints the number of differing pixels
//                                         outside the inputs (not static controls) over it
//   uidriver.exe start-times ROUNDS A.exe B.exe
//                                         ms from CreateProcess to a visible window, alternating: the
//                                         moment it is on the screen, for either program alike
// Exit code 0 on success, 1 when the window or the control is not found in time.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/wine/json.hpp"

namespace {

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::string json(const std::wstring& text) { return tarvik::harness::quoted(utf8(text)); }

// WM_GETTEXT is marshalled across processes; GetWindowText of a foreign edit is not.
std::wstring textOf(HWND hwnd) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return {};
    std::wstring text(length + 1, L'\0');
    DWORD_PTR got = 0;
    SendMessageTimeoutW(hwnd, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                        5000, &got);
    text.resize(got);
    return text;
}

std::wstring className(HWND hwnd) {
    wchar_t name[256] = {};
    GetClassNameW(hwnd, name, 256);
    return name;
}

std::string rectJson(const RECT& r) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "[%ld, %ld, %ld, %ld]", r.left, r.top, r.right - r.left, r.bottom - r.top);
    return buf;
}

HWND mainWindow() { return FindWindowW(L"Tarvik", nullptr); }

HWND waitMain(int timeoutMs, bool visible) {
    DWORD start = GetTickCount();
    for (;;) {
        HWND w = mainWindow();
        if (w && (!visible || IsWindowVisible(w))) return w;
        if (GetTickCount() - start >= static_cast<DWORD>(timeoutMs)) return nullptr;
        Sleep(10);
    }
}

struct FindId {
    int id;
    HWND found = nullptr;
};

BOOL CALLBACK matchId(HWND h, LPARAM p) {
    auto* f = reinterpret_cast<FindId*>(p);
    if (GetDlgCtrlID(h) != f->id) return TRUE;
    f->found = h;
    return FALSE;
}

BOOL CALLBACK collect(HWND h, LPARAM p) {
    reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
    return TRUE;
}

struct FindProcess {
    DWORD pid;
    HWND found = nullptr;
};

BOOL CALLBACK matchProcess(HWND h, LPARAM p) {
    auto* f = reinterpret_cast<FindProcess*>(p);
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    if (pid != f->pid || !IsWindowVisible(h) || GetParent(h)) return TRUE;
    f->found = h;
    return FALSE;
}

HWND control(HWND main, int id) {
    FindId find{id};
    EnumChildWindows(main, matchId, reinterpret_cast<LPARAM>(&find));
    return find.found;
}

std::string controlJson(HWND h) {
    std::wstring cls = className(h);
    LONG style = GetWindowLongW(h, GWL_STYLE);
    RECT r;
    GetWindowRect(h, &r);
    POINT origin{0, 0};
    ClientToScreen(h, &origin);
    char head[512];
    std::snprintf(head, sizeof head,
                  "{\"id\": %d, \"parent\": %d, \"rect\": %s, \"client_origin\": [%ld, %ld], \"enabled\": %s, "
                  "\"visible\": %s, \"own_visible\": %s, \"style\": %ld, ",
                  GetDlgCtrlID(h), GetDlgCtrlID(GetParent(h)), rectJson(r).c_str(), origin.x, origin.y,
                  IsWindowEnabled(h) ? "true" : "false", IsWindowVisible(h) ? "true" : "false",
                  (style & WS_VISIBLE) ? "true" : "false", static_cast<long>(style));
    std::string out = head;
    out += "\"class\": " + json(cls) + ", \"text\": " + json(textOf(h));
    if (_wcsicmp(cls.c_str(), L"Button") == 0) {
        char buf[64];
        std::snprintf(buf, sizeof buf, ", \"check\": %d", static_cast<int>(SendMessageW(h, BM_GETCHECK, 0, 0)));
        out += buf;
    }
    if (_wcsicmp(cls.c_str(), L"ComboBox") == 0) {
        int count = static_cast<int>(SendMessageW(h, CB_GETCOUNT, 0, 0));
        out += ", \"items\": [";
        for (int i = 0; i < count; ++i) {
            int n = static_cast<int>(SendMessageW(h, CB_GETLBTEXTLEN, i, 0));
            std::wstring item(static_cast<size_t>(std::max(n, 0)) + 1, L'\0');
            n = static_cast<int>(SendMessageW(h, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data())));
            item.resize(static_cast<size_t>(std::max(n, 0)));
            out += (i ? ", " : "") + json(item);
        }
        char buf[64];
        std::snprintf(buf, sizeof buf, "], \"selected\": %d", static_cast<int>(SendMessageW(h, CB_GETCURSEL, 0, 0)));
        out += buf;
    }
    return out + "}";
}

int dump(HWND main) {
    RECT r, client;
    GetWindowRect(main, &r);
    GetClientRect(main, &client);
    POINT origin{0, 0};
    ClientToScreen(main, &origin);
    HDC screen = GetDC(nullptr);
    int dpiX = GetDeviceCaps(screen, LOGPIXELSX), dpiY = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // Under Wine 8 this query from another process comes back empty; the tests read
    // the icon from the X window instead.
    DWORD_PTR small = 0;
    SendMessageTimeoutW(main, WM_GETICON, ICON_SMALL, 0, SMTO_ABORTIFHUNG, 5000, &small);
    LONG style = GetWindowLongW(main, GWL_STYLE);
    std::printf("{\"window\": {\"class\": %s, \"text\": %s, \"rect\": %s, \"client\": %s, \"client_origin\": [%ld, "
                "%ld], \"visible\": %s, \"enabled\": %s, \"style\": %ld, \"small_icon\": %s, \"dpi\": [%d, %d], "
                "\"screen\": [%d, %d]},\n",
                json(className(main)).c_str(), json(textOf(main)).c_str(), rectJson(r).c_str(),
                rectJson(client).c_str(), origin.x, origin.y, IsWindowVisible(main) ? "true" : "false",
                IsWindowEnabled(main) ? "true" : "false", static_cast<long>(style), small ? "true" : "false", dpiX,
                dpiY, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));

    std::vector<HWND> all;
    EnumChildWindows(main, collect, reinterpret_cast<LPARAM>(&all));
    std::printf("\"controls\": [\n");
    for (size_t i = 0; i < all.size(); ++i)
        std::printf("  %s%s\n", controlJson(all[i]).c_str(), i + 1 < all.size() ? "," : "");
    std::printf("],\n");

    // The order of each container's children, top of the Z-order first.
    std::printf("\"z_order\": {");
    std::vector<HWND> containers{main};
    for (HWND h : all)
        if (GetWindow(h, GW_CHILD)) containers.push_back(h);
    for (size_t i = 0; i < containers.size(); ++i) {
        std::printf("%s\"%d\": [", i ? ", " : "", containers[i] == main ? 0 : GetDlgCtrlID(containers[i]));
        bool first = true;
        for (HWND c = GetWindow(containers[i], GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            std::printf("%s%d", first ? "" : ", ", GetDlgCtrlID(c));
            first = false;
        }
        std::printf("]");
    }
    std::printf("},\n");

    // What the Tab key walks through.
    std::printf("\"tab_order\": [");
    HWND start = GetNextDlgTabItem(main, nullptr, FALSE);
    HWND item = start;
    for (int n = 0; item && n < 100; ++n) {
        std::printf("%s%d", n ? ", " : "", GetDlgCtrlID(item));
        item = GetNextDlgTabItem(main, item, FALSE);
        if (item == start) break;
    }
    std::printf("]}\n");
    return 0;
}

void clickAt(HWND main, HWND target) {
    RECT r;
    GetWindowRect(target, &r);
    SetForegroundWindow(main);
    Sleep(50);
    int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    SetCursorPos(x, y);
    Sleep(50);
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(1, &in[0], sizeof(INPUT));
    Sleep(50);
    SendInput(1, &in[1], sizeof(INPUT));
    Sleep(100);
}

struct FindTop {
    std::wstring cls, title;
    HWND found = nullptr;
};

BOOL CALLBACK matchTop(HWND h, LPARAM p) {
    auto* f = reinterpret_cast<FindTop*>(p);
    if (!IsWindowVisible(h)) return TRUE;
    std::wstring cls = className(h);
    if (f->cls.empty() ? cls == L"#32770" : _wcsicmp(cls.c_str(), f->cls.c_str()) != 0) return TRUE;
    wchar_t title[512] = {};
    GetWindowTextW(h, title, 512);
    if (std::wstring(title).rfind(f->title, 0) != 0) return TRUE;
    f->found = h;
    return FALSE;
}

int topWindow(int timeoutMs, const wchar_t* cls, const wchar_t* title, bool close) {
    FindTop find{cls, title};
    for (DWORD start = GetTickCount();;) {
        EnumWindows(matchTop, reinterpret_cast<LPARAM>(&find));
        if (find.found) break;
        if (GetTickCount() - start >= static_cast<DWORD>(timeoutMs)) {
            std::printf("no window\n");
            return 1;
        }
        Sleep(50);
    }
    wchar_t caption[512] = {};
    GetWindowTextW(find.found, caption, 512);
    DWORD pid = 0;
    GetWindowThreadProcessId(find.found, &pid);
    std::wstring image;
    if (HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)) {
        wchar_t path[MAX_PATH] = {};
        DWORD size = MAX_PATH;
        if (QueryFullProcessImageNameW(process, 0, path, &size)) image = path;
        CloseHandle(process);
    }
    std::printf("{\"title\": %s, \"image\": %s}\n", json(caption).c_str(), json(image).c_str());
    std::fflush(stdout);
    if (close) PostMessageW(find.found, WM_CLOSE, 0, 0);
    return 0;
}

// Start-up time of a program: from CreateProcess to its first visible top-level window.
double startTime(const wchar_t* exe) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::wstring command = L"\"" + std::wstring(exe) + L"\"";
    LARGE_INTEGER freq, t0, t1;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&t0);
    if (!CreateProcessW(exe, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
    FindProcess find{pi.dwProcessId};
    double ms = -1;
    for (int n = 0; n < 60000; ++n) {
        find.found = nullptr;
        EnumWindows(matchProcess, reinterpret_cast<LPARAM>(&find));
        if (find.found) {
            QueryPerformanceCounter(&t1);
            ms = 1000.0 * static_cast<double>(t1.QuadPart - t0.QuadPart) / static_cast<double>(freq.QuadPart);
            break;
        }
        if (WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0) break;
        Sleep(1);
    }
    if (find.found) PostMessageW(find.found, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return ms;
}

std::vector<uint32_t> pixelsOf(HDC dc, HBITMAP bitmap, int w, int h) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> out(static_cast<size_t>(w) * h);
    GetDIBits(dc, bitmap, 0, h, out.data(), &info, DIB_RGB_COLORS);
    for (auto& px : out) px &= 0xFFFFFF;
    return out;
}

// The screen's pixels at the window's client rectangle against the text drawn here
// the way a static control draws it (DefWindowProc's colours, DT_WORDBREAK layout).
int shows(HWND main, int x, int y, int w, int h, bool centre, COLORREF colour, const std::wstring& text) {
    POINT at{x, y};
    ClientToScreen(main, &at);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP seen = CreateCompatibleBitmap(screen, w, h), drawn = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(memory, seen);
    BitBlt(memory, 0, 0, w, h, screen, at.x, at.y, SRCCOPY);
    SelectObject(memory, drawn);
    RECT r{0, 0, w, h};
    FillRect(memory, &r, GetSysColorBrush(COLOR_BTNFACE));
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
    HGDIOBJ oldFont = SelectObject(memory, font);
    SetTextColor(memory, colour);
    SetBkColor(memory, GetSysColor(COLOR_BTNFACE));
    DrawTextW(memory, text.c_str(), -1, &r, (centre ? DT_CENTER : DT_LEFT) | DT_EXPANDTABS | DT_WORDBREAK);
    SelectObject(memory, oldFont);
    SelectObject(memory, old);
    std::vector<uint32_t> a = pixelsOf(memory, seen, w, h), b = pixelsOf(memory, drawn, w, h);
    // An input that overlaps the label: its pixels are not the label's. Labels are
    // static controls, and their pixels are what is compared.
    std::vector<HWND> children;
    EnumChildWindows(main, collect, reinterpret_cast<LPARAM>(&children));
    std::vector<RECT> above;
    for (HWND child : children) {
        RECT c;
        if (_wcsicmp(className(child).c_str(), L"Static") == 0) continue;
        if (!IsWindowVisible(child) || !GetWindowRect(child, &c)) continue;
        OffsetRect(&c, -at.x, -at.y);
        above.push_back(c);
    }
    int differing = 0, compared = 0;
    for (int row = 0; row < h; ++row)
        for (int column = 0; column < w; ++column) {
            POINT p{column, row};
            if (std::any_of(above.begin(), above.end(), [&](const RECT& c) { return PtInRect(&c, p); })) continue;
            size_t i = static_cast<size_t>(row) * w + column;
            ++compared;
            differing += a[i] != b[i];
        }
    DeleteObject(font);
    DeleteObject(seen);
    DeleteObject(drawn);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    std::printf("{\"differing\": %d, \"compared\": %d}\n", differing, compared);
    return 0;
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc < 2) {
        std::fprintf(stderr, "usage: uidriver dump|wait-visible|wait-ready|click|press|select|settext|key|close|top-window\n");
        return 2;
    }
    std::wstring command = argv[1];
    auto number = [&](int i, int fallback) { return argc > i ? static_cast<int>(wcstol(argv[i], nullptr, 0)) : fallback; };

    if (command == L"start-times") {
        int rounds = number(2, 10);
        std::vector<double> a, b;
        for (int i = 0; i < rounds; ++i) {
            a.push_back(startTime(argv[3]));
            b.push_back(startTime(argv[4]));
        }
        auto list = [](const std::vector<double>& v) {
            std::string out = "[";
            for (size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + std::to_string(v[i]);
            return out + "]";
        };
        std::printf("{\"a\": %s, \"b\": %s}\n", list(a).c_str(), list(b).c_str());
        return 0;
    }

    if (command == L"top-window") {
        if (argc < 5) return 2;
        return topWindow(number(2, 20000), argv[3], argv[4], argc > 5 && std::wstring(argv[5]) == L"close");
    }

    if (command == L"wait-visible") {
        LARGE_INTEGER freq, t0, t1;
        QueryPerformanceFrequency(&freq);
        QueryPerformanceCounter(&t0);
        DWORD timeout = static_cast<DWORD>(number(2, 30000)), start = GetTickCount();
        HWND main = waitMain(static_cast<int>(timeout), true);
        QueryPerformanceCounter(&t1);
        if (!main) return 1;
        // The window may show before its input controls are made (under the splash);
        // its thread takes a sent message only from its message loop, once they are.
        DWORD gone = GetTickCount() - start;
        DWORD_PTR answer = 0;
        if (!SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, gone < timeout ? timeout - gone : 1,
                                 &answer))
            return 1;
        LARGE_INTEGER t2;
        QueryPerformanceCounter(&t2);
        auto ms = [&](const LARGE_INTEGER& t) {
            return 1000.0 * static_cast<double>(t.QuadPart - t0.QuadPart) / static_cast<double>(freq.QuadPart);
        };
        std::printf("{\"waited_ms\": %.1f, \"answered_ms\": %.1f}\n", ms(t1), ms(t2));
        return 0;
    }

    HWND main = waitMain(command == L"dump" ? 0 : 30000, command != L"dump" && command != L"close");
    if (!main) {
        std::printf("no window\n");
        return 1;
    }
    if (command == L"dump") return dump(main);
    if (command == L"close") {
        PostMessageW(main, WM_CLOSE, 0, 0);
        return 0;
    }
    if (command == L"shows") {
        if (argc < 9) return 2;
        // "text": the system's window text colour.
        COLORREF rgb = static_cast<COLORREF>(wcstoul(argv[7], nullptr, 0));
        COLORREF colour = std::wstring(argv[7]) == L"text" ? GetSysColor(COLOR_WINDOWTEXT)
                                                            : RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
        return shows(main, number(2, 0), number(3, 0), number(4, 1), number(5, 1), number(6, 0) != 0, colour,
                     argv[8]);
    }
    if (command == L"wait-ready") {
        DWORD timeout = static_cast<DWORD>(number(2, 30000)), start = GetTickCount();
        while (GetTickCount() - start <= timeout) {
            // The editing frame's controls are hidden under the splash and disabled with
            // their frame: Command1 (tab index 26) shown and enabled means both are over.
            HWND quit = control(main, 126);
            if (quit && IsWindowVisible(quit) && IsWindowEnabled(quit)) return 0;
            Sleep(10);
        }
        return 1;
    }
    if (command == L"key") {
        SetForegroundWindow(main);
        Sleep(50);
        // Each argument is one chord, "0x12+0x45" for Alt+E: pressed in order, released in reverse.
        for (int i = 2; i < argc; ++i) {
            std::vector<WORD> keys;
            for (const wchar_t* p = argv[i]; *p;) {
                wchar_t* end = nullptr;
                keys.push_back(static_cast<WORD>(wcstol(p, &end, 0)));
                p = *end == L'+' ? end + 1 : end;
                if (end == p && *p) break;
            }
            std::vector<INPUT> in;
            for (WORD k : keys) {
                INPUT down{};
                down.type = INPUT_KEYBOARD;
                down.ki.wVk = k;
                in.push_back(down);
            }
            for (auto k = keys.rbegin(); k != keys.rend(); ++k) {
                INPUT up{};
                up.type = INPUT_KEYBOARD;
                up.ki.wVk = *k;
                up.ki.dwFlags = KEYEVENTF_KEYUP;
                in.push_back(up);
            }
            for (auto& event : in) {
                SendInput(1, &event, sizeof(INPUT));
                Sleep(30);
            }
            Sleep(50);
        }
        return 0;
    }

    HWND target = control(main, number(2, -1));
    if (!target) {
        std::printf("no control\n");
        return 1;
    }
    if (command == L"click") {
        clickAt(main, target);
    } else if (command == L"press") {
        // Posted, so a handler that opens a modal box does not hold the driver.
        if (_wcsicmp(className(target).c_str(), L"Edit") == 0) {
            PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
            PostMessageW(target, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
        } else {
            PostMessageW(target, BM_CLICK, 0, 0);
        }
    } else if (command == L"select") {
        SendMessageW(target, CB_SETCURSEL, static_cast<WPARAM>(number(3, 0)), 0);
        PostMessageW(GetParent(target), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(target), CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(target));
    } else if (command == L"settext") {
        std::wstring text = argc > 3 ? argv[3] : L"";
        SendMessageW(target, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    } else {
        std::fprintf(stderr, "unknown command\n");
        return 2;
    }
    return 0;
}
