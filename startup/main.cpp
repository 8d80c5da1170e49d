// The program's entry: Main of the start-up unit.
#include <windows.h>

#include <optional>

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

// Skipped failures are meant to be survivable, not invisible. The ANSI form is the
// one every debugger (and Wine's debug channel) shows; the wide one is not on all.
void tellDebugger(const tarvik::Failure& skipped) {
    std::wstring text = tarvik::win32::widen("Tarvik: skipped " + std::to_string(skipped.number()) +
                                             " " + skipped.description() + "\n");
    int n = ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, "?", nullptr);
    if (n <= 0) return;
    std::string ansi(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, ansi.data(), n, "?", nullptr);
    ::OutputDebugStringA(ansi.c_str());
}

// Everything after the platform is up. Quiet, a failure that nothing else caught
// goes to the error log instead of a message box.
int runProgram(tarvik::win32::Platform& platform) {
    using namespace tarvik;
    Services& os = platform.services();
    const Switches switches = readSwitches(os);
    std::optional<Tarvik> form;
    try {
        startUp(os);
        form.emplace(os);
        os.logHostText = &form->L_OS.caption;
        connectHandlers(*form);
        // Held until the window is gone; every other end lets it go in endProgram.
        std::unique_ptr<HeldHive> target =
            targetSteps(*form, platform.installations(), [](const std::vector<std::string>& found) {
                return win32::askInstallation(installationChoice(found));
            });
        // The form counts as loaded here, so Timer1's two seconds run from now. The real
        // window is built only once the start sequence hands over: an unattended run
        // ends before that and never pays for it, and the sequence's message boxes have
        // no owner anyway.
        const DWORD loaded = ::GetTickCount();
        startSequence(*form);
        runUnattended(*form, switches);

        windowSteps(*form);
        win32::MainWindow window(*form, loaded);
        window.showCentred();
        int code = window.run();
        return form->exitCode != 0 ? form->exitCode : code;
    } catch (...) {
        if (!os.quiet) throw;
        Failure failure = failureOf(std::current_exception());
        appendErrorLog(os, form ? form->L_OS.caption : std::string(), failure);
        return exitCodeFor(failure);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    using namespace tarvik;
    // Before anything can load a DLL: none may come from beside the program.
    win32::restrictDllSearch();
    setSkipSink(tellDebugger);
    try {
        win32::Platform platform;
        return runProgram(platform);
    } catch (...) {
        Failure failure = failureOf(std::current_exception());
        ::MessageBoxW(nullptr, win32::widen(failure.description()).c_str(), L"Tarvik",
                      MB_OK | MB_ICONINFORMATION);
        return exitCodeFor(failure);
    }
}
