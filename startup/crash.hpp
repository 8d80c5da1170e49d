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
// The log is the session's, and only while the session lives: once this is gone
// the filter stays, and a crash (in the process's own end) is only ended.
class CrashFilter {
public:
    explicit CrashFilter(Session& os);
    ~CrashFilter();
    CrashFilter(const CrashFilter&) = delete;
    CrashFilter& operator=(const CrashFilter&) = delete;
};

// The log's description of a crash.
std::string crashDescription(uint32_t code, uintptr_t address, const std::vector<std::string>& unloaded);

}  // namespace tarvik
