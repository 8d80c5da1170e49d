// The third way a step can fail: the end of the program after a failure, told in
// a message box or, quiet, in the error log. Above both regimes.hpp and the log.
#pragma once

#include <optional>
#include <string>

#include "sysaccess/regimes.hpp"

namespace tarvik {

// How an end is shown to a person: a message box with this icon and title.
struct EndBox {
    int icon = kIconInformation;
    std::string title = "Tarvik";
};

// The program's one end after a failure: the failure is told once, then the
// process ends with exitCodeFor(failure); nothing after it runs. It is told in the
// box when one is given and somebody may answer it; quiet (os.quiet), or without
// a box, it is appended to the error log instead, with the failure's description
// (a box's lines joined by blanks) and os.logHostText as the system line.
[[noreturn]] void endAfterFailure(Session& os, const Failure& failure, const std::optional<EndBox>& box);

// The three ends that the design shows as messages: endAfterFailure with a box.
[[noreturn]] inline void endAfterMessage(Session& os, int32_t number, const std::string& text, int icon,
                                         const std::string& title) {
    endAfterFailure(os, Failure(number, text), EndBox{icon, title});
}

}  // namespace tarvik
