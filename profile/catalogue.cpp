// PLACEHOLDER: replaced by the real implementation.
#include "profile/catalogue.hpp"
#include "platform/platform.hpp"

namespace tarvik {
void List_OEM(Tarvik&, const std::string&) { throw Failure(-1, "unbuilt"); }
void C_BACKUP_Click(Tarvik&) { throw Failure(-1, "unbuilt"); }
void Combo1_Click(Tarvik&) { throw Failure(-1, "unbuilt"); }
}  // namespace tarvik
