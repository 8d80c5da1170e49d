// PLACEHOLDER: replaced by the real implementation.
#include "profile/apply.hpp"
#include "platform/platform.hpp"

namespace tarvik {
int builtInBackgroundFor(double, double) { throw Failure(-1, "unbuilt"); }
void Save_OEM(Tarvik&) { throw Failure(-1, "unbuilt"); }
}  // namespace tarvik
