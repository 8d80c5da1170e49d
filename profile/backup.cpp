#include "profile/backup.hpp"

#include <algorithm>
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
#include "sysaccess/numbers.hpp"
#include "sysaccess/regimes.hpp"
#include "sysaccess/target.hpp"

namespace tarvik {

namespace {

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
            auto number = plainNumber(v);
            return number ? int16Text(*number) : "0";
        }
        std::string operator()(const std::vector<uint8_t>&) const { return "0"; }
        std::string operator()(Boolean v) const { return v.value ? "-1" : "0"; }
        std::string operator()(Real v) const { return int16Text(v.value); }
    };
    return std::visit(Convert{}, value);
}

namespace {

constexpr int32_t kAlreadyExists = 183;  // ERROR_ALREADY_EXISTS

// The files a backup folder holds.
constexpr const char* kBackupFiles[] = {kProfileFileName, kLogoFileName, kBackFileName};

std::vector<std::string> backupFiles() { return {std::begin(kBackupFiles), std::end(kBackupFiles)}; }

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

LocalTime secondLater(LocalTime t) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (++t.second < 60) return t;
    t.second = 0;
    if (++t.minute < 60) return t;
    t.minute = 0;
    if (++t.hour < 24) return t;
    t.hour = 0;
    const int monthDays = t.month == 2 && isLeapYear(t.year) ? 29 : days[(t.month - 1) % 12];
    if (++t.day <= monthDays) return t;
    t.day = 1;
    if (++t.month <= 12) return t;
    t.month = 1;
    ++t.year;
    return t;
}

// yyyymmdd-hhnnss, as backupStamp makes it.
bool isStamp(const std::string& name) {
    if (name.size() != 15 || name[8] != '-') return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (i != 8 && (name[i] < '0' || name[i] > '9')) return false;
    return true;
}

// Whatever a backup of ours writes into its folder.
void deleteBackupFiles(Session& os, const std::string& folder) {
    for (const char* name : kBackupFiles) {
        const std::string file = joinPath(folder, std::string("\\") + name);
        if (!os.files.existingFile(file).empty()) os.files.deleteFile(file);
    }
}

// The files, then the folder; what will not go stays hidden, and is never listed.
void discardFolder(Session& os, const std::string& folder) {
    attempt([&] { deleteBackupFiles(os, folder); });
    attempt([&] { os.files.removeFolder(folder, backupFiles()); });
}

// Hidden stamp folders of runs that were ended half-way.
void removeAbandoned(Session& os, const std::string& backups) {
    std::vector<std::string> names;
    attempt([&] { names = os.files.abandonedFolders(backups); });
    for (const std::string& name : names) {
        if (!isStamp(name)) continue;
        const std::string folder = joinPath(backups, "\\" + name);
        attempt([&] {
            // Held meanwhile, so that it cannot become a link to delete through.
            std::unique_ptr<HeldFolder> held = os.files.holdFolder(folder);
            deleteBackupFiles(os, folder);
            held.reset();
            os.files.removeFolder(folder, backupFiles());
        });
    }
}

// A new hidden folder of our own for this moment's stamp; a stamp that is taken
// (another run's, made in advance) gives way to the next second's.
std::string makeStampFolder(Session& os, const std::string& backups, const std::string& oem) {
    LocalTime moment = os.system.localTime();
    for (int tries = 0;; ++tries) {
        const std::string folder = joinPath(
            backups, "\\" + backupStamp(moment.year, moment.month, moment.day, moment.hour,
                                         moment.minute, moment.second));
        try {
            os.files.createHiddenFolder(folder, oem);
            return folder;
        } catch (const Failure& failure) {
            if (failure.number() != kAlreadyExists || tries >= 600) throw;
        }
        moment = secondLater(moment);
    }
}

// Everything written into the hidden folder; the profile file is made first, so
// that a run ended half-way leaves a temporary of ours that marks the folder.
void writeBackup(Tarvik& w, const std::string& folder, const std::optional<std::optional<Failure>>& read) {
    auto& os = w.os;
    std::unique_ptr<PendingFile> file = os.files.pendingFile(joinPath(folder, kProfileFileName));

    // A system logo that is there but refused would be backed up as an empty one.
    if (std::optional<Failure> refused = read ? *read : Input_REG(w)) throw *refused;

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
    ProfileKeys keys;
    for (const TextField& field : kTextFields) keys.emplace_back(field.profileKey, (w.*field.box).text);
    keys.emplace_back(kChangeBackKey, "1");
    keys.emplace_back(kOemBackgroundKey, background);
    if (!w.supportProvider.empty()) keys.emplace_back(kSupportProviderKey, w.supportProvider);
    if (!w.supportAppUrl.empty()) keys.emplace_back(kSupportAppUrlKey, w.supportAppUrl);
    const std::string text = profileFileText(os, kProfileSection, keys);
    file->write({reinterpret_cast<const uint8_t*>(text.data()), text.size()});

    saveLogoBitmap(w, joinPath(folder, kLogoFileName));
    std::string picture = joinPath(windowsFolder(os), kBackgroundFileSuffix);
    if (lockScreen) picture = lockScreenPicture(os);
    if (!picture.empty()) {
        holdTargetFolders(os, folderOf(picture));  // held to the backup's end (Backup_OEM's KeptFolders)
        if (auto back = os.files.ownFileBytes(picture, std::numeric_limits<size_t>::max(), false)) {
            os.files.writeFile(joinPath(folder, kBackFileName), *back);
            // Below folders held to the job's end (those below System32, or the
            // target's): the apply's undo keeps them.
            if (!lockScreen) {
                os.readPath = picture;
                os.readBytes = std::move(*back);
            }
        }
    }

    // A loader reads the file from the disk, not from what the service remembers; the
    // disk holds the backup only when it gives back every byte written.
    os.profiles.flush(file->path());
    const std::optional<std::vector<uint8_t>> stored = os.profiles.fileBytes(file->path(), text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    if (!stored || !std::equal(stored->begin(), stored->end(), bytes, bytes + text.size()))
        throw Failure(kEndProfileWrite, "写入失败");
    file->commit();
}

}  // namespace

void Backup_OEM(Tarvik& w, const std::optional<std::optional<Failure>>& read) {
    auto& os = w.os;
    const std::string program = os.system.programDirectory();
    const std::string oem = joinPath(program, "\\OEM");
    const std::string backups = joinPath(program, kBackupFolderSuffix);
    const KeptFolders kept(os);

    // Each folder is held, and refused when it is a link, before anything is made
    // in it, so that nothing is written elsewhere through it.
    std::vector<std::unique_ptr<HeldFolder>> held;
    attempt([&] { os.files.createFolder(oem); });  // there already, usually
    held.push_back(os.files.holdFolder(oem));
    attempt([&] { os.files.createFolder(backups); });
    held.push_back(os.files.holdFolder(backups));
    removeAbandoned(os, backups);

    // Hidden from the catalogue until every file in it is whole; otherwise removed.
    const std::string own = makeStampFolder(os, backups, oem);
    try {
        held.push_back(os.files.holdFolder(own));
        writeBackup(w, own + "\\", read);
        os.files.showFolder(own);
    } catch (...) {
        held.clear();
        discardFolder(os, own);
        throw;
    }
}

}  // namespace tarvik
