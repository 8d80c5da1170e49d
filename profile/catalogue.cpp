#include "profile/catalogue.hpp"

#include <algorithm>

#include "form/form.hpp"
#include "platform/text.hpp"
#include "profile/loaders.hpp"
#include "profile/profile.hpp"
#include "sysaccess/regimes.hpp"

namespace tarvik {

namespace {

// NTFS lists names in upper-cased order; a listing from any other file system is
// brought to the same order, so the newest backup stamp is always the last entry.
// std::string compares bytes as unsigned, so UTF-8 names keep code-point order.
bool listedBefore(const std::string& a, const std::string& b) {
    std::string ua = upperAscii(a), ub = upperAscii(b);
    return ua != ub ? ua < ub : a < b;
}

bool showsBackups(Tarvik& w) { return w.C_BACKUP.value() == 1; }

}  // namespace

void List_OEM(Tarvik& w, const std::string& folder) {
    std::vector<std::string> names;
    attempt([&] {
        refuseLinksInProgramFolder(w.os, folder);
        names = w.os.files.subFolders(folder);
    });
    std::sort(names.begin(), names.end(), listedBefore);
    for (const auto& name : names)
        if (!name.empty()) w.Combo1.addItem(name);
    attempt([&] { w.Combo1.setSelectedIndex(0); });
}

void C_BACKUP_Click(Tarvik& w) {
    w.Combo1.clear();
    w.Combo1.addItem(kMyOemEntry);
    const char* suffix = showsBackups(w) ? kBackupFolderSuffix : kPresetFolderSuffix;
    List_OEM(w, joinPath(w.os.system.programDirectory(), suffix));
}

void Combo1_Click(Tarvik& w) {
    if (w.Combo1.selectedIndex() == 0) {
        attempt([&] { Input_REG(w); });
        return;
    }

    std::string path;
    attempt([&] {
        std::string suffix = showsBackups(w) ? kBackupFolderSuffix : kPresetFolderSuffix;
        suffix.append("\\").append(w.Combo1.text()).append("\\").append(kProfileFileName);
        path = joinPath(w.os.system.programDirectory(), suffix);
    });

    bool found = false;
    // A test that cannot be made lets the loader run; it repeats the test and
    // leaves everything as it was.
    bool tested = attempt([&] { found = !path.empty() && !w.os.files.existingFile(path).empty(); });
    // A refused profile or logo leaves the window as it was, and says why.
    if (found || !tested)
        trap([&] { Input_INI(w, path); },
             [&](const Failure& failure) {
                 w.os.system.messageBox(failure.description(), kIconExclamation, "Tarvik");
             });
    else
        attempt([&] { w.P_LOGO[0].picture = w.defaultLogo(); });
}

}  // namespace tarvik
