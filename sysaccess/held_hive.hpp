// The SOFTWARE hive of an installed Windows that is not running, loaded under a
// name of our own for as long as we work on it, and the names such a hive takes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sysaccess/session.hpp"

namespace tarvik {

// After a Windows folder.
inline const char* const kSoftwareHiveSuffix = "\\System32\\config\\SOFTWARE";
inline const char* const kSysWow64Suffix = "\\SysWOW64";

inline constexpr int32_t kHiveLinkError = 1102;
// What GetLastError gives for a file on a volume that BitLocker keeps locked
// (FVE_E_LOCKED_VOLUME).
inline constexpr int32_t kLockedVolume = static_cast<int32_t>(0x80310000u);

// The key a hive of ours is loaded under: "Tarvik-<process id>-<n>".
std::string hiveKeyName(uint32_t processId, int n);
// HKEY_LOCAL_MACHINE has a key of this name, or one we cannot open: either way
// the name is taken.
bool machineKeyTaken(Session& os, const std::string& name);
// Enables a privilege that loading and unloading hives need; a failure says so.
void enableHivePrivilege(Installations& machine, const std::string& privilege);

// A hive that could not be unloaded: the system's number, and a description that
// names the key left in HKEY_LOCAL_MACHINE.
Failure unloadFailure(const std::string& name, const Failure& failure);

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
