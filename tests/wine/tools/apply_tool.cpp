// Drives the apply and backup operations on the real platform, the way the start
// sequence leaves the window, and prints what happened as UTF-8 lines.
//   apply_tool.exe [screen W H] [refuse NAME] [deny_key KEY] [leaks N] COMMAND...
// COMMAND: input_ini PATH | input_reg | set_check C|M VALUE | set_back PATH | save | backup
//   screen W H     the screen's size in twips, for the choice of the built-in picture
//   refuse NAME    the registry refuses to set the value NAME (ERROR_ACCESS_DENIED)
//   deny_key KEY   a DACL on HKLM\KEY (native view) that denies setting values
//   leaks N        runs the commands once, then N times more, and prints the
//                  GDI, USER and handle counts before and after those N runs
#include <windows.h>
#include <aclapi.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "form/form.hpp"
#include "platform/win32/win32.hpp"
#include "profile/apply.hpp"
#include "profile/backup.hpp"
#include "profile/loaders.hpp"
#include "profile/profile.hpp"
#include "startup/start.hpp"
#include "sysaccess/probe.hpp"
#include "ui/commands.hpp"
#include "sysaccess/regimes.hpp"

namespace {

using namespace tarvik;

// Forwards each System call to inner_, but lets a positive width_ or height_ replace the real
// screen size. inner_ is held by reference, so the wrapped System must outlive this object.
class ScreenOverride : public System {
public:
    ScreenOverride(System& inner, double width, double height)
        : inner_(inner), width_(width), height_(height) {}
    void messageBox(const std::string& t, int i, const std::string& c) override { inner_.messageBox(t, i, c); }
    // The exit after the inner call keeps the [[noreturn]] promise even if that call comes back.
    [[noreturn]] void endProgram() override {
        inner_.endProgram();
        std::exit(1);
    }
    void startProcess(const std::string& c, int s) override { inner_.startProcess(c, s); }
    std::string environment(const std::string& n) override { return inner_.environment(n); }
    uint32_t expandEnvironmentStrings(std::string_view s, char* d, uint32_t c) override {
        return inner_.expandEnvironmentStrings(s, d, c);
    }
    std::string programDirectory() override { return inner_.programDirectory(); }
    std::string windowsDirectory() override { return inner_.windowsDirectory(); }
    std::string programName() override { return inner_.programName(); }
    Version programVersion() override { return inner_.programVersion(); }
    std::string commandArguments() override { return inner_.commandArguments(); }
    LocalTime localTime() override { return inner_.localTime(); }
    std::string formatDateTime(const LocalTime& t) override { return inner_.formatDateTime(t); }
    // Each axis falls back on its own: "screen 12000 0" reports a width of 12000 and the real
    // height. Text that atof cannot read gives 0 and so also leaves the real value.
    double screenWidthTwips() override { return width_ > 0 ? width_ : inner_.screenWidthTwips(); }
    double screenHeightTwips() override { return height_ > 0 ? height_ : inner_.screenHeightTwips(); }
    int twipsPerPixelX() override { return inner_.twipsPerPixelX(); }
    int twipsPerPixelY() override { return inner_.twipsPerPixelY(); }
    uint32_t windowColor() override { return inner_.windowColor(); }
    uint32_t windowTextColor() override { return inner_.windowTextColor(); }
    std::vector<uint8_t> customResource(int id) override { return inner_.customResource(id); }

private:
    System& inner_;
    double width_, height_;
};

// The real registry, except that one value name's writes are refused.
class RefusingKey : public RegistryKey {
public:
    // refused is kept as a reference to the string in RefusingRegistry, so a key must not outlive
    // the registry object that opened it.
    RefusingKey(std::unique_ptr<RegistryKey> inner, const std::string& refused)
        : inner_(std::move(inner)), refused_(refused) {}
    int32_t queryValue(std::string_view n, uint32_t& t, std::span<uint8_t> b, uint32_t& s) override {
        return inner_->queryValue(n, t, b, s);
    }
    int32_t setValue(std::string_view n, uint32_t t, std::span<const uint8_t> d) override {
        // The comparison ignores case, as the registry does for value names. The name is copied
        // into a std::string first because a string_view need not end in a NUL, which lstrcmpiA
        // requires.
        if (lstrcmpiA(std::string(n).c_str(), refused_.c_str()) == 0) return ERROR_ACCESS_DENIED;
        return inner_->setValue(n, t, d);
    }
    int32_t deleteValue(std::string_view n) override { return inner_->deleteValue(n); }

private:
    std::unique_ptr<RegistryKey> inner_;
    const std::string& refused_;
};

// Opens keys through the wrapped registry and puts a RefusingKey around each one that opens, so a
// refusal shows up at the write and not at the open.
class RefusingRegistry : public Registry {
public:
    RefusingRegistry(Registry& inner) : inner_(inner) {}
    // Keys read this through their reference at the time of each write, so a change also affects
    // keys that are already open.
    std::string refused;
    int32_t openKey(uint32_t root, std::string_view sub, uint32_t access,
                    std::unique_ptr<RegistryKey>& key) override {
        std::unique_ptr<RegistryKey> real;
        int32_t rc = inner_.openKey(root, sub, access, real);
        // The caller's key is filled only on success; on an error it stays untouched and the real
        // code is returned.
        if (rc == 0) key = std::make_unique<RefusingKey>(std::move(real), refused);
        return rc;
    }

private:
    Registry& inner_;
};

// Replaces the key's whole DACL with one that lets Everyone read but not set values or create
// subkeys. The previous DACL is not saved, so the change stays on the key after the tool ends.
void denySetValue(const std::string& key) {
    HKEY h = nullptr;
    // WRITE_DAC is the right that RegSetKeySecurity needs to replace a DACL. KEY_WOW64_64KEY
    // selects the 64-bit view even when the tool is a 32-bit process.
    LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, WRITE_DAC | KEY_WOW64_64KEY, &h);
    if (rc != ERROR_SUCCESS) {
        std::printf("deny_key open %ld\n", rc);
        return;
    }
    win32::UniqueKey owner(h);
    PSID everyone = nullptr;
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
    EXPLICIT_ACCESSA entries[2] = {};
    entries[0].grfAccessPermissions = KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
    entries[0].grfAccessMode = DENY_ACCESS;
    entries[0].Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entries[0].Trustee.ptstrName = static_cast<LPSTR>(everyone);
    // A right that no entry grants is refused, so without this grant the key could not even be
    // read, and the operations would fail earlier than at the write.
    entries[1].grfAccessPermissions = KEY_READ;
    entries[1].grfAccessMode = GRANT_ACCESS;
    entries[1].Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entries[1].Trustee.ptstrName = static_cast<LPSTR>(everyone);
    PACL acl = nullptr;
    // With no old ACL passed in, the result holds just these two entries; nothing from the key's
    // present DACL is merged.
    DWORD set = SetEntriesInAclA(2, entries, nullptr, &acl);
    SECURITY_DESCRIPTOR sd;
    InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
    // The descriptor only points at acl, so acl must not be freed until RegSetKeySecurity has used
    // it.
    SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE);
    LONG applied = RegSetKeySecurity(h, DACL_SECURITY_INFORMATION, &sd);
    // Both numbers are error codes, so "deny_key acl 0 set 0" means that the DACL is in place.
    std::printf("deny_key acl %lu set %ld\n", set, applied);
    if (acl) LocalFree(acl);
    if (everyone) FreeSid(everyone);
}

