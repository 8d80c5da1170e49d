// The unattended mode of installation scripts, and its error log.
#pragma once

#include <cstdint>
#include <string>

#include "sysaccess/session.hpp"
#include "sysaccess/commandline.hpp"
#include "sysaccess/errorlog.hpp"  // the log it writes: kErrorLogName

namespace tarvik {

class Tarvik;

// -CHECK with any switch that does work: ERROR_INVALID_PARAMETER.
inline constexpr int32_t kCheckCombinedError = 87;
inline const char* const kCheckCombinedText =
    "命令行有误：-CHECK 只读不写，不能与 -WRITE、-BACKUP、-DEL 或 -XML 同用";
// The exit code of a check that failed with the number 1 (ERROR_INVALID_FUNCTION),
// which would read as "differs"; the log keeps the number itself.
inline constexpr int kCheckFailedAsOne = 51;

// -CHECK: ends with 0 when the system carries what -WRITE would write, 1 when it
// does not (one line per difference on the standard output, if there is one).
// Returns when the mode is off, or when its work failed (logged, and the
// failure's number kept as the window's exit code); ends the program with exit
// code 0 when the work is done, and quiet, with the failure's number when not.
void runUnattended(Tarvik& w, const Switches& s);

}  // namespace tarvik
