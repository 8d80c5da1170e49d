// The catalogue: the system's own profile, then the presets or the backups.
#pragma once

#include <string>
#include <vector>

namespace tarvik {

class Tarvik;

void List_OEM(Tarvik& w, const std::string& folder);
void C_BACKUP_Click(Tarvik& w);
void Combo1_Click(Tarvik& w);

}  // namespace tarvik
