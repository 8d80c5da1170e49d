// The search of a Windows PE for the installed Windows it may work on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sysaccess/session.hpp"

namespace tarvik {

inline const char* const kMiniNtKey = "SYSTEM\\CurrentControlSet\\Control\\MiniNT";

inline constexpr int32_t kNoInstallationError = 1103;
inline constexpr int32_t kSeveralInstallationsError = 1104;

// The running Windows is a Windows PE.
bool runsInPe(Session& os);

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

}  // namespace tarvik
