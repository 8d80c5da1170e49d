// Working on an installed Windows that is not running (an image just deployed from
// a Windows PE, or one mounted with DISM): its SOFTWARE hive loaded under a name of
// our own, and its Windows folder for the files.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sysaccess/session.hpp"

namespace tarvik {

inline const char* const kMiniNtKey = "SYSTEM\\CurrentControlSet\\Control\\MiniNT";
// After a Windows folder.
inline const char* const kSoftwareHiveSuffix = "\\System32\\config\\SOFTWARE";
inline const char* const kSysWow64Suffix = "\\SysWOW64";

inline constexpr int32_t kTargetArgumentError = 1101;
inline constexpr int32_t kHiveLinkError = 1102;
inline constexpr int32_t kNoInstallationError = 1103;
inline constexpr int32_t kSeveralInstallationsError = 1104;

// The Windows folder of an installation's folder: D:\ gives D:\Windows. Throws
// 1101 for anything but a full path that starts with a drive.
std::string windowsFolderOf(const std::string& folder);

// A key under HKEY_LOCAL_MACHINE\SOFTWARE, moved into the target's hive when there
// is a target.
std::string softwareKey(const Session& os, const std::string& key);
// The Windows folder that files go under: the target's, or the running Windows's.
std::string windowsFolder(Session& os);
// A path under the target's Windows folder as the installation will see it when
// it runs (D:\Windows\x gives C:\Windows\x); unchanged without a target.
std::string pathForTarget(const Session& os, const std::string& path);
// Names a share or a device rather than a file on a drive of this machine: a
// network path (\\host\share, //host/share), a device or NT path (\\?\, \\.\,
// \??\), or a name Windows takes for a device wherever it stands (CON, NUL,
// COM1, LPT1, ...). Opening one reaches out of the machine or into a driver.
bool namesShareOrDevice(std::string_view path);
// A full path ("C:\..." or "C:/...") in the terms of an offline Windows whose own
// name for its Windows folder is systemRoot ("C:\Windows"), as a path on this
// machine: under the target's Windows folder here (windowsFolder, "D:\Windows")
// when it is below systemRoot, else its drive letter mapped to the folder that
// holds windowsFolder ("D:\"). Empty when it does not resolve inside: another
// drive, no drive, ".." above the root, a share or a device.
std::string insideTarget(const std::string& path, const std::string& systemRoot,
                         const std::string& windowsFolder);
// A path that the registry of the Windows worked on holds (its logo, its
// lock-screen picture), as a file to open here; empty when it must not be opened.
// A target's values are its own data, resolved inside it; a running Windows's
// are taken as they are, but never a share or a device.
std::string storedPath(const Session& os, const std::string& value);
// The Windows folder in the terms of the Windows worked on (a target's own name
// for it), for completing the relative paths its registry holds.
std::string ownWindowsFolder(Session& os);
// Holds each folder of a target from below its root down to `folder`, so that
// none is or becomes a link while we work in it; fails with kLinkRefused for a
// link. Stops at the first folder that is not there or is a file (nothing below
// it can be reached). Holds nothing for a folder outside it. On the running Windows the
// same holds for the folders below its System32 (oobe and those in it).
std::vector<std::unique_ptr<HeldFolder>> holdTargetFolders(Session& os, const std::string& folder);
// The bitness of the Windows worked on.
int16_t describedBits(const Session& os);

// The running Windows is a Windows PE.
bool runsInPe(Session& os);
// What GetLastError gives for a file on a volume that BitLocker keeps locked
// (FVE_E_LOCKED_VOLUME).
inline constexpr int32_t kLockedVolume = static_cast<int32_t>(0x80310000u);

// An installed Windows that a search found, or a locked volume that might hold one.
struct FoundInstallation {
    std::string windowsFolder;  // "E:\Windows"
    // "E:\Windows — Windows 11 Pro 64bit [10.0.26100]", or "E:\ — 已被 BitLocker 锁定"
    std::string description;
    bool locked = false;
};
// The fixed drives whose SOFTWARE hive loads, each described from its hive, and
// those that BitLocker keeps locked, in drive order; the running Windows is not
// one of them. Each hive is let go again; one that cannot be is a failure.
std::vector<FoundInstallation> findInstallations(Session& os, Installations& machine);
// "C:\Windows、D:\Windows", a locked volume by its description.
std::string listOfInstallations(const std::vector<FoundInstallation>& found);
// The description of the Windows worked on, as the window's first line has it.
std::string describeWindows(Session& os);

// A hive that could not be unloaded: the system's number, and a description that
// names the key left in HKEY_LOCAL_MACHINE.
Failure unloadFailure(const std::string& name, const Failure& failure);

// The process id in a name of ours, "Tarvik-<process id>-<n>"; nothing for any other.
std::optional<uint32_t> hiveOwner(const std::string& keyName);

// Unloads every hive of ours under HKEY_LOCAL_MACHINE whose process no longer runs:
// a run that was killed or crashed left it, and while it stays loaded its file
// cannot be loaded again or its image unmounted. Names of our own process id are
// stale too, since this runs before we load anything (the id came back). What
// was found, as failures to log: 0 for each hive unloaded, the system's number
// for each that could not be.
std::vector<Failure> unloadStaleHives(Session& os, Installations& machine);

// The target's SOFTWARE hive, loaded for as long as this object lives, and
// os.target describing it. The constructor enables SeBackupPrivilege and
// SeRestorePrivilege, finds a name that no key of HKEY_LOCAL_MACHINE has, and
// loads the hive; it throws Failure (and leaves nothing loaded) when the folder
// holds no installed Windows or the hive cannot be loaded.
class HeldHive {
public:
    HeldHive(Session& os, Installations& machine, const std::string& windowsFolder);
    // Lets the hive go at once if it is still held; throws when it cannot be
    // unloaded, with the name that stays in HKEY_LOCAL_MACHINE.
    void release();
    ~HeldHive();
    HeldHive(const HeldHive&) = delete;
    HeldHive& operator=(const HeldHive&) = delete;

    const std::string& name() const { return name_; }

private:
    Session& os_;
    Installations& machine_;
    std::vector<std::unique_ptr<HeldFolder>> folders_;
    std::string name_;
};

}  // namespace tarvik
