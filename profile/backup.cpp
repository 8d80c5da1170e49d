// PLACEHOLDER: replaced by the real implementation.
#include "profile/backup.hpp"

namespace tarvik {
std::string backgroundSwitchText(const REG_Value&) { throw Failure(-1, "unbuilt"); }
void Backup_OEM(Tarvik&) { throw Failure(-1, "unbuilt"); }
}  // namespace tarvik
