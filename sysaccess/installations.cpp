#include "sysaccess/installations.hpp"

#include <memory>

#include "platform/text.hpp"
#include "sysaccess/held_hive.hpp"
#include "sysaccess/probe.hpp"
#include "sysaccess/regimes.hpp"
#include "sysaccess/registry.hpp"
#include "sysaccess/target.hpp"

namespace tarvik {

namespace {

constexpr int32_t kBadDatabase = 1009;       // ERROR_BADDB
constexpr int32_t kRegistryCorrupt = 1015;   // ERROR_REGISTRY_CORRUPT
constexpr int32_t kNotRegistryFile = 1017;   // ERROR_NOT_REGISTRY_FILE

const char* const kCurrentVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

}  // namespace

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

}  // namespace tarvik
