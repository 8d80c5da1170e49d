// A floor for the window's start (bench/window_start.py): the child windows that
// Tarvik's window has (its 17 input controls: text boxes, check boxes, the list,
// the buttons; its 11 labels and the OS line as static controls, each label just
// before its input; the logo box, owner-drawn), with the same classes, styles,
// texts, font, places and the same manifest (common controls 6, per-monitor DPI),
// in a window of the same size, and nothing else: no form, no start sequence, no
// registry, no pictures. Shown, then pumping messages until it is closed.
#include <windows.h>
#include <commctrl.h>

namespace {

LRESULT CALLBACK floorProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_DRAWITEM) {
        // The logo box: its white ground in its border, as Tarvik paints it.
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
        FillRect(item->hDC, &item->rcItem, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        FrameRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_WINDOWFRAME));
        return TRUE;
    }
    if (m == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

struct Child {
    const wchar_t* cls;
    DWORD style, exStyle;
    int x, y, w, h;  // client pixels at 96 dpi, as Tarvik places them
    const wchar_t* text;
};

constexpr DWORD kEdit = WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD kCheck = WS_TABSTOP | BS_3STATE;
constexpr DWORD kPush = WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kLabel = SS_LEFT;
const Child kChildren[] = {
    {L"STATIC", SS_CENTER | SS_NOPREFIX, 0, 16, 24, 433, 17, L"Microsoft Windows 7 64bit [6.1]"},
    {L"BUTTON", kCheck, 0, 136, 47, 89, 17, L"查看备份(&E)"},
    {L"STATIC", kLabel, 0, 16, 48, 81, 16, L"预设方案："},
    {L"COMBOBOX", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 16, 64, 209, 220, nullptr},
    {L"STATIC", SS_OWNERDRAW, 0, 24, 96, 193, 185, L"商标"},
    {L"STATIC", kLabel, 0, 240, 48, 73, 16, L"商标："},
    {L"EDIT", kEdit | ES_READONLY, WS_EX_CLIENTEDGE, 240, 64, 209, 18, L"OEMLOGO.BMP"},
    {L"STATIC", kLabel, 0, 240, 88, 73, 16, L"制造商："},
    {L"EDIT", kEdit, WS_EX_CLIENTEDGE, 240, 104, 209, 18, L""},
    {L"STATIC", kLabel, 0, 240, 128, 73, 16, L"型号："},
    {L"EDIT", kEdit, WS_EX_CLIENTEDGE, 240, 144, 209, 18, L""},
    {L"STATIC", kLabel, 0, 240, 168, 73, 16, L"服务时间："},
    {L"EDIT", kEdit, WS_EX_CLIENTEDGE, 240, 184, 209, 18, L""},
    {L"STATIC", kLabel, 0, 240, 208, 89, 16, L"服务电话："},
    {L"EDIT", kEdit, WS_EX_CLIENTEDGE, 240, 224, 209, 18, L""},
    {L"STATIC", kLabel, 0, 240, 248, 73, 16, L"支持链接："},
    {L"EDIT", kEdit, WS_EX_CLIENTEDGE, 240, 264, 209, 18, L""},
    {L"STATIC", kLabel, 0, 16, 288, 73, 16, L"注册单位："},
    {L"EDIT", kEdit, WS_EX_CLIENTEDGE, 16, 304, 209, 18, L""},
    {L"STATIC", kLabel, 0, 240, 288, 73, 16, L"注册用户："},
    {L"EDIT", kEdit, WS_EX_CLIENTEDGE, 240, 304, 209, 18, L""},
    {L"STATIC", kLabel, 0, 16, 328, 433, 16, L"Win7登录界面：建议使用分辨率为：1024*768[您的屏幕分辨率]的图片。"},
    {L"EDIT", kEdit | ES_READONLY, WS_EX_CLIENTEDGE, 16, 344, 273, 18, L"BACK.JPG"},
    {L"BUTTON", kCheck, 0, 296, 344, 73, 17, L"修改界面"},
    {L"BUTTON", kCheck, 0, 376, 344, 73, 17, L"恢复默认"},
    {L"BUTTON", kPush, 0, 16, 368, 97, 33, L"退出程序(&Q)"},
    {L"BUTTON", kPush, 0, 128, 368, 97, 33, L"帮助支持(&H)"},
    {L"BUTTON", kPush, 0, 240, 368, 97, 33, L"备份OEM(&B)"},
    {L"BUTTON", kPush, 0, 352, 368, 97, 33, L"保存OEM(&S)"},
};

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = L"TarvikWindowFloor";
    wc.lpfnWndProc = floorProc;
    RegisterClassExW(&wc);
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"floor",
                                WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN,
                                (GetSystemMetrics(SM_CXSCREEN) - 472) / 2, (GetSystemMetrics(SM_CYSCREEN) - 444) / 2,
                                472, 444, nullptr, nullptr, instance, nullptr);
    int id = 100;
    for (const Child& c : kChildren) {
        HWND child = CreateWindowExW(c.exStyle, c.cls, c.text ? c.text : L"", WS_CHILD | WS_CLIPSIBLINGS | WS_VISIBLE | c.style,
                                     c.x, c.y, c.w, c.h, hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id++)),
                                     instance, nullptr);
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (!c.text) SendMessageW(child, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"--------------我的OEM----------------"));
    }
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (IsDialogMessageW(hwnd, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    DeleteObject(font);
    return 0;
}
