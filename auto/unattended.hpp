// The unattended mode of installation scripts, and its error log.
#pragma once

#include <string>

#include "sysaccess/session.hpp"
#include "sysaccess/commandline.hpp"
#include "sysaccess/errorlog.hpp"  // the log it writes: kErrorLogName

namespace tarvik {

class Tarvik;

// Returns when the mode is off, or when its work failed (logged, and the
// failure's number kept as the window's exit code); ends the program with exit
// code 0 when the work is done, and quiet, with the failure's number when not.
void runUnattended(Tarvik& w, const Switches& s);

}  // namespace tarvik
