// The error log: one block of eight lines per failed run, appended to
// Tarvik_ERR.TXT in the current folder. The unattended mode writes it, and so
// does a quiet end (ending.hpp), which may come before any window exists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sysaccess/session.hpp"

namespace tarvik {

inline const char* const kErrorLogName = "Tarvik_ERR.TXT";

// The eight lines of one failed run. A description of several lines (a message
// box's text) is written on one, its lines joined by a blank.
std::vector<std::string> errorBlock(const std::string& osText, const std::string& version,
                                    const std::string& time, int32_t number,
                                    const std::string& description);

// Appends the block of this failure. The log is the only report such a run
// leaves, so it is written with whatever could be gathered; a log that cannot
// be written is given up silently.
void appendErrorLog(Session& os, const std::string& osText, const Failure& failure);

}  // namespace tarvik
