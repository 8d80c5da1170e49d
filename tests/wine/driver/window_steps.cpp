// The form as the window shows it, and what a user does to it.
//   form                  every field, the list and the pictures
//   click BOX             a user's click on a check box: C_BACKUP, C_CLogonUI, C_MLogonUI
//   set_value BOX VALUE   the check box's value set in code (its handler runs on a change)
//   select INDEX          the list's selection set (its handler runs)
//   set_back PATH         the logon picture the profile brings
#include "tests/wine/driver/driver.hpp"

namespace tarvik::driver {
namespace {

CheckBox& box(Tarvik& w, const std::string& name) {
    if (name == "C_BACKUP") return w.C_BACKUP;
    if (name == "C_CLogonUI") return w.C_CLogonUI;
    if (name == "C_MLogonUI") return w.C_MLogonUI;
    throw Failure(-1, "no such check box: " + name);
}

void form(Context& c, Arguments, Record& out) {
    Tarvik& w = c.w;  // the default logo is decoded on first need
    std::string items = "[";
    for (const auto& item : w.Combo1.items()) items += (items.size() > 1 ? ", " : "") + harness::quoted(item);
    out.text("caption", w.caption)
        .text("L_OS", w.L_OS.caption)
        .json("items", items + "]")
        .number("selected", w.Combo1.selectedIndex())
        .number("C_BACKUP", w.C_BACKUP.value());
    const std::pair<const char*, const TextBox*> texts[] = {
        {"T_logo", &w.T_logo},
        {"T_Manufacturer", &w.T_Manufacturer},
        {"T_Model", &w.T_Model},
        {"T_SupportHours", &w.T_SupportHours},
        {"T_SupportPhone", &w.T_SupportPhone},
        {"T_SupportURL", &w.T_SupportURL},
        {"T_Owner", &w.T_Owner},
        {"T_Organization", &w.T_Organization},
        {"T_LogonUI", &w.T_LogonUI},
    };
    for (const auto& [name, field] : texts) out.text(name, field->text);
    out.text("Back_Path", w.Back_Path)
        .number("C_CLogonUI", w.C_CLogonUI.value())
        .number("C_MLogonUI", w.C_MLogonUI.value())
        .flag("LogonUI_Off", w.LogonUI_Off)
        .json("preview", pictureSize(w.P_LOGO[0].picture))
        .flag("preview_is_default", w.P_LOGO[0].picture && w.P_LOGO[0].picture == w.P_LOGO[1].picture)
        .json("default_logo", pictureSize(w.defaultLogo()));
}

const Steps windowSteps{
    {"form", 0, form},
    {"click", 1, [](Context& c, Arguments a, Record&) { box(c.w, a[0]).click(); }},
    {"set_value", 2, [](Context& c, Arguments a, Record&) { box(c.w, a[0]).setValue(std::stoi(a[1])); }},
    {"select", 1, [](Context& c, Arguments a, Record&) { c.w.Combo1.setSelectedIndex(std::stoi(a[0])); }},
    {"set_back", 1, [](Context& c, Arguments a, Record&) { c.w.Back_Path = a[0]; }},
};

}  // namespace
}  // namespace tarvik::driver
