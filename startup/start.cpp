#include "startup/start.hpp"

#include <cstdlib>

#include "auto/unattended.hpp"
#include "form/form.hpp"
#include "profile/catalogue.hpp"
#include "profile/loaders.hpp"
#include "profile/profile.hpp"
#include "resources/resource_ids.hpp"
#include "sysaccess/ending.hpp"
#include "sysaccess/errorlog.hpp"
#include "sysaccess/installations.hpp"
#include "sysaccess/probe.hpp"
#include "sysaccess/regimes.hpp"
#include "sysaccess/registry.hpp"
#include "sysaccess/stale_hives.hpp"
#include "sysaccess/target.hpp"
#include "ui/icon.hpp"

namespace tarvik {

namespace {

// The running Windows's description, for a log written before the probe ran.
void describeRunningWindows(Tarvik& w) {
    attempt([&] {
        const KeyReader key(w.os, kHkeyLocalMachine, kWindowsNtCurrentVersionKey);
        HostRelease release;
        attempt([&] { release = probeRelease(key); });
        w.L_OS.caption = probeDescription(w.os, key, probeVersion(key), release);
    });
}

// Told like any other failure of its mode, and then the end: working on the
// running Windows instead of the one asked for would brand the wrong system.
[[noreturn]] void refuseTarget(Tarvik& w, bool unattended, bool named, const Failure& failure) {
    // The log's system line: the target's folder once one is named, else the
    // running Windows.
    if (unattended && !named) describeRunningWindows(w);
    w.os.logHostText = &w.L_OS.caption;
    endAfterFailure(w.os, failure, unattended ? std::nullopt : std::optional(EndBox{}));
}

// The Windows folder asked for, found or chosen; empty for the running Windows.
std::string targetFolder(Tarvik& w, Installations& machine, const InstallationChooser& choose,
                         const std::vector<std::string>& given, bool unattended) {
    auto& os = w.os;
    if (given.size() > 1) throw Failure(kTargetArgumentError, "只能给出一个 -TARGET:<文件夹>");
    if (!given.empty()) return windowsFolderOf(given[0]);

    bool pe = false;
    attempt([&] { pe = runsInPe(os); });
    if (!pe) return {};
    const std::vector<FoundInstallation> found = findInstallations(os, machine);
    if (found.empty())
        throw Failure(kNoInstallationError, "这是 Windows PE，固定磁盘上没有已安装的 Windows：没有可修改的系统");
    // A locked volume counts: it may hold the one that was meant.
    if (found.size() == 1) return found[0].windowsFolder;
    if (unattended)
        throw Failure(kSeveralInstallationsError, "找到多个已安装的 Windows：" + listOfInstallations(found) +
                                                      "。请用 -TARGET:<文件夹> 指定其中一个");
    std::vector<std::string> entries;
    for (const FoundInstallation& one : found) entries.push_back(one.description);
    std::optional<size_t> chosen = choose(entries);
    if (!chosen || *chosen >= found.size()) os.system.endProgram(0);
    return found[*chosen].windowsFolder;
}

}  // namespace

std::unique_ptr<HeldHive> targetSteps(Tarvik& w, Installations& machine, const Switches& switches,
                                      const InstallationChooser& choose) {
    auto& os = w.os;
    const bool unattended = switches.autoMode;

    std::unique_ptr<HeldHive> held;
    bool named = false;
    trap(
        [&] {
            const std::string windows = targetFolder(w, machine, choose, switches.targets, unattended);
            if (windows.empty()) return;
            // What a failure reports as the system until the probe describes it.
            w.L_OS.caption = windows;
            named = true;
            held = std::make_unique<HeldHive>(os, machine, windows);
        },
        [&](const Failure& failure) { refuseTarget(w, unattended, named, failure); });
    return held;
}

void staleHiveSteps(Tarvik& w, Installations& machine) {
    std::vector<Failure> told;
    attempt([&] { told = unloadStaleHives(w.os, machine); });
    if (told.empty()) return;
    describeRunningWindows(w);
    for (const Failure& f : told) appendErrorLog(w.os, w.L_OS.caption, f);
    w.L_OS.caption.clear();  // the probe's own steps describe it again
}

void usageSteps(Tarvik& w, const Switches& switches) {
    if (!switches.quiet) return;
    std::optional<Failure> wrong;
    if (!switches.autoMode) {
        wrong = Failure(kUsageError, kQuietWithoutAutoText);
    } else if (!switches.unknown.empty()) {
        std::string words;
        for (const std::string& word : switches.unknown) words += (words.empty() ? "" : " ") + word;
        wrong = Failure(kUnknownSwitchError,
                        "命令行有误：不是本程序的开关：" + words + "（开关为 " + switchList() + "）");
    }
    if (!wrong) return;
    describeRunningWindows(w);
    w.os.logHostText = &w.L_OS.caption;
    endAfterFailure(w.os, *wrong, std::nullopt);
}

int releaseTarget(Tarvik& w, std::unique_ptr<HeldHive>& held, int exitCode) {
    if (!held) return exitCode;
    int code = exitCode;
    trap([&] { held->release(); },
         [&](const Failure& failure) {
             appendErrorLog(w.os, w.L_OS.caption, failure);
             if (code == 0) code = exitCodeFor(failure);
         });
    held.reset();
    return code;
}

float hostSteps(Tarvik& w) {
    auto& os = w.os;
    float version = 0;
    w.REG_Path[0] = softwareKey(os, kOemInformationKey);
    w.REG_Path[1] = softwareKey(os, kWindowsNtCurrentVersionKey);
    w.REG_Path[2] = softwareKey(os, kLogonBackgroundKey);
    const std::string shown = os.target ? " - " + os.target->windowsDirectory : "";
    HostRelease release;
    // The version key is opened once for all the values the probe reads.
    const KeyReader versionKey(os, kHkeyLocalMachine, w.REG_Path[1]);
    attempt([&] { version = probeVersion(versionKey); });
    attempt([&] { release = probeRelease(versionKey); });
    attempt([&] { w.L_OS.caption = probeDescription(os, versionKey, version, release) + shown; });
    w.logonPart = logonPartFor(version, release);
    w.lockScreenEdition = honoursLockScreen(release.edition);
    attempt([&] {
        Version v = os.system.programVersion();
        w.caption = "Tarvik " + std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
                    std::to_string(v.revision) + shown;
    });
    attempt([&] { refuseOldHost(os, version); });
    attempt([&] { disableRedirection(os); });
    return version;
}

namespace {

std::string logonPartName(const Tarvik& w) {
    return w.logonPart == LogonPart::LockScreen ? "Win10/11锁屏界面：" : "Win7登录界面：";
}

}  // namespace

void formSteps(Tarvik& w, float version) {
    w.heightTwips = 6660;
    w.widthTwips = 7080;
    w.F_logo.rect.top = 120;
    w.F_logo.rect.left = 120;
    w.P_LOGO[0].rect.left = (w.P_OEM.rect.width - w.P_LOGO[0].rect.width) / 2;
    w.P_LOGO[0].rect.top = (w.P_OEM.rect.height - w.P_LOGO[0].rect.height) / 2;
    const bool lockScreen = w.logonPart == LogonPart::LockScreen;
    const std::string part = logonPartName(w);
    // Windows 10 and later have the lock screen in place of the Windows 7 logon
    // screen, and honour its picture on some editions only.
    if (lockScreen ? w.lockScreenEdition : !probeLogonScreenOff(version)) return;
    w.LogonUI_Off = true;
    w.T_LogonUI.enabled = false;
    w.C_CLogonUI.enabled = false;
    w.C_MLogonUI.enabled = false;
    w.L_LogonUI.caption = part + (lockScreen ? "[仅支持企业版和教育版]" : "[仅支持Win7]");
}

void windowSteps(Tarvik& w) {
    auto& os = w.os;
    attempt([&] { Set_ICON(w, TARVIK_ICON_FILE); });
    if (w.LogonUI_Off) return;  // the label says why instead
    attempt([&] {
        w.L_LogonUI.caption = logonPartName(w) + "建议使用分辨率为：" +
                              formatNumber(os.system.screenPixelsWide()) + "*" +
                              formatNumber(os.system.screenPixelsHigh()) +
                              "[您的屏幕分辨率]的图片。";
    });
}

void catalogueSteps(Tarvik& w) {
    auto& os = w.os;
    w.Combo1.clear();
    w.Combo1.addItem(kMyOemEntry);
    w.systemProfileRead.reset();
    attempt([&] { List_OEM(w, joinPath(os.system.programDirectory(), kPresetFolderSuffix)); });
    // Selecting the first entry has read the system's profile where the catalogue
    // is wired to its loader.
    if (!w.systemProfileRead) attempt([&] { Input_REG(w); });
}

void startSequence(Tarvik& w) {
    float version = hostSteps(w);
    formSteps(w, version);
    catalogueSteps(w);
}

}  // namespace tarvik
