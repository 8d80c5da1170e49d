// The program's entry: Main of the start-up unit.
#include <windows.h>

#include "platform/win32/win32.hpp"
#include "startup/probe.hpp"
#include "ui/model.hpp"
#include "ui/start.hpp"
#include "ui/win32/window.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    using namespace tarvik;
    // Before anything can load a DLL: none may come from beside the program.
    win32::restrictDllSearch();
    try {
        win32::ComScope com;
        win32::Platform platform;
        Services& os = platform.services();
        startUp(os);
        Tarvik model(os);
        // The form counts as loaded here, so Timer1's two seconds run from now. The real
        // window is built only once the start sequence hands over: an unattended run
        // ends before that and never pays for it, and the sequence's message boxes have
        // no owner anyway.
        const ULONGLONG loaded = ::GetTickCount64();
        startSequence(model);
        win32::MainWindow window(model, loaded);
        window.showCentred();
        return window.run();
    } catch (const Failure& failure) {
        ::MessageBoxW(nullptr, win32::widen(failure.description()).c_str(), L"Tarvik",
                      MB_OK | MB_ICONINFORMATION);
        return 1;
    }
}
