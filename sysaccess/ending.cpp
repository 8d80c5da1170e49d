#include "sysaccess/ending.hpp"

#include <cstdlib>

#include "sysaccess/errorlog.hpp"

namespace tarvik {

void endAfterFailure(Session& os, const Failure& failure, const std::optional<EndBox>& box) {
    if (os.quiet || !box) {
        appendErrorLog(os, os.logHostText ? *os.logHostText : std::string(), failure);
    } else {
        os.system.messageBox(failure.description(), box->icon, box->title);
    }
    os.system.endProgram(exitCodeFor(failure));
    std::abort();  // an endProgram that returns has broken its promise
}

}  // namespace tarvik
