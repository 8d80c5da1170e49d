// Backing the system's profile up into a time-stamped folder beside the program.
#pragma once

#include <string>

#include "sysaccess/registry.hpp"

namespace tarvik {

class Tarvik;

// The "OEMBackground" key of a backup: a signed 16-bit number, "0" otherwise.
std::string backgroundSwitchText(const REG_Value& value);

// Never reports a failure; a failed profile write ends the program.
void Backup_OEM(Tarvik& w);

}  // namespace tarvik
