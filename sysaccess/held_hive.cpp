#include "sysaccess/held_hive.hpp"

#include "platform/text.hpp"
#include "sysaccess/regimes.hpp"
#include "sysaccess/registry.hpp"
#include "sysaccess/target.hpp"

namespace tarvik {

namespace {

constexpr int32_t kFileNotFound = 2;
constexpr int32_t kSharingViolation = 32;
constexpr int32_t kAlreadyExists = 183;
// Names tried before giving up; each is taken only by a key that exists already.
constexpr int kNameAttempts = 100;

const char* const kCurrentVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// What a path is; a locked volume says so, not only the system's number.
PathKind kindOf(Installations& machine, const std::string& path) {
    try {
        return machine.pathKind(path);
    } catch (const Failure& f) {
        if (f.number() != kLockedVolume) throw;
        throw Failure(f.number(), path.substr(0, 3) + " 已被 BitLocker 锁定，请先解锁：" + f.description());
    }
}

Failure loadFailure(const Failure& f, const std::string& hive) {
    if (f.number() == kSharingViolation)
        return Failure(f.number(), "目标的注册表 " + hive + " 已被其他程序加载或打开：" + f.description());
    return Failure(f.number(), "无法加载目标的注册表 " + hive + "：" + f.description());
}

}  // namespace

std::string hiveKeyName(uint32_t processId, int n) {
    return "Tarvik-" + std::to_string(processId) + "-" + std::to_string(n);
}

bool machineKeyTaken(Session& os, const std::string& name) {
    std::unique_ptr<RegistryKey> key;
    // Anything but "not found" counts as taken: a key we cannot open is still there.
    return os.registry.openKey(kHkeyLocalMachine, os.ansi.toAnsi(name), accessMask(os, kReadAccess),
                               key) != kFileNotFound;
}

void enableHivePrivilege(Installations& machine, const std::string& privilege) {
    try {
        machine.enablePrivilege(privilege);
    } catch (const Failure& f) {
        throw Failure(f.number(), "无法启用 " + privilege + "（加载目标的注册表需要它）：" + f.description());
    }
}

HeldHive::HeldHive(Session& os, Installations& machine, const std::string& windowsFolder)
    : os_(os), machine_(machine) {
    const std::string hive = windowsFolder + kSoftwareHiveSuffix;
    // No folder on the way to the hive may be a link: the hive would be read, and
    // files later written, wherever it leads.
    for (const std::string& folder : {windowsFolder, windowsFolder + "\\System32", windowsFolder + "\\System32\\config"})
        if (kindOf(machine, folder) == PathKind::link) throw Failure(kLinkRefused, folder + "：" + kLinkRefusedText);
    switch (kindOf(machine, hive)) {
    case PathKind::file:
        break;
    case PathKind::link:
        throw Failure(kHiveLinkError, hive + " 是一个链接：不经过链接加载注册表");
    default:
        throw Failure(kFileNotFound, "目标中没有已安装的 Windows（找不到 " + hive + "）");
    }
    const int16_t bits = machine.pathKind(windowsFolder + kSysWow64Suffix) == PathKind::folder ? 64 : 32;

    // Kept as they are for as long as the hive is held.
    folders_ = holdFoldersBelow(os, rootOf(windowsFolder), windowsFolder + "\\System32");

    enableHivePrivilege(machine, "SeBackupPrivilege");
    enableHivePrivilege(machine, "SeRestorePrivilege");

    const uint32_t processId = machine.processId();
    for (int n = 0; name_.empty(); ++n) {
        if (n == kNameAttempts) throw Failure(kAlreadyExists, "无法为目标的注册表找到一个未被使用的名称");
        const std::string name = hiveKeyName(processId, n);
        if (machineKeyTaken(os, name)) continue;
        try {
            machine.loadHive(name, hive);
            name_ = name;
        } catch (const Failure& f) {
            // Someone took the name in between: it is theirs, try the next one.
            if (f.number() == kAlreadyExists) continue;
            // The name was free a moment ago, so whatever a failed load left under it
            // (Wine leaves an empty key) is ours to remove.
            attempt([&] { machine.unloadHive(name); });
            throw loadFailure(f, hive);
        }
    }
    os.target = OfflineWindows{windowsFolder, name_, bits, "C:\\Windows"};
    // Its own name for its Windows folder; setup writes it, a fresh image has it.
    attempt([&] {
        const std::string root = valueText(Read_REG(
            os, kHkeyLocalMachine, softwareKey(os, kCurrentVersionKey), "SystemRoot"));
        // Only a plain folder on a drive: a share or a way up would be written into
        // the values that the target reads once it runs.
        if (isFolderOnDrive(root)) os.target->systemRoot = root;
    });
}

Failure unloadFailure(const std::string& name, const Failure& failure) {
    return Failure(failure.number(),
                   "无法卸载目标的注册表 HKEY_LOCAL_MACHINE\\" + name + "：" + failure.description());
}

void HeldHive::release() {
    if (name_.empty()) return;
    os_.target.reset();
    const std::string name = name_;
    name_.clear();
    try {
        machine_.unloadHive(name);
    } catch (const Failure& f) {
        throw unloadFailure(name, f);
    }
}

HeldHive::~HeldHive() {
    attempt([&] { release(); });
}

}  // namespace tarvik
