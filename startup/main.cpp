// The program's entry: Main of the start-up unit.
#include <windows.h>

#include <optional>

#include "auto/unattended.hpp"
#include "form/form.hpp"
#include "platform/win32/win32.hpp"
#include "startup/crash.hpp"
#include "startup/start.hpp"
#include "sysaccess/ending.hpp"
#include "sysaccess/errorlog.hpp"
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
    std::string ansi;
    try {
        ansi = tarvik::win32::narrowAnsi(text);
    } catch (const tarvik::Failure&) {
        return;
    }
    ::OutputDebugStringA(ansi.c_str());
}

// The one session and the log's system line, for the end's report of a hive
// that stays loaded (told from the platform's end, where no form is at hand).
tarvik::Session* endingSession = nullptr;

void reportUnload(const std::string& name, const tarvik::Failure& failure) {
    if (!endingSession) return;
    const std::string* host = endingSession->logHostText;
    tarvik::appendErrorLog(*endingSession, host ? *host : std::string(), tarvik::unloadFailure(name, failure));
}

// What the ends reach of the session (the crash filter, the report of a hive that
// stays loaded), for as long as it lives and not a moment after.
class SessionEnds {
public:
    explicit SessionEnds(tarvik::Session& os) : filter_(os) {
        endingSession = &os;
        tarvik::win32::setUnloadFailureSink(reportUnload);
    }
    ~SessionEnds() {
        tarvik::win32::setUnloadFailureSink(nullptr);
        endingSession = nullptr;
    }
    SessionEnds(const SessionEnds&) = delete;
    SessionEnds& operator=(const SessionEnds&) = delete;

private:
    tarvik::CrashFilter filter_;
};

// The log's system line is the form's label, and only while the form is there.
struct HostLine {
    tarvik::Session& os;
    ~HostLine() { os.logHostText = nullptr; }
};

// Everything after the platform is up. Every end after a failure, this catch-all's
// too, is endAfterFailure: quiet, it goes to the error log, never into a box.
int runProgram(tarvik::win32::Platform& platform, const tarvik::Switches& switches) {
    using namespace tarvik;
    Session os(platform.services());
    os.quiet = switches.quiet;
    const SessionEnds ends(os);
    std::optional<Tarvik> form;
    const HostLine hostLine{os};
    try {
        startUp(os);
        form.emplace(os);
        os.logHostText = &form->L_OS.caption;
        connectHandlers(*form);
        // A wrong line does nothing at all, not even the recovery of hives.
        usageSteps(*form, switches);
        staleHiveSteps(*form, platform.installations());
        // Held until the window is gone; every other end lets it go in endProgram.
        std::unique_ptr<HeldHive> target = targetSteps(
            *form, platform.installations(), switches, [](const std::vector<std::string>& found) {
                return win32::askInstallation(installationChoice(found));
            });
        // The form counts as loaded here, so Timer1's two seconds run from now. The real
        // window is built only once the start sequence hands over: an unattended run
        // ends before that and never pays for it, and the sequence's message boxes have
        // no owner anyway.
        const DWORD loaded = ::GetTickCount();
        // A run that ends unattended draws neither picture. Begun after the choice of
        // a target: under Wine, on two cores, with the thread started before the search
        // of a Windows PE, the choice's dialog never showed.
        if (!switches.autoMode) form->decodeWindowPicturesAhead();
        startSequence(*form);
        runUnattended(*form, switches);

        windowSteps(*form);
        win32::MainWindow window(*form, loaded);
        window.showCentred();
        int code = window.run();
        return releaseTarget(*form, target, form->exitCode != 0 ? form->exitCode : code);
    } catch (...) {
        endAfterFailure(os, failureOf(std::current_exception()), EndBox{});
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    using namespace tarvik;
    // Read once, before anything can fail: -QUIET decides how every end is told.
    const Switches switches = readCommandLine(win32::commandArguments());
    // No "insert a disk" box, no crash dialog: nobody is there to answer them.
    if (switches.quiet) ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    // Before anything can load a DLL: none may come from beside the program.
    win32::restrictDllSearch();
    setSkipSink(tellDebugger);
    try {
        win32::Platform platform;
        return runProgram(platform, switches);
    } catch (...) {
        // The platform itself could not be built: there is no log to write.
        Failure failure = failureOf(std::current_exception());
        if (!switches.quiet) win32::showMessageBox(failure.description(), "Tarvik", MB_OK | MB_ICONINFORMATION);
        return exitCodeFor(failure);
    }
}
