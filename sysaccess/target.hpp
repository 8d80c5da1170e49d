// Paths of the Windows worked on: an installed Windows that is not running (an
// image just deployed from a Windows PE, or one mounted with DISM) is reached
// through its Windows folder for the files and its SOFTWARE hive, loaded under a
// name of our own (held_hive.hpp), for the registry; without one, the running
// Windows. The search of a Windows PE is installations.hpp, the hives a killed run
// left stale_hives.hpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sysaccess/session.hpp"

namespace tarvik {

inline constexpr int32_t kTargetArgumentError = 1101;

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
using HeldFolders = std::vector<std::unique_ptr<HeldFolder>>;
// Holds each folder of a target from below its root down to `folder`, so that
// none is or becomes a link while we work in it; fails with kLinkRefused for a
// link. Stops at the first folder that is not there or is a file (nothing below
// it can be reached). Holds nothing for a folder outside it. On the running Windows the
// same holds for the folders below its System32 (oobe and those in it).
HeldFolders holdTargetFolders(Session& os, const std::string& folder);
// Holds each folder from below root (a drive's, "D:\\") down to `folder`, as
// holdTargetFolders does; nothing for a folder outside root. While a KeptFolders
// lives, the folders go to it and none is given back.
HeldFolders holdFoldersBelow(Session& os, const std::string& root, const std::string& folder);

// While one lives, each folder that holdFoldersBelow holds is opened once and
// stays held to its end, however many steps ask for it: a held folder cannot be
// renamed or removed, so it cannot become a link meanwhile. An unattended job
// keeps one for its whole work, each of the window's actions one of its own, so
// the long-lived window keeps no system folder held. Inside another it does nothing.
class KeptFolders {
public:
    explicit KeptFolders(Session& os);
    ~KeptFolders();
    KeptFolders(const KeptFolders&) = delete;
    KeptFolders& operator=(const KeptFolders&) = delete;

private:
    friend HeldFolders holdFoldersBelow(Session&, const std::string&, const std::string&);
    friend bool isKept(const Session& os, const std::string& folder);
    friend void releaseKept(Session& os);
    Session& os_;
    bool owner_;
    std::vector<std::string> names_;
    HeldFolders held_;
};
// Held now by the KeptFolders that is open: the folder is there, and no link.
bool isKept(const Session& os, const std::string& folder);
// Lets go of every folder kept, before the program removes one it made.
void releaseKept(Session& os);
// The folder a path names a file in, without its last separator; empty for a
// bare name.
std::string folderOf(const std::string& path);
// The drive's root of a Windows folder: "D:\\" for "D:\\Windows".
std::string rootOf(const std::string& windowsFolder);
// A plain folder below a drive's root ("C:\\Windows"): no share, no device, no
// way up, not the root itself.
bool isFolderOnDrive(std::string_view path);
// The bitness of the Windows worked on.
int16_t describedBits(const Session& os);

}  // namespace tarvik
