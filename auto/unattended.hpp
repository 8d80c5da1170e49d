// The unattended mode of installation scripts, and its error log.
#pragma once

#include <string>
#include <vector>

namespace tarvik {

class Tarvik;

struct Switches {
    bool autoMode = false, backup = false, write = false, del = false;
};

// Upper-cased arguments plus one blank.
std::string commandText(const std::string& arguments);
Switches parseSwitches(const std::string& commandText);

inline const char* const kErrorLogName = "Tarvik_ERR.TXT";

// The eight lines of one failed run.
std::vector<std::string> errorBlock(const std::string& osText, const std::string& version,
                                    const std::string& time, int32_t number,
                                    const std::string& description);

// Appends one block to the log, the system line from L_OS.
void logFailure(Tarvik& w, int32_t number, const std::string& description);

// Returns when the mode is off or its work failed (after logging); ends the
// program when the work is done.
void runUnattended(Tarvik& w);

}  // namespace tarvik
