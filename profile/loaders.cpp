#include "profile/loaders.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include "form/form.hpp"
#include "platform/platform.hpp"
#include "platform/text.hpp"
#include "profile/profile.hpp"
#include "sysaccess/ini.hpp"
#include "sysaccess/numbers.hpp"
#include "sysaccess/regimes.hpp"
#include "sysaccess/registry.hpp"
#include "sysaccess/target.hpp"

namespace tarvik {

namespace {

constexpr int32_t kOverflow = 6;

// Skips the character at i, however many UTF-8 bytes it takes.
size_t nextCharacter(const std::string& text, size_t i) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    return i;
}

}  // namespace

std::string logoFileFor(const std::string& logoEntry, const std::string& windowsDirectory) {
    size_t second = nextCharacter(logoEntry, 0);
    if (second < logoEntry.size() && logoEntry[second] == ':') return logoEntry;
    return applyPathRule(windowsDirectory + kSystem32Suffix + logoEntry);
}

int16_t roundToInt16(double value) {
    if (!std::isfinite(value)) throw Failure(kOverflow, "溢出");
    double floor = std::floor(value);
    double fraction = value - floor;
    double rounded = floor;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(floor, 2.0) != 0)) rounded = floor + 1;
    if (rounded < std::numeric_limits<int16_t>::min() || rounded > std::numeric_limits<int16_t>::max())
        throw Failure(kOverflow, "溢出");
    return static_cast<int16_t>(rounded);
}

std::string lockScreenPicture(Session& os) {
    const std::string path = storedPath(
        os, valueText(Read_REG(os, kHkeyLocalMachine, softwareKey(os, kLockScreenKey), "LockScreenImagePath")));
    if (path.empty()) return {};
    const auto held = holdTargetFolders(os, folderOf(path));
    if (os.files.existingFile(path).empty()) return {};
    return path;
}

bool lockScreenIsSet(Session& os) {
    return valueText(Read_REG(os, kHkeyLocalMachine, softwareKey(os, kLockScreenKey),
                              "LockScreenImageStatus")) == "1" &&
           !lockScreenPicture(os).empty();
}

bool readsSupportProvider(const Tarvik& w) { return w.logonPart == LogonPart::LockScreen; }

std::string supportProviderOf(const Tarvik& w) {
    return w.supportProvider.empty() ? w.T_Manufacturer.text : w.supportProvider;
}

void refuseLinksInProgramFolder(Session& os, const std::string& path) {
    os.files.refuseLinksBelow(path, os.system.programDirectory());
}

std::optional<std::vector<uint8_t>> programFileBytes(Session& os, const std::string& path, size_t limit) {
    // Directly in the program folder, the name itself is all there is to refuse.
    const bool inTop = equalIgnoringCase(folderOf(path), os.system.programDirectory());
    if (!inTop) refuseLinksInProgramFolder(os, path);
    return os.files.ownFileBytes(path, limit, inTop);
}

PictureRef loadPicture(Session& os, const std::string& path, std::span<const uint8_t> bytes) {
    return bytes.size() < kPictureFileLimit ? os.pictures.loadBytes(bytes) : os.pictures.loadFile(path);
}

