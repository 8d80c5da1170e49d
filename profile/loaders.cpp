// PLACEHOLDER: replaced by the real implementation.
#include "profile/loaders.hpp"
#include "platform/platform.hpp"

namespace tarvik {
std::string logoFileFor(const std::string&, const std::string&) { throw Failure(-1, "unbuilt"); }
double lenientNumber(const std::string&) { throw Failure(-1, "unbuilt"); }
double strictNumber(const std::string&) { throw Failure(-1, "unbuilt"); }
int16_t roundToInt16(double) { throw Failure(-1, "unbuilt"); }
void Input_REG(Tarvik&) { throw Failure(-1, "unbuilt"); }
void Input_INI(Tarvik&, const std::string&) { throw Failure(-1, "unbuilt"); }
}  // namespace tarvik
