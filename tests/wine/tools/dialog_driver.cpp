// Drives an open or save file dialog of another program in the same Wine session
// (or Windows desktop): waits for it, reports it, optionally picks a file type and
// types into the file-name box, then presses OK or Cancel and waits for it to close.
//
//   dialog_driver.exe [--timeout MS] [--filter N] [--type TEXT] --ok|--cancel|--none
//
//   --timeout MS  how long to wait for the dialog (default 20000)
//   --filter N    select the N-th entry (from 1) of the file-type list first
//   --type TEXT   put TEXT (UTF-8, e.g. a full path) into the file-name box
//   --ok          press OK ("打开"/"保存"); --cancel presses Cancel; --none leaves it open
//
// Prints UTF-8 lines: title=<dialog caption>, filter=<file-type entry shown, from
// 1; 0 without a list>, then after pressing: closed=1 when the dialog went away
// within 10 s, else closed=0. Exit 0 when a dialog was found, 1 on time-out, 2 on
// a bad command line.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kFileTypeList = 0x470;   // cmb1
constexpr int kFileNameCombo = 0x47c;  // cmb13, explorer style
constexpr int kFileNameEdit = 0x480;   // edt1, older style

std::string utf8(const std::wstring& text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
    return out;
}

HWND fileNameBox(HWND dialog) {
    if (HWND box = GetDlgItem(dialog, kFileNameCombo)) return box;
    return GetDlgItem(dialog, kFileNameEdit);
}

BOOL CALLBACK findDialog(HWND window, LPARAM found) {
    wchar_t cls[32] = {};
    GetClassNameW(window, cls, 32);
    if (std::wcscmp(cls, L"#32770") == 0 && IsWindowVisible(window) && fileNameBox(window) &&
        GetDlgItem(window, IDOK)) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

int main(int, char**) {
    // The wide command line keeps a typed path's characters whatever the code page.
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    int timeout = 20000, filter = 0;
    std::wstring typed;
    bool type = false;
    int press = -1;  // IDOK, IDCANCEL or 0 for none
    for (int i = 1; i < argc; ++i) {
        std::wstring a = argv[i];
        if (a == L"--timeout" && i + 1 < argc) timeout = _wtoi(argv[++i]);
        else if (a == L"--filter" && i + 1 < argc) filter = _wtoi(argv[++i]);
        else if (a == L"--type" && i + 1 < argc) type = true, typed = argv[++i];
        else if (a == L"--ok") press = IDOK;
        else if (a == L"--cancel") press = IDCANCEL;
        else if (a == L"--none") press = 0;
    }
    if (press < 0) {
        std::fprintf(stderr, "usage: dialog_driver [--timeout MS] [--filter N] [--type TEXT] --ok|--cancel|--none\n");
        return 2;
    }

    HWND dialog = nullptr;
    for (int waited = 0; !dialog && waited <= timeout; waited += 50) {
        EnumWindows(findDialog, reinterpret_cast<LPARAM>(&dialog));
        if (!dialog) Sleep(50);
    }
    if (!dialog) {
        std::printf("none\n");
        return 1;
    }
    Sleep(200);  // let the dialog finish filling its lists

    wchar_t title[512] = {};
    GetWindowTextW(dialog, title, 512);
    HWND types = GetDlgItem(dialog, kFileTypeList);
    if (types && filter > 0) {
        SendMessageW(types, CB_SETCURSEL, filter - 1, 0);
        // The dialog takes the new type on CBN_SELENDOK, as after a user's choice.
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(dialog, WM_COMMAND, MAKEWPARAM(kFileTypeList, CBN_SELENDOK),
                            reinterpret_cast<LPARAM>(types), SMTO_ABORTIFHUNG, 5000, &ignored);
    }
    LRESULT shown = types ? SendMessageW(types, CB_GETCURSEL, 0, 0) : -1;
    std::printf("title=%s\nfilter=%d\n", utf8(title).c_str(), shown < 0 ? 0 : int(shown) + 1);
    std::fflush(stdout);

    if (type) SendMessageW(fileNameBox(dialog), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed.c_str()));
    if (press) {
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(press, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, press)));
        bool closed = false;
        for (int waited = 0; waited < 10000 && !closed; waited += 50) {
            closed = !IsWindow(dialog) || !IsWindowVisible(dialog);
            if (!closed) Sleep(50);
        }
        std::printf("closed=%d\n", closed ? 1 : 0);
    }
    LocalFree(argv);
    return 0;
}