std::optional<Failure> Input_REG(Tarvik& w) {
    Session& os = w.os;
    // Each key is opened once for all its values.
    const KeyReader oem(os, kHkeyLocalMachine, w.REG_Path[0]);
    const KeyReader owner(os, kHkeyLocalMachine, w.REG_Path[1]);
    auto fill = [&](TextBox& box, int key, const char* name) {
        attempt([&] { box.text = valueText((key == 0 ? oem : owner).read(name)); });
    };
    fill(w.T_logo, 0, "logo");
    for (const TextField& field : kTextFields) fill(w.*field.box, field.regPath, field.value);
    w.supportProvider.clear();
    w.supportAppUrl.clear();
    if (readsSupportProvider(w)) {
        auto carry = [&](std::string& field, const char* name) {
            attempt([&] { field = valueText(oem.read(name)); });
        };
        carry(w.supportProvider, kSupportProviderKey);
        carry(w.supportAppUrl, kSupportAppUrlKey);
    }
    w.Back_Path = kBackFileName;
    w.T_LogonUI.text = w.Back_Path;
    // The lock screen's own picture, so that saving the system's profile keeps it.
    if (w.logonPart == LogonPart::LockScreen) {
        attempt([&] {
            if (!lockScreenIsSet(os)) return;
            w.Back_Path = lockScreenPicture(os);
            w.T_LogonUI.text = w.Back_Path;
        });
    }
    // Loaded while the one shown is still held: the same logo is not decoded again.
    PictureRef logo;
    std::optional<Failure> refused;
    attempt([&] {
        // A share stays a share to whoever reads the value, joined to a folder or not.
        if (namesShareOrDevice(w.T_logo.text)) return;
        const std::string file = storedPath(os, logoFileFor(w.T_logo.text, ownWindowsFolder(os)));
        if (file.empty()) return;
        trap(
            [&] {
                const auto held = holdTargetFolders(os, folderOf(file));
                const auto bytes = os.files.ownFileBytes(file, kPictureFileLimit, false);
                if (!bytes) return;  // no logo: the empty preview
                logo = loadPicture(os, file, *bytes);
            },
            [&](const Failure& failure) { refused = failure; });
    });
    w.P_LOGO[0].picture = std::move(logo);
    w.systemProfileRead = refused;
    return refused;
}

namespace {

// Absent means not there at all, not an ordinary file to us (hidden or system),
// or a name that cannot be asked; anything else that is there but no file (a
// folder) is a refusal, and so is a link.
bool profilePresent(Session& os, const std::string& path) {
    try {
        if (programFileBytes(os, path, 0)) return true;
    } catch (const Failure& failure) {
        if (failure.number() == kLinkRefused) throw;
        return false;
    }
    try {
        os.files.fileSize(path);
    } catch (const Failure& failure) {
        if (failure.number() == 2 || failure.number() == 3) return false;
        throw;
    }
    return false;
}

}  // namespace

void Input_INI(Tarvik& w, const std::string& path) {
    Session& os = w.os;
    w.systemProfileRead.reset();
    if (!profilePresent(os, path)) return;

    const std::string folder = path.substr(0, path.find_last_of('\\') + 1);
    // The logo first: one that is refused leaves the window as it was.
    PictureRef logo;
    const std::string logoFile = folder + kLogoFileName;
    if (const auto bytes = programFileBytes(os, logoFile, kPictureFileLimit)) {
        logo = loadPicture(os, logoFile, *bytes);
    } else {
        attempt([&] { logo = w.defaultLogo(); });
    }

    const ProfileFile file(os, path);
    auto read = [&](const char* key) { return file.read(kProfileSection, key, 50); };
    w.T_logo.text = kLogoFileName;
    for (const TextField& field : kTextFields)
        attempt([&] { (w.*field.box).text = read(field.profileKey); });
    attempt([&] { w.C_CLogonUI.setValue(roundToInt16(lenientNumber(read(kChangeBackKey)))); });
    attempt([&] { w.C_MLogonUI.setValue(roundToInt16(1 - strictNumber(read(kOemBackgroundKey)))); });
    // Optional: a file without them loads as it always did, and carries none.
    auto optional = [&](std::string& field, const char* key) {
        field.clear();
        attempt([&] { field = file.readOptional(kProfileSection, key, 50).value_or(""); });
    };
    optional(w.supportProvider, kSupportProviderKey);
    optional(w.supportAppUrl, kSupportAppUrlKey);
    w.T_LogonUI.text = kBackFileName;
    w.Back_Path = folder + kBackFileName;
    w.P_LOGO[0].picture = logo;
}

}  // namespace tarvik
