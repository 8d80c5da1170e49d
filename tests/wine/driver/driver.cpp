// driver.exe [OPTION...] STEP [ARGUMENT...] [STEP [ARGUMENT...]]...
//   --start none|host|form|all  the start sequence's steps to run after the form
//                               is built: none, hostSteps, hostSteps and
//                               formSteps, or the whole startSequence and windowSteps (none)
//   --screen W H                the screen's size in pixels (ScreenOverride)
//   --refuse NAME               the registry refuses to set NAME (RefusingRegistry)
//   --deny_key KEY              a DACL on HKLM\KEY (native view) that denies setting values
//   --leaks N                   the steps once, then N times more, and the GDI, USER
//                               and handle counts before and after those N runs
// Prints {"step": ..., "args": [...], "ok": true, ...} or {..., "failure": {"number":
// N, "description": ...}} for every step, then {"step": "finished"}.
#include "tests/wine/driver/driver.hpp"

#include <windows.h>
#include <aclapi.h>
#include <shellapi.h>

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <optional>
#include <vector>

#include "platform/win32/win32.hpp"
#include "startup/start.hpp"
#include "support/decorators.hpp"
#include "sysaccess/probe.hpp"
#include "sysaccess/regimes.hpp"
#include "ui/commands.hpp"

namespace tarvik::driver {

// The JSON object stays open in body_ so that members can be added; write() supplies the closing
// brace.
Record::Record(std::string_view step) : body_("{\"step\": " + quoted(step)) {}

// The value goes in as it stands, so it must already be valid JSON; text() quotes its value first.
// Returning the record lets calls be chained.
Record& Record::json(std::string_view key, std::string_view value) {
    body_ += ", " + quoted(key) + ": ";
    body_ += value;
    return *this;
}

Record& Record::text(std::string_view key, std::string_view value) { return json(key, quoted(value)); }
Record& Record::number(std::string_view key, int64_t value) { return json(key, std::to_string(value)); }
Record& Record::flag(std::string_view key, bool value) { return json(key, value ? "true" : "false"); }

Record& Record::failure(const Failure& f) {
    return json("failure", "{\"number\": " + std::to_string(f.number()) +
                               ", \"description\": " + quoted(f.description()) + "}");
}

// Flushed at once, so that the records of finished steps reach the reader even if a later step
// brings the process down.
void Record::write() const {
    std::string line = body_ + "}\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Read as unsigned char so that bytes from 0x80 up give an index of 0 to 15: 0xAF becomes
    // "af".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string numberPair(int64_t first, int64_t second) {
    std::string out = "[";
    out += std::to_string(first);
    out += ", ";
    out += std::to_string(second);
    return out + "]";
}

std::string pictureSize(const PictureRef& picture) {
    return picture ? numberPair(picture->width(), picture->height()) : "null";
}

namespace {

// Created on first use, because Steps objects in other source files register during static
// initialization, whose order across files is not fixed. The keys are views and own no text, so
// the names must outlive the table, as string literals do.
std::map<std::string_view, Step>& table() {
    static std::map<std::string_view, Step> steps;
    return steps;
}

}  // namespace

Steps::Steps(std::initializer_list<Step> steps) {
    // emplace leaves an existing entry alone, so the first step registered under a name stays.
    for (const Step& step : steps) table().emplace(step.name, step);
}

const Step* findStep(std::string_view name) {
    auto found = table().find(name);
    // The pointer stays good while more steps are added, since map entries do not move. Planned
    // relies on that.
    return found == table().end() ? nullptr : &found->second;
}

namespace {

struct Options {
    std::string start = "none";
    std::optional<std::pair<int, int>> screen;
    std::optional<std::string> refused;
    std::optional<std::string> deniedKey;
    int leaks = 0;
};

struct Planned {
    const Step* step;
    std::vector<std::string> arguments;
};

// Reports a command line that cannot be run as a failure record numbered -1 and leaves with code
// 2. std::exit does not destroy the callers' locals.
[[noreturn]] void stop(std::string_view what, const std::string& detail) {
    Record(what).failure(Failure(-1, detail)).write();
    std::exit(2);
}

// Options first, then the steps with their arguments, all checked before any runs.
std::vector<Planned> plan(const std::vector<std::string>& words, Options& options) {
    size_t i = 0;
    // Takes the next word as the option's value and moves i past it, so an option with two values
    // calls this twice.
    auto value = [&](const std::string& option) -> const std::string& {
        if (i >= words.size()) stop(option, "a value is missing");
        return words[i++];
    };
    // The first word without a leading "--" ends the options. From there on such words are step
    // names or arguments, even if they begin with dashes.
    while (i < words.size() && words[i].rfind("--", 0) == 0) {
        std::string option = words[i++];
        if (option == "--start") {
            options.start = value(option);
            if (options.start != "none" && options.start != "host" && options.start != "form" &&
                options.start != "all")
                stop(option, "none, host, form or all");
        } else if (option == "--screen") {
            // Read before the height because the order of the calls decides which word is which. A
            // word that is no number makes stoi throw a logic_error, which main reports.
            int width = std::stoi(value(option));
            options.screen = {{width, std::stoi(value(option))}};
        } else if (option == "--refuse") {
            options.refused = value(option);
        } else if (option == "--deny_key") {
            options.deniedKey = value(option);
        } else if (option == "--leaks") {
            options.leaks = std::stoi(value(option));
        } else {
            stop(option, "no such option");
        }
    }
    std::vector<Planned> steps;
    while (i < words.size()) {
        const Step* step = findStep(words[i]);
        if (!step) stop(words[i], "no such step");
        size_t first = i + 1;
        // A step that takes all that follows must be the last on the line. Otherwise the count is
        // the step's own: with one argument at word 2, first is 3 and the next step is looked for
        // at word 4.
        size_t count = step->arguments == kAllThatFollow ? words.size() - first : size_t(step->arguments);
        // Must come before the iterators below are formed, which would otherwise run past the end
        // of words.
        if (first + count > words.size()) stop(words[i], "arguments are missing");
        steps.push_back({step, {words.begin() + first, words.begin() + first + count}});
        i = first + count;
    }
    return steps;
}

std::string argumentList(const std::vector<std::string>& arguments) {
    std::string out = "[";
    for (size_t i = 0; i < arguments.size(); ++i) out += (i ? ", " : "") + quoted(arguments[i]);
    return out + "]";
}

// A step that throws does not stop the run: its record gets "failure" in place of "ok", keeps the
// members added before the throw, and the next step follows.
void runStep(Context& context, const Planned& planned) {
    Record out(planned.step->name);
    out.json("args", argumentList(planned.arguments));
    try {
        planned.step->run(context, planned.arguments, out);
        out.flag("ok", true);
    } catch (const std::exception&) {
        out.failure(failureOf(std::current_exception()));
    }
    out.write();
}

// Everyone may read the key, no one may set its values or add keys below it.
void denySetValue(const std::string& key) {
    win32::UniqueKey handle;
    // WRITE_DAC is all that replacing the DACL needs. KEY_WOW64_64KEY picks the 64-bit view even
    // for a 32-bit driver.
    LONG opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, win32::widen(key).c_str(), 0,
                                WRITE_DAC | KEY_WOW64_64KEY, handle.put());
    if (opened != ERROR_SUCCESS) throw win32::systemFailure(opened);
    PSID sid = nullptr;
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &sid))
        throw win32::lastErrorFailure();
    // Owned from here on, so the throws below free the SID too.
    std::unique_ptr<void, decltype(&FreeSid)> everyone(sid, FreeSid);
    // Zeroed entries mean no inheritance, so keys below this one do not take these entries over.
    // The denied and granted rights do not overlap.
    EXPLICIT_ACCESSW entries[2] = {};
    entries[0].grfAccessPermissions = KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
    entries[0].grfAccessMode = DENY_ACCESS;
    entries[1].grfAccessPermissions = KEY_READ;
    entries[1].grfAccessMode = GRANT_ACCESS;
    for (auto& entry : entries) {
        entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
        // With TRUSTEE_IS_SID this field is read as a pointer to the SID, not as a name, hence the
        // cast.
        entry.Trustee.ptstrName = static_cast<LPWSTR>(everyone.get());
    }
    PACL made = nullptr;
    // No old ACL is passed in, so the new one holds just these two entries and replaces what the
    // key had.
    DWORD result = SetEntriesInAclW(2, entries, nullptr, &made);
    if (result != ERROR_SUCCESS) throw win32::systemFailure(result);
    std::unique_ptr<ACL, decltype(&LocalFree)> acl(made, LocalFree);
    SECURITY_DESCRIPTOR sd;
    InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
    // The descriptor stores a pointer to the ACL, not a copy, so acl must live until
    // RegSetKeySecurity returns.
    SetSecurityDescriptorDacl(&sd, TRUE, acl.get(), FALSE);
    LONG applied = RegSetKeySecurity(handle.get(), DACL_SECURITY_INFORMATION, &sd);
    if (applied != ERROR_SUCCESS) throw win32::systemFailure(applied);
}

