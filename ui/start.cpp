// PLACEHOLDER: replaced by the real implementation.
#include "ui/start.hpp"
#include "platform/platform.hpp"

namespace tarvik {
void startSequence(Tarvik&) { throw Failure(-1, "unbuilt"); }
}  // namespace tarvik
