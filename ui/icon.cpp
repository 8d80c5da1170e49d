// PLACEHOLDER: replaced by the real implementation.
#include "ui/icon.hpp"

#include "platform/platform.hpp"

namespace tarvik {
void Set_ICON(Tarvik&, int) { throw Failure(-1, "unbuilt"); }
}  // namespace tarvik
