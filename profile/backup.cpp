#include "profile/backup.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "form/form.hpp"
#include "profile/apply.hpp"
#include "profile/loaders.hpp"
#include "profile/profile.hpp"
#include "sysaccess/ini.hpp"
#include "sysaccess/regimes.hpp"
#include "sysaccess/target.hpp"

namespace tarvik {

namespace {

// A decimal number, blanks around it allowed; anything else is no number.
std::optional<double> numberIn(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    size_t end = text.find_last_not_of(" \t");
    if (begin == std::string::npos) return std::nullopt;
    std::string core = text.substr(begin, end - begin + 1);
    for (char c : core)
        if (!(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E')
            return std::nullopt;
    errno = 0;
    char* stop = nullptr;
    double value = std::strtod(core.c_str(), &stop);
    if (stop != core.c_str() + core.size() || errno == ERANGE) return std::nullopt;
    return value;
}

std::string int16Text(double value) {
    if (!std::isfinite(value)) return "0";
    double rounded = std::nearbyint(value);  // halves to even in the default rounding mode
    if (rounded < std::numeric_limits<int16_t>::min() || rounded > std::numeric_limits<int16_t>::max())
        return "0";
    return std::to_string(static_cast<int>(rounded));
}

}  // namespace

std::string backgroundSwitchText(const REG_Value& value) {
    struct Convert {
        std::string operator()(std::monostate) const { return "0"; }
        std::string operator()(uint8_t v) const { return std::to_string(v); }
        std::string operator()(int16_t v) const { return std::to_string(v); }
        std::string operator()(int32_t v) const { return int16Text(v); }
        std::string operator()(const std::string& v) const {
            auto number = numberIn(v);
            return number ? int16Text(*number) : "0";
        }
        std::string operator()(const std::vector<uint8_t>&) const { return "0"; }
        std::string operator()(Boolean v) const { return v.value ? "-1" : "0"; }
        std::string operator()(Real v) const { return int16Text(v.value); }
    };
    return std::visit(Convert{}, value);
}

void Backup_OEM(Tarvik& w) {
    auto& os = w.os;
    std::string stamp, folder, profile;
    attempt([&] {
        LocalTime now = os.system.localTime();
        stamp = backupStamp(now.year, now.month, now.day, now.hour, now.minute, now.second);
    });
    attempt([&] { folder = os.system.programDirectory() + kBackupFolderSuffix + "\\" + stamp + "\\"; });
    profile = joinPath(folder, kProfileFileName);

    // A folder that exists already is simply used. Each one is held, and refused
    // when it is a link, before anything is made in it, so that nothing is
    // written elsewhere through it; a stamp folder made here stays hidden from
    // the catalogue until the backup in it is complete.
    std::string own;
    std::vector<std::unique_ptr<HeldFolder>> held;
    bool usable = attempt([&] {
        const std::string oem = joinPath(os.system.programDirectory(), "\\OEM");
        const std::string backups = joinPath(os.system.programDirectory(), kBackupFolderSuffix);
        own = joinPath(backups, "\\" + stamp);
        attempt([&] { os.files.createFolder(oem); });
        held.push_back(os.files.holdFolder(oem));
        attempt([&] { os.files.createFolder(backups); });
        held.push_back(os.files.holdFolder(backups));
        attempt([&] { os.files.createHiddenFolder(own); });
        held.push_back(os.files.holdFolder(own));
    });

    attempt([&] { Input_REG(w); });

    // The keys go to a file of our own that then takes the profile file's place
    // whole: a reader (another backup of the same second, the catalogue) never
    // sees part of one, and a name already there is never written through.
    std::unique_ptr<PendingFile> file;
    if (!usable || !attempt([&] { file = os.files.pendingFile(profile); })) profileWriteFailed(os);
    // A refused write ends the program inside Write_INI. Refused while the file is
    // held, it is tried once more without the hold: a service that wants the file
    // to itself still gets a backup, one that shares it keeps others off it.
    auto put = [&](const char* key, const std::string& value) {
        attempt([&] {
            Write_INI(os, kProfileSection, key, value, file->path(), [&] { file->letGo(); });
        });
    };
    put("Manufacturer", w.T_Manufacturer.text);
    put("Model", w.T_Model.text);
    put("SupportHours", w.T_SupportHours.text);
    put("SupportPhone", w.T_SupportPhone.text);
    put("SupportURL", w.T_SupportURL.text);
    put("Owner", w.T_Owner.text);
    put("Organization", w.T_Organization.text);
    put("ChangeBack", "1");
    const bool lockScreen = w.logonPart == LogonPart::LockScreen;
    std::string background = "0";
    attempt([&] {
        if (lockScreen) {
            background = std::to_string(lockScreenIsSet(os) ? 1 : 0);
            return;
        }
        background = backgroundSwitchText(
            Read_REG(os, kHkeyLocalMachine, w.REG_Path[2], "OEMBackground"));
    });
    put("OEMBackground", background);
    if (!w.supportProvider.empty()) put(kSupportProviderKey, w.supportProvider);
    if (!w.supportAppUrl.empty()) put(kSupportAppUrlKey, w.supportAppUrl);
    if (!attempt([&] { file->commit(); })) profileWriteFailed(os);

    attempt([&] { saveLogoBitmap(w, joinPath(folder, kLogoFileName)); });
    attempt([&] {
        std::string picture = joinPath(windowsFolder(os), kBackgroundFileSuffix);
        if (lockScreen) {
            picture = lockScreenPicture(os);
            if (picture.empty()) return;
        }
        const auto kept = holdTargetFolders(os, picture.substr(0, picture.find_last_of('\\')));
        os.files.copyFile(picture, joinPath(folder, kBackFileName));
    });
    attempt([&] { os.files.showFolder(own); });
}

}  // namespace tarvik
