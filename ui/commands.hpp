// The commands and field interactions of the main window.
#pragma once

namespace tarvik {

class Tarvik;

// Wires every click handler and the splash timer into the model.
void connectHandlers(Tarvik& w);

void Command1_Click(Tarvik& w);  // Exit
void Command2_Click(Tarvik& w);  // Help
void Command3_Click(Tarvik& w);  // Backup
void Command4_Click(Tarvik& w);  // Save
void C_MLogonUI_Click(Tarvik& w);
void C_CLogonUI_Click(Tarvik& w);
void T_logo_Click(Tarvik& w);
void T_LogonUI_Click(Tarvik& w);
void Timer1_Timer(Tarvik& w);

}  // namespace tarvik