// A snapshot for the leak check: three object totals, then the values a freshly made handle and
// GDI object received.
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
    // A failed query becomes 4294967295, which cannot be mistaken for a real count or for a
    // counter that reads 0.
    if (!GetProcessHandleCount(GetCurrentProcess(), &c.handles)) c.handles = static_cast<DWORD>(-1);
    // The event exists only to show which handle value comes next. It is closed at once, so that
    // taking a snapshot leaks nothing itself.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    c.nextHandle = reinterpret_cast<uintptr_t>(event);
    CloseHandle(event);
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    // The low 16 bits of a GDI handle are its table slot, while the upper bits change as a slot is
    // reused. Thus 0x1A0500C3 and 0x1B0500C3 both give slot 0x00C3 and compare as equal.
    c.nextGdi = reinterpret_cast<uintptr_t>(brush) & 0xFFFF;
    DeleteObject(brush);
    return c;
}

// Runs one command and turns a Failure into a printed line, so the commands after it still run.
// Other exception types pass through. The flush gets the line out even if a later command ends the
// process abruptly.
void report(const char* what, const std::function<void()>& step) {
    try {
        step();
        std::printf("ok %s\n", what);
    } catch (const Failure& f) {
        std::printf("failure %ld %s\n", static_cast<long>(f.number()), f.description().c_str());
    }
    std::fflush(stdout);
}

}  // namespace

