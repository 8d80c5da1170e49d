// Working on an installed Windows that is not running (an image just deployed from
// a Windows PE, or one mounted with DISM): its SOFTWARE hive loaded under a name of
// our own, and its Windows folder for the files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.hpp"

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
std::string softwareKey(const Services& os, const std::string& key);
// The Windows folder that files go under: the target's, or the running Windows's.
std::string windowsFolder(Services& os);
// A path under the target's Windows folder as the installation will see it when
// it runs (D:\Windows\x gives C:\Windows\x), and back; unchanged without a target.
std::string pathForTarget(const Services& os, const std::string& path);
std::string pathFromTarget(const Services& os, const std::string& path);
// The bitness of the Windows worked on.
int16_t describedBits(const Services& os);

// The running Windows is a Windows PE.
bool runsInPe(Services& os);
// The Windows folders ("D:\Windows") of the fixed drives that hold an installed
// Windows, in drive order; the running Windows is not one of them.
std::vector<std::string> findInstallations(Services& os, Installations& machine);
// "C:\Windows、D:\Windows"
std::string listOfInstallations(const std::vector<std::string>& windowsFolders);

// The process id in a name of ours, "Tarvik-<process id>-<n>"; nothing for any other.
std::optional<uint32_t> hiveOwner(const std::string& keyName);

// Unloads every hive of ours under HKEY_LOCAL_MACHINE whose process no longer runs:
// a run that was killed or crashed left it, and while it stays loaded its file
// cannot be loaded again or its image unmounted. Names of our own process id are
// stale too, since this runs before we load anything (the id came back). What
// was found, as failures to log: 0 for each hive unloaded, the system's number
// for each that could not be.
std::vector<Failure> unloadStaleHives(Services& os, Installations& machine);

// The target's SOFTWARE hive, loaded for as long as this object lives, and
// os.target describing it. The constructor enables SeBackupPrivilege and
// SeRestorePrivilege, finds a name that no key of HKEY_LOCAL_MACHINE has, and
// loads the hive; it throws Failure (and leaves nothing loaded) when the folder
// holds no installed Windows or the hive cannot be loaded.
class HeldHive {
public:
    HeldHive(Services& os, Installations& machine, const std::string& windowsFolder);
    ~HeldHive();
    HeldHive(const HeldHive&) = delete;
    HeldHive& operator=(const HeldHive&) = delete;

    const std::string& name() const { return name_; }

private:
    Services& os_;
    Installations& machine_;
    std::string name_;
};

}  // namespace tarvik