struct Counts {
    DWORD gdi, user, handles;
    uintptr_t nextHandle, nextGdi;
};

// Where the counters read 0 (Wine), the slot that a new object gets tells the
// same: freed slots are handed out again, so it only climbs when objects leak.
Counts counts() {
    Counts c{};
    c.gdi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    c.user = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    // The largest DWORD marks a failed query, so that it cannot be taken for a count of 0.
    if (!GetProcessHandleCount(GetCurrentProcess(), &c.handles)) c.handles = static_cast<DWORD>(-1);
    // The probe objects are made after the counters are read and released at once, so they do not
    // add to the figures.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    c.nextHandle = reinterpret_cast<uintptr_t>(event);
    CloseHandle(event);
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    // The low word of a GDI handle is its slot; the upper bits can change when a slot is reused
    // and would hide that it is the same.
    c.nextGdi = reinterpret_cast<uintptr_t>(brush) & 0xFFFF;
    DeleteObject(brush);
    return c;
}

std::vector<std::string> commandWords() {
    int count = 0;
    // The wide command line keeps characters that the ANSI code page lacks. The array and its
    // strings are one allocation, so the words are copied before the single LocalFree.
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> words;
    for (int i = 1; i < count; ++i) words.push_back(win32::narrow(wide[i]));
    LocalFree(wide);
    return words;
}

}  // namespace

}  // namespace tarvik::driver

