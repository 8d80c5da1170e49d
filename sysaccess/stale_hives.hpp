// The hives of ours that a run which was killed or crashed left loaded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sysaccess/session.hpp"

namespace tarvik {

// The process id in a name of ours, "Tarvik-<process id>-<n>"; nothing for any other.
std::optional<uint32_t> hiveOwner(const std::string& keyName);

// Unloads every hive of ours under HKEY_LOCAL_MACHINE whose process no longer runs:
// a run that was killed or crashed left it, and while it stays loaded its file
// cannot be loaded again or its image unmounted. Names of our own process id are
// stale too, since this runs before we load anything (the id came back). What
// was found, as failures to log: 0 for each hive unloaded, the system's number
// for each that could not be.
std::vector<Failure> unloadStaleHives(Session& os, Installations& machine);

}  // namespace tarvik
