// Whether the system already carries the working profile: what applying it would
// write (planApply's plan), compared with what is there, without writing anything.
#pragma once

#include <string>
#include <vector>

#include "sysaccess/session.hpp"

namespace tarvik {

class Tarvik;

// One step of the plan that applying would change: its name (a registry value's,
// or a file's path), and how the system has it and the profile would have it.
struct Difference {
    std::string what, system, profile;
    bool operator==(const Difference&) const = default;
};

// Each step of the plan, in its order, against what the system holds there. A
// value or file that is missing is a difference; one that cannot be read
// (refused, or a key that cannot be opened) is a failure, with the system's
// number, as are the plan's own refusals. Only reads: no key, value, folder or
// file is made, changed or removed, and no key is opened for writing.
std::vector<Difference> Check_OEM(Tarvik& w);

// The lines a caller reads: one per difference, its three parts joined by tabs,
// or one line saying that the system carries the profile.
std::vector<std::string> checkReport(const std::vector<Difference>& differences);

// The exit code of a check: 0 when nothing differs, 1 when something does.
inline constexpr int kCheckDiffers = 1;

}  // namespace tarvik
