#include "sysaccess/target.hpp"

#include "sysaccess/regimes.hpp"
#include "sysaccess/registry.hpp"
#include "sysaccess/text.hpp"

namespace tarvik {

namespace {

constexpr int32_t kFileNotFound = 2;
constexpr int32_t kSharingViolation = 32;
constexpr int32_t kAlreadyExists = 183;
// Names tried before giving up; each is taken only by a key that exists already.
constexpr int kNameAttempts = 100;

const char* const kSoftwarePrefix = "SOFTWARE\\";
const char* const kCurrentVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

std::string keyName(uint32_t processId, int n) {
    return "Tarvik-" + std::to_string(processId) + "-" + std::to_string(n);
}

bool keyExists(Services& os, const std::string& name) {
    std::unique_ptr<RegistryKey> key;
    // Anything but "not found" counts as taken: a key we cannot open is still there.
    return os.registry.openKey(kHkeyLocalMachine, os.ansi.toAnsi(name), accessMask(os, kReadAccess),
                               key) != kFileNotFound;
}

void enable(Installations& machine, const std::string& privilege) {
    try {
        machine.enablePrivilege(privilege);
    } catch (const Failure& f) {
        throw Failure(f.number(), "无法启用 " + privilege + "（加载目标的注册表需要它）：" + f.description());
    }
}

Failure loadFailure(const Failure& f, const std::string& hive) {
    if (f.number() == kSharingViolation)
        return Failure(f.number(), "目标的注册表 " + hive + " 已被其他程序加载或打开：" + f.description());
    return Failure(f.number(), "无法加载目标的注册表 " + hive + "：" + f.description());
}

}  // namespace

std::string windowsFolderOf(const std::string& folder) {
    char drive = upperAscii(folder.empty() ? '\0' : folder[0]);
    // A relative folder would depend on the current folder of whoever started us.
    if (folder.size() < 3 || drive < 'A' || drive > 'Z' || folder[1] != ':' || folder[2] != '\\')
        throw Failure(kTargetArgumentError,
                      "目标须是以盘符开始的完整路径（例如 -TARGET:D:\\）：" + folder);
    return folder.back() == '\\' ? folder + "Windows" : folder + "\\Windows";
}

std::string softwareKey(const Services& os, const std::string& key) {
    if (!os.target || !startsWithIgnoringCase(key, kSoftwarePrefix)) return key;
    return os.target->hiveName + key.substr(std::string_view(kSoftwarePrefix).size() - 1);
}

std::string windowsFolder(Services& os) {
    return os.target ? os.target->windowsDirectory : os.system.windowsDirectory();
}

namespace {

std::string moved(const std::string& path, const std::string& from, const std::string& to) {
    if (!startsWithIgnoringCase(path, from)) return path;
    if (path.size() > from.size() && path[from.size()] != '\\') return path;
    return to + path.substr(from.size());
}

}  // namespace

std::string pathForTarget(const Services& os, const std::string& path) {
    return os.target ? moved(path, os.target->windowsDirectory, os.target->systemRoot) : path;
}

std::string pathFromTarget(const Services& os, const std::string& path) {
    return os.target ? moved(path, os.target->systemRoot, os.target->windowsDirectory) : path;
}

int16_t describedBits(const Services& os) { return os.target ? os.target->bits : os.OS_Bit; }

bool runsInPe(Services& os) {
    std::unique_ptr<RegistryKey> key;
    return os.registry.openKey(kHkeyLocalMachine, kMiniNtKey, accessMask(os, kReadAccess), key) == 0;
}

std::vector<std::string> findInstallations(Services& os, Installations& machine) {
    std::string running;
    attempt([&] { running = os.system.windowsDirectory(); });
    std::vector<std::string> found;
    for (const std::string& root : machine.fixedDrives()) {
        const std::string windows = root + "Windows";
        if (equalIgnoringCase(windows, running)) continue;
        // A drive that cannot be looked at holds nothing we could work on.
        attempt([&] {
            if (machine.pathKind(windows + kSoftwareHiveSuffix) == PathKind::file) found.push_back(windows);
        });
    }
    return found;
}

std::string listOfInstallations(const std::vector<std::string>& windowsFolders) {
    std::string text;
    for (const std::string& folder : windowsFolders) text += (text.empty() ? "" : "、") + folder;
    return text;
}

std::optional<uint32_t> hiveOwner(const std::string& name) {
    const std::string_view prefix = "Tarvik-";
    if (!startsWithIgnoringCase(name, prefix)) return std::nullopt;
    // Two numbers after the prefix, written exactly as keyName writes them.
    uint64_t numbers[2] = {0, 0};
    size_t at = prefix.size();
    for (uint64_t& number : numbers) {
        const size_t from = at;
        while (at < name.size() && name[at] >= '0' && name[at] <= '9' && at - from < 10)
            number = number * 10 + static_cast<uint64_t>(name[at++] - '0');
        if (&number == numbers && (at == name.size() || name[at++] != '-')) return std::nullopt;
    }
    if (numbers[0] > UINT32_MAX || numbers[1] > INT32_MAX) return std::nullopt;
    const uint32_t id = static_cast<uint32_t>(numbers[0]);
    if (!equalIgnoringCase(name, keyName(id, static_cast<int>(numbers[1])))) return std::nullopt;
    return id;
}

std::vector<Failure> unloadStaleHives(Services& os, Installations& machine) {
    std::vector<std::pair<std::string, uint32_t>> stale;
    const uint32_t self = machine.processId();
    for (const std::string& name : machine.machineKeys())
        if (std::optional<uint32_t> owner = hiveOwner(name))
            // A process whose id came back to another one still looks alive: its key
            // waits for that one to end, rather than a live run losing its hive.
            if (*owner == self || !machine.processRuns(*owner)) stale.emplace_back(name, *owner);

    std::vector<Failure> told;
    if (stale.empty()) return told;
    std::optional<Failure> refused;
    try {
        enable(machine, "SeBackupPrivilege");
        enable(machine, "SeRestorePrivilege");
    } catch (const Failure& f) {
        refused = f;
    }
    for (const auto& [name, owner] : stale) {
        const std::string what = "已结束的进程 " + std::to_string(owner) + " 留下的目标注册表 HKEY_LOCAL_MACHINE\\" + name;
        try {
            if (refused) throw *refused;
            machine.unloadHive(name);
            told.emplace_back(0, "已卸载" + what);
        } catch (const Failure& f) {
            // Another run starting at the same moment unloaded it first.
            if (!refused && !keyExists(os, name)) continue;
            told.emplace_back(f.number(), "无法卸载" + what + "：" + f.description());
        }
    }
    return told;
}

HeldHive::HeldHive(Services& os, Installations& machine, const std::string& windowsFolder)
    : os_(os), machine_(machine) {
    const std::string hive = windowsFolder + kSoftwareHiveSuffix;
    switch (machine.pathKind(hive)) {
    case PathKind::file:
        break;
    case PathKind::link:
        throw Failure(kHiveLinkError, hive + " 是一个链接：不经过链接加载注册表");
    default:
        throw Failure(kFileNotFound, "目标中没有已安装的 Windows（找不到 " + hive + "）");
    }
    const int16_t bits = machine.pathKind(windowsFolder + kSysWow64Suffix) == PathKind::folder ? 64 : 32;

    enable(machine, "SeBackupPrivilege");
    enable(machine, "SeRestorePrivilege");

    const uint32_t processId = machine.processId();
    for (int n = 0; name_.empty(); ++n) {
        if (n == kNameAttempts) throw Failure(kAlreadyExists, "无法为目标的注册表找到一个未被使用的名称");
        const std::string name = keyName(processId, n);
        if (keyExists(os, name)) continue;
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
        if (!root.empty()) os.target->systemRoot = root;
    });
}

HeldHive::~HeldHive() {
    os_.target.reset();
    attempt([&] { machine_.unloadHive(name_); });
}

}  // namespace tarvik
