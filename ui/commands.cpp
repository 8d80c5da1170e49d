#include "ui/commands.hpp"

#include "profile/catalogue.hpp"
#include "ui/model.hpp"

namespace tarvik {

void connectHandlers(Tarvik& w) {
    w.C_BACKUP.onClick = [&w] { C_BACKUP_Click(w); };
    w.Combo1.onClick = [&w] { Combo1_Click(w); };
    w.C_MLogonUI.onClick = [&w] { C_MLogonUI_Click(w); };
    w.C_CLogonUI.onClick = [&w] { C_CLogonUI_Click(w); };
    w.Command1.onClick = [&w] { Command1_Click(w); };
    w.Command2.onClick = [&w] { Command2_Click(w); };
    w.Command3.onClick = [&w] { Command3_Click(w); };
    w.Command4.onClick = [&w] { Command4_Click(w); };
    w.T_logo.onClick = [&w] { T_logo_Click(w); };
    w.T_LogonUI.onClick = [&w] { T_LogonUI_Click(w); };
    w.Timer1.onTimer = [&w] { Timer1_Timer(w); };
}

// "恢复默认" is never ticked while "修改界面" is clear.
void C_MLogonUI_Click(Tarvik& w) {
    if (w.C_MLogonUI.value() == 1) w.C_CLogonUI.setValue(1);
}

void C_CLogonUI_Click(Tarvik& w) {
    if (w.C_CLogonUI.value() == 0) w.C_MLogonUI.setValue(0);
}

void Timer1_Timer(Tarvik& w) {
    w.F_logo.visible = false;
    w.F_Tarvik.enabled = true;
    w.Timer1.enabled = false;
}

}  // namespace tarvik
