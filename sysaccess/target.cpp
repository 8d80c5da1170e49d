#include "sysaccess/target.hpp"

#include <algorithm>
#include <memory>
#include <optional>

#include "sysaccess/probe.hpp"
#include "sysaccess/regimes.hpp"
#include "sysaccess/registry.hpp"
#include "sysaccess/text.hpp"

namespace tarvik {

namespace {

constexpr int32_t kFileNotFound = 2;
constexpr int32_t kPathNotFound = 3;
constexpr int32_t kNotAFolder = 267;  // ERROR_DIRECTORY
constexpr int32_t kSharingViolation = 32;
constexpr int32_t kAlreadyExists = 183;
constexpr int32_t kBadDatabase = 1009;       // ERROR_BADDB
constexpr int32_t kRegistryCorrupt = 1015;   // ERROR_REGISTRY_CORRUPT
constexpr int32_t kNotRegistryFile = 1017;   // ERROR_NOT_REGISTRY_FILE
// Names tried before giving up; each is taken only by a key that exists already.
constexpr int kNameAttempts = 100;

const char* const kSoftwarePrefix = "SOFTWARE\\";
const char* const kCurrentVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

std::string keyName(uint32_t processId, int n) {
    return "Tarvik-" + std::to_string(processId) + "-" + std::to_string(n);
}

bool keyExists(Session& os, const std::string& name) {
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

std::string windowsFolderOf(const std::string& folder) {
    char drive = upperAscii(folder.empty() ? '\0' : folder[0]);
    // A relative folder would depend on the current folder of whoever started us.
    if (folder.size() < 3 || drive < 'A' || drive > 'Z' || folder[1] != ':' || folder[2] != '\\')
        throw Failure(kTargetArgumentError,
                      "目标须是以盘符开始的完整路径（例如 -TARGET:D:\\）：" + folder);
    // One backslash before Windows, however many the folder was typed with.
    std::string base = folder;
    while (base.size() > 2 && base.back() == '\\') base.pop_back();
    return base + "\\Windows";
}

std::string softwareKey(const Session& os, const std::string& key) {
    if (!os.target || !startsWithIgnoringCase(key, kSoftwarePrefix)) return key;
    return os.target->hiveName + key.substr(std::string_view(kSoftwarePrefix).size() - 1);
}

std::string windowsFolder(Session& os) {
    return os.target ? os.target->windowsDirectory : os.system.windowsDirectory();
}

namespace {

std::string moved(const std::string& path, const std::string& from, const std::string& to) {
    if (!startsWithIgnoringCase(path, from)) return path;
    if (path.size() > from.size() && path[from.size()] != '\\') return path;
    return to + path.substr(from.size());
}

}  // namespace

std::string pathForTarget(const Session& os, const std::string& path) {
    return os.target ? moved(path, os.target->windowsDirectory, os.target->systemRoot) : path;
}

namespace {

bool isSlash(char c) { return c == '\\' || c == '/'; }

// Windows' reserved device names, which it opens as devices in any folder and
// with any extension (NUL.txt is NUL).
bool isDeviceName(std::string_view part) {
    std::string base = upperAscii(std::string(part.substr(0, part.find('.'))));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (const char* name : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"})
        if (base == name) return true;
    return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '0' &&
           base[3] <= '9';
}

// The folder names of a path after its drive, "." and ".." taken out; nullopt
// when ".." leaves the root or a name is no plain name.
std::optional<std::vector<std::string>> partsBelowRoot(std::string_view rest) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= rest.size()) {
        size_t end = i;
        while (end < rest.size() && !isSlash(rest[end])) ++end;
        const std::string part(rest.substr(i, end - i));
        i = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (parts.empty()) return std::nullopt;
            parts.pop_back();
            continue;
        }
        // Windows drops trailing dots and blanks, so ". ." or "..." could be "..";
        // a colon would name a stream or another drive.
        if (part.find_first_not_of(". ") == std::string::npos || part.find(':') != std::string::npos ||
            isDeviceName(part))
            return std::nullopt;
        parts.push_back(part);
    }
    return parts;
}

bool isDriveLetter(char c) { return upperAscii(c) >= 'A' && upperAscii(c) <= 'Z'; }

bool hasDriveRoot(std::string_view path) {
    return path.size() >= 3 && isDriveLetter(path[0]) && path[1] == ':' && isSlash(path[2]);
}

std::string joined(std::string base, const std::vector<std::string>& parts) {
    for (const std::string& part : parts) base += (base.empty() || base.back() == '\\' ? "" : "\\") + part;
    return base;
}

}  // namespace

bool namesShareOrDevice(std::string_view path) {
    if (path.size() >= 2 && isSlash(path[0]) && isSlash(path[1])) return true;
    if (path.size() >= 4 && isSlash(path[0]) && path[1] == '?' && path[2] == '?' && isSlash(path[3]))
        return true;
    size_t i = 0;
    while (i < path.size()) {
        size_t end = i;
        while (end < path.size() && !isSlash(path[end])) ++end;
        if (isDeviceName(path.substr(i, end - i))) return true;
        i = end + 1;
    }
    return false;
}

std::string insideTarget(const std::string& path, const std::string& systemRoot,
                         const std::string& windowsFolder) {
    if (!hasDriveRoot(path) || namesShareOrDevice(path)) return {};
    const char drive = hasDriveRoot(systemRoot) ? systemRoot[0] : 'C';
    if (upperAscii(path[0]) != upperAscii(drive)) return {};
    const auto parts = partsBelowRoot(std::string_view(path).substr(3));
    if (!parts) return {};
    // Below the target's own Windows folder: under ours for it.
    if (hasDriveRoot(systemRoot)) {
        const auto own = partsBelowRoot(std::string_view(systemRoot).substr(3));
        if (own && !own->empty() && own->size() <= parts->size() &&
            std::equal(own->begin(), own->end(), parts->begin(),
                       [](const std::string& a, const std::string& b) { return equalIgnoringCase(a, b); }))
            return joined(windowsFolder, std::vector<std::string>(parts->begin() + own->size(), parts->end()));
    }
    const size_t cut = windowsFolder.find_last_of('\\');
    if (cut == std::string::npos) return {};
    return joined(windowsFolder.substr(0, cut + 1), *parts);
}

std::string storedPath(const Session& os, const std::string& value) {
    if (namesShareOrDevice(value)) return {};
    if (!os.target) return value;
    return insideTarget(value, os.target->systemRoot, os.target->windowsDirectory);
}

std::string ownWindowsFolder(Session& os) {
    return os.target ? os.target->systemRoot : os.system.windowsDirectory();
}

namespace {

std::string rootOf(const std::string& windowsFolder) {
    return windowsFolder.substr(0, windowsFolder.find_last_of('\\') + 1);
}

std::vector<std::unique_ptr<HeldFolder>> holdFoldersBelow(Session& os, const std::string& root,
                                                          const std::string& folder) {
    std::vector<std::unique_ptr<HeldFolder>> held;
    if (root.empty() || !startsWithIgnoringCase(folder, root)) return held;
    for (size_t at = root.size(); at < folder.size();) {
        size_t end = folder.find('\\', at);
        if (end == std::string::npos) end = folder.size();
        if (end > at) {
            try {
                held.push_back(os.files.holdFolder(folder.substr(0, end)));
            } catch (const Failure& f) {
                // Nothing below it can be reached: the write fails with its own number.
                if (f.number() == kFileNotFound || f.number() == kPathNotFound || f.number() == kNotAFolder) break;
                throw;
            }
        }
        at = end + 1;
    }
    return held;
}

}  // namespace

std::vector<std::unique_ptr<HeldFolder>> holdTargetFolders(Session& os, const std::string& folder) {
    if (!os.target) return holdFoldersBelow(os, windowsFolder(os) + "\\System32\\", folder);
    return holdFoldersBelow(os, rootOf(os.target->windowsDirectory), folder);
}

int16_t describedBits(const Session& os) { return os.target ? os.target->bits : os.OS_Bit; }

bool runsInPe(Session& os) {
    std::unique_ptr<RegistryKey> key;
    return os.registry.openKey(kHkeyLocalMachine, kMiniNtKey, accessMask(os, kReadAccess), key) == 0;
}

std::string describeWindows(Session& os) {
    const KeyReader key(os, kHkeyLocalMachine, softwareKey(os, kCurrentVersionKey));
    const float version = probeVersion(key);
    HostRelease release;
    attempt([&] { release = probeRelease(key); });
    return probeDescription(os, key, version, release);
}

std::vector<FoundInstallation> findInstallations(Session& os, Installations& machine) {
    std::string running;
    attempt([&] { running = os.system.windowsDirectory(); });
    std::vector<FoundInstallation> found;
    for (const std::string& root : machine.fixedDrives()) {
        const std::string windows = root + "Windows";
        if (equalIgnoringCase(windows, running)) continue;
        PathKind kind = PathKind::missing;
        try {
            kind = machine.pathKind(windows + kSoftwareHiveSuffix);
        } catch (const Failure& f) {
            // A drive that cannot be looked at holds nothing we could work on,
            // unless it is locked: then nobody can tell, and the user must hear of it.
            if (f.number() == kLockedVolume) found.push_back({windows, root + " — 已被 BitLocker 锁定", true});
            continue;
        }
        if (kind != PathKind::file) continue;
        // Only a hive that loads is an installation, not any file of that name.
        std::unique_ptr<HeldHive> held;
        std::string description;
        try {
            held = std::make_unique<HeldHive>(os, machine, windows);
            description = windows + " — " + describeWindows(os);
        } catch (const Failure& f) {
            // What RegLoadKey says of a file that is no hive; anything else (no
            // privilege, a hive in use) is told as it would be for -TARGET.
            if (f.number() != kBadDatabase && f.number() != kRegistryCorrupt && f.number() != kNotRegistryFile)
                throw;
            reportSkipped(f);
            continue;
        }
        held->release();
        found.push_back({windows, description});
    }
    return found;
}

std::string listOfInstallations(const std::vector<FoundInstallation>& found) {
    std::string text;
    for (const FoundInstallation& one : found)
        text += (text.empty() ? "" : "、") + (one.locked ? one.description : one.windowsFolder);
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

std::vector<Failure> unloadStaleHives(Session& os, Installations& machine) {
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
        // Only a plain folder on a drive: a share or a way up would be written into
        // the values that the target reads once it runs.
        if (hasDriveRoot(root) && !namesShareOrDevice(root)) {
            const auto parts = partsBelowRoot(std::string_view(root).substr(3));
            if (parts && !parts->empty()) os.target->systemRoot = root;
        }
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
