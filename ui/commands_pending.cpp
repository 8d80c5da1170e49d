// PLACEHOLDER: replaced by the real implementation.
#include "ui/commands.hpp"
#include "platform/platform.hpp"

namespace tarvik {
// These six handlers throw at once and never touch the window. They cannot be linked together with
// commands.cpp, which defines the same functions.
void Command1_Click(Tarvik&) { throw Failure(-1, "unbuilt"); }
void Command2_Click(Tarvik&) { throw Failure(-1, "unbuilt"); }
void Command3_Click(Tarvik&) { throw Failure(-1, "unbuilt"); }
void Command4_Click(Tarvik&) { throw Failure(-1, "unbuilt"); }
void T_logo_Click(Tarvik&) { throw Failure(-1, "unbuilt"); }
void T_LogonUI_Click(Tarvik&) { throw Failure(-1, "unbuilt"); }
}  // namespace tarvik
