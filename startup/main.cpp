// The program's entry: Main of the start-up unit.
#include <windows.h>

#include "auto/unattended.hpp"
#include "form/form.hpp"
#include "platform/win32/win32.hpp"
#include "startup/start.hpp"
#include "sysaccess/probe.hpp"
#include "sysaccess/regimes.hpp"
#include "ui/chooser.hpp"
#include "ui/commands.hpp"
#include "ui/win32/chooser.hpp"
#include "ui/win32/window.hpp"

namespace {

// Skipped failures are meant to be survivable, not invisible.
void tellDebugger(const tarvik::Failure& skipped) {
    std::wstring text = L"Tarvik: skipped " + std::to_wstring(skipped.number()) + L" " +
                        tarvik::win32::widen(skipped.description()) + L"\n";
    ::OutputDebugStringW(text.c_str());
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    using namespace tarvik;
    setSkipSink(tellDebugger);
    try {
        win32::ComScope com;
        win32::Platform platform;
        Services& os = platform.services();
        startUp(os);

        Tarvik form(os);
        connectHandlers(form);
        // Held until the window is gone; every other end lets it go in endProgram.
        std::unique_ptr<HeldHive> target =
            targetSteps(form, platform.installations(), [](const std::vector<std::string>& found) {
                return win32::askInstallation(installationChoice(found));
            });
        // The form counts as loaded here, so Timer1's two seconds run from now. The real
        // window is built only once the start sequence hands over: an unattended run
        // ends before that and never pays for it, and the sequence's message boxes have
        // no owner anyway.
        const DWORD loaded = ::GetTickCount();
        startSequence(form);
        runUnattended(form);

        win32::MainWindow window(form, loaded);
        window.showCentred();
        return window.run();
    } catch (...) {
        Failure failure = failureOf(std::current_exception());
        ::MessageBoxW(nullptr, win32::widen(failure.description()).c_str(), L"Tarvik",
                      MB_OK | MB_ICONINFORMATION);
        return 1;
    }
}
