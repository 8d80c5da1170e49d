// The last resort when the program crashes (an access violation, a stack
// overflow): whatever a crafted file did, a script must learn of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sysaccess/session.hpp"

namespace tarvik {

// Set once the platform is up: an exception that nothing handles unloads the held
// hive first (left loaded, it blocks the target for every later run), then appends
// one block to the error log, and ends the process with the exception's code.
// It never shows a box, and never hands the crash on to the system's dialog.
void installCrashFilter(Session& os);

// The log's description of a crash.
std::string crashDescription(uint32_t code, uintptr_t address, const std::vector<std::string>& unloaded);

}  // namespace tarvik
