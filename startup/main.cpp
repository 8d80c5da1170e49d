// The program's entry: Main of the start-up unit.
#include <windows.h>

#include "platform/win32/win32.hpp"
#include "startup/probe.hpp"
#include "ui/model.hpp"
#include "ui/start.hpp"
#include "ui/win32/window.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    using namespace tarvik;
    try {
        win32::ComScope com;
        win32::Platform platform;
        Services& os = platform.services();
        startUp(os);
        Tarvik model(os);
        // Loading the window starts Timer1; the start sequence runs before anything is shown.
        win32::MainWindow window(model);
        startSequence(model);
        window.showCentred();
        return window.run();
    } catch (const Failure& failure) {
        ::MessageBoxW(nullptr, win32::widen(failure.description()).c_str(), L"Tarvik",
                      MB_OK | MB_ICONINFORMATION);
        return 1;
    }
}
