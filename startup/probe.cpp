// PLACEHOLDER: replaced by the real implementation.
#include "startup/probe.hpp"

namespace tarvik {
// Each function here leaves at once by throwing a Failure with number -1 and the text "unbuilt":
// none reads its arguments, changes a session or returns a value. A caller therefore goes on only
// where it catches that Failure, and a variable meant to take the result keeps what it held before
// the call.
bool Init_Controls(Services&) { throw Failure(-1, "unbuilt"); }
bool Has_API(Services&, const std::string&, const std::string&) { throw Failure(-1, "unbuilt"); }
std::string Get_OSBIT(Services&) { throw Failure(-1, "unbuilt"); }
void startUp(Services&) { throw Failure(-1, "unbuilt"); }
std::string formatOsText(const std::string&, int16_t, float) { throw Failure(-1, "unbuilt"); }
std::string formatNumber(double) { throw Failure(-1, "unbuilt"); }
float parseVersion(const std::string&) { throw Failure(-1, "unbuilt"); }
bool isSupportedVersion(float) { throw Failure(-1, "unbuilt"); }
bool offersLogonScreen(float) { throw Failure(-1, "unbuilt"); }
float probeVersion(Tarvik&) { throw Failure(-1, "unbuilt"); }
std::string probeDescription(Tarvik&, float) { throw Failure(-1, "unbuilt"); }
void refuseOldHost(Tarvik&, float) { throw Failure(-1, "unbuilt"); }
void disableRedirection(Tarvik&) { throw Failure(-1, "unbuilt"); }
bool probeLogonScreenOff(float) { throw Failure(-1, "unbuilt"); }
}  // namespace tarvik
