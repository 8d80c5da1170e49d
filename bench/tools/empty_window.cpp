// A second floor: the same empty program, but it brings up the window stack that
// Tarvik.exe's window needs (common controls, COM, one hidden
// top-level window with a child), so the ratio shows what the job itself costs.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    HRESULT com = CoInitialize(nullptr);
    HWND window = CreateWindowExW(0, L"STATIC", L"floor", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                  nullptr, nullptr, instance, nullptr);
    HWND child = CreateWindowExW(0, L"BUTTON", L"ok", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, window,
                                 nullptr, instance, nullptr);
    DestroyWindow(child);
    DestroyWindow(window);
    if (SUCCEEDED(com)) CoUninitialize();
    return 0;
}
