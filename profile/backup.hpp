// Backing the system's profile up into a time-stamped folder beside the program.
#pragma once

#include <optional>
#include <string>

#include "sysaccess/registry.hpp"

namespace tarvik {

class Tarvik;

// The "OEMBackground" key of a backup: a signed 16-bit number, "0" otherwise.
std::string backgroundSwitchText(const REG_Value& value);

// A new stamp folder holding whole files of every kind the system has (the
// profile file, read back, the logo, the logon or lock-screen picture), shown
// only then. Any failure removes it and reaches the caller.
// With `read`, the form holds the system's profile as it was just read (its logo's
// refusal in it), and the backup takes it from there.
void Backup_OEM(Tarvik& w, const std::optional<std::optional<Failure>>& read = std::nullopt);

}  // namespace tarvik