int main() {
    std::vector<std::string> args;
    int argc = 0;
    wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &argc);
    for (int i = 1; i < argc; ++i) args.push_back(win32::narrow(wargv[i]));
    LocalFree(wargv);

    win32::ComScope com;
    win32::Platform platform;
    Services& real = platform.services();
    double width = 0, height = 0;
    int leakRuns = 0;
    size_t first = 0;
    RefusingRegistry registry(real.registry);
    // Options must come before the commands, because the loop stops at the first word that is not
    // a complete option. "leaks 5 save" sets leakRuns to 5 and leaves first at 2. An option
    // without its operand also stops the loop and is then reported as an unknown command.
    while (first < args.size()) {
        if (args[first] == "screen" && first + 2 < args.size()) {
            width = std::atof(args[first + 1].c_str());
            height = std::atof(args[first + 2].c_str());
            first += 3;
        } else if (args[first] == "refuse" && first + 1 < args.size()) {
            registry.refused = args[first + 1];
            first += 2;
        } else if (args[first] == "deny_key" && first + 1 < args.size()) {
            // Applied at once, so the start steps below already meet the restricted key.
            denySetValue(args[first + 1]);
            first += 2;
        } else if (args[first] == "leaks" && first + 1 < args.size()) {
            leakRuns = std::atoi(args[first + 1].c_str());
            first += 2;
        } else {
            break;
        }
    }
    // Built after the option loop because it copies width and height.
    ScreenOverride system(real.system, width, height);
    // Only the registry and the system are replaced by the wrappers; the other services are the
    // real ones. The wrappers are declared before os and w, so they are destroyed after them.
    Services os{real.ansi, registry, real.profiles, real.files, real.pictures,
                system, real.host, real.dialogs, 0, 0};
    startUp(os);
    Tarvik w(os);
    connectHandlers(w);
    // The version found here is an input of formSteps, which fixes the order of the two calls.
    float version = hostSteps(w);
    formSteps(w, version);
    std::printf("version %.1f logon_off %d\n", version, w.LogonUI_Off ? 1 : 0);

    // Carries out the commands from first onwards. It returns false at an unknown word, after the
    // commands before it have run. The window w keeps its state between calls, so a repeated run
    // starts from what the previous one left.
    auto run = [&] {
        for (size_t i = first; i < args.size(); ++i) {
            const std::string& c = args[i];
            // Moves i onto the operand, so that the loop does not take it for a command. A missing
            // operand becomes an empty string, which atoi turns into 0 for set_check.
            auto next = [&]() -> std::string { return i + 1 < args.size() ? args[++i] : std::string(); };
            if (c == "input_ini") {
                std::string path = next();
                report("input_ini", [&] { Input_INI(w, path); });
            } else if (c == "input_reg") {
                report("input_reg", [&] { Input_REG(w); });
            } else if (c == "set_check") {
                // The two operands are read in separate statements to fix their order. A first
                // operand other than "C" selects C_MLogonUI.
                std::string which = next();
                int value = std::atoi(next().c_str());
                report("set_check", [&] { (which == "C" ? w.C_CLogonUI : w.C_MLogonUI).setValue(value); });
            } else if (c == "set_back") {
                w.Back_Path = next();
                std::printf("ok set_back\n");
            } else if (c == "save") {
                report("save", [&] { Save_OEM(w); });
            } else if (c == "backup") {
                report("backup", [&] { Backup_OEM(w); });
            } else {
                std::printf("unknown %s\n", c.c_str());
                return false;
            }
        }
        return true;
    };

    // This run comes before the first snapshot, so objects created once and then kept do not count
    // as leaks. An unknown command ends the tool here with exit code 2.
    if (!run()) return 2;
    if (leakRuns > 0) {
        Counts before = counts();
        // The result can be ignored: the arguments have not changed since the first run accepted
        // them.
        for (int n = 0; n < leakRuns; ++n) run();
        Counts after = counts();
        // Each pair is before and after. With "leaks 10", "gdi 40 50" means one GDI object left
        // behind per run.
        std::printf("leaks gdi %lu %lu user %lu %lu handles %lu %lu slot %lu %lu gdislot %lu %lu\n",
                    before.gdi, after.gdi, before.user, after.user, before.handles, after.handles,
                    static_cast<unsigned long>(before.nextHandle),
                    static_cast<unsigned long>(after.nextHandle),
                    static_cast<unsigned long>(before.nextGdi),
                    static_cast<unsigned long>(after.nextGdi));
    }
    // Printed after the repeated runs too, so it shows the state left by the last of them.
    std::printf("state C %d M %d back %s\n", w.C_CLogonUI.value(), w.C_MLogonUI.value(),
                w.Back_Path.c_str());
    std::fflush(stdout);
    return 0;
}