int main() {
    using namespace tarvik;
    using namespace tarvik::driver;
    Options options;
    std::vector<Planned> steps;
    try {
        // Planned before the platform is set up, so a mistake in the command line ends the run
        // with nothing changed.
        steps = plan(commandWords(), options);
    } catch (const std::logic_error&) {
        stop("command line", "a number is expected");
    }

    // Declared before the platform so that it is destroyed after it.
    win32::ComScope com;
    win32::Platform platform;
    Session real(platform.services());
    // Done on the real session before startUp, so the start sequence already meets the denied key.
    // A Failure here is recorded and the run goes on.
    if (options.deniedKey) {
        Record out("deny_key");
        try {
            denySetValue(*options.deniedKey);
            out.flag("ok", true);
        } catch (const Failure& f) {
            out.failure(f);
        }
        out.write();
    }
    // The two decorators live in main's own scope because the session built from them must not
    // outlive them. An empty one passes null below and so keeps the real service.
    std::optional<support::ScreenOverride> screen;
    if (options.screen) screen.emplace(real.system, options.screen->first, options.screen->second);
    std::optional<support::RefusingRegistry> refusing;
    if (options.refused) refusing.emplace(real.registry, real.ansi.toAnsi(*options.refused));
    Session os = support::replaced(real, {.registry = refusing ? &*refusing : nullptr,
                                           .system = screen ? &*screen : nullptr});

    // As the entry does, up to where it shows the window.
    Record start("start");
    try {
        startUp(os);
    } catch (const std::exception&) {
        start.failure(failureOf(std::current_exception())).write();
        return 2;
    }
    Tarvik w(os);
    connectHandlers(w);
    if (options.start == "all") {
        startSequence(w);
        windowSteps(w);
    } else if (options.start != "none") {
        // hostSteps gives the version that formSteps needs, so the order is fixed. With "all" the
        // record has no version.
        float version = hostSteps(w);
        start.text("version", formatNumber(version));
        if (options.start == "form") formSteps(w, version);
    }
    start.number("OS_Bit", os.OS_Bit).flag("LogonUI_Off", w.LogonUI_Off).write();

    Context context{os, w};
    for (const Planned& planned : steps) runStep(context, planned);
    // The steps have already run once, so what they set up on first use is in the first count.
    // With --leaks 10 they run 11 times in all, and growth between the counts comes from the last
    // 10.
    if (options.leaks > 0) {
        Counts before = counts();
        for (int n = 0; n < options.leaks; ++n)
            for (const Planned& planned : steps) runStep(context, planned);
        Counts after = counts();
        Record("leaks")
            .json("gdi", numberPair(before.gdi, after.gdi))
            .json("user", numberPair(before.user, after.user))
            .json("handles", numberPair(before.handles, after.handles))
            .json("slot", numberPair(before.nextHandle, after.nextHandle))
            .json("gdislot", numberPair(before.nextGdi, after.nextGdi))
            .write();
    }
    Record("finished").write();
    return 0;
}
