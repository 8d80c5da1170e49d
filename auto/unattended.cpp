// PLACEHOLDER: replaced by the real implementation.
#include "auto/unattended.hpp"
#include "platform/platform.hpp"

namespace tarvik {
std::string commandText(const std::string&) { throw Failure(-1, "unbuilt"); }
Switches parseSwitches(const std::string&) { throw Failure(-1, "unbuilt"); }
std::vector<std::string> errorBlock(const std::string&, const std::string&, const std::string&, int32_t, const std::string&) { throw Failure(-1, "unbuilt"); }
void runUnattended(Tarvik&) { throw Failure(-1, "unbuilt"); }
}  // namespace tarvik
