#include "profile/apply.hpp"

#include <cmath>
#include <cstdint>

#include "form/form.hpp"
#include "platform/platform.hpp"
#include "profile/loaders.hpp"
#include "profile/profile.hpp"
#include "resources/resource_ids.hpp"
#include "sysaccess/regimes.hpp"
#include "sysaccess/registry.hpp"
#include "sysaccess/target.hpp"
#include "sysaccess/text.hpp"

namespace tarvik {

int builtInBackgroundFor(double screenWidth, double screenHeight) {
    // Single precision on both sides, so 16:10 screens of any size compare equal.
    return static_cast<float>(screenWidth / screenHeight) == 1.6f ? TARVIK_LOGON_16X10
                                                                  : TARVIK_LOGON_4X3;
}

int builtInLockScreenFor(double screenWidth, double screenHeight) {
    const double shape = screenWidth / screenHeight;
    auto near = [&](double wanted) { return std::fabs(shape / wanted - 1) <= 0.01; };
    if (near(16.0 / 9)) return TARVIK_LOGON_16X9;
    if (near(16.0 / 10)) return TARVIK_LOGON_16X10;
    return TARVIK_LOGON_4X3;
}

// Windows shows the logo at 120 x 120 pixels, whatever the display's scale.
void saveLogoBitmap(Tarvik& w, const std::string& path) {
    const PictureBox& logo = w.P_LOGO[0];
    w.os.pictures.saveBitmap(logo.picture.get(), kLogoPixels, kLogoPixels, logo.backColor, path);
}

void makeLogonFolders(Session& os) {
    const std::string windows = windowsFolder(os);
    const std::string system32 = joinPath(windows, "\\System32");
    // Windows ships oobe, seldom INFO; a folder that is there already is used.
    // None is made behind a link on its way (the write then refuses the link).
    for (const char* folder : {kOobeSuffix, kOobeInfoSuffix, kBackgroundsSuffix})
        attempt([&] {
            const std::string path = joinPath(windows, folder);
            os.files.refuseLinksBelow(path, system32);
            os.files.createFolder(path);
        });
}

namespace {

// Windows 7 shows a picture named for the screen's shape before backgroundDefault:
// one left by an earlier tool or image would show instead of ours.
// The folder is listed once: a test of each name is a search of its own.
void removeSizedBackgrounds(Session& os) {
    const std::string folder = joinPath(windowsFolder(os), kBackgroundsSuffix);
    for (const std::string& name : os.files.filesIn(folder)) {
        for (const char* sized : kSizedBackgrounds) {
            if (!equalIgnoringCase(name, sized)) continue;
            os.files.deleteFile(joinPath(folder, name));
            break;
        }
    }
}

// Windows 7 shows a logon picture only when it is a JPEG of at most 256 KB, and
// the lock screen takes none over 16 MB: any other is written as a JPEG that
// fits, scaled to the screen. The profile's own file stays as it is; below the
// program folder, which others may write, a link on its way is refused.
void placePicture(Session& os, const std::string& source, const std::string& target,
                  uint64_t maxBytes, bool onlyJpeg) {
    refuseLinksInProgramFolder(os, source);
    const bool fits = os.files.fileSize(source) <= maxBytes && (!onlyJpeg || os.pictures.isJpeg(source));
    if (fits) {
        os.files.copyFile(source, target);
        return;
    }
    os.files.writeFile(target, os.pictures.fitJpeg(os.pictures.readFile(source), maxBytes,
                                                   os.system.screenPixelsWide(), os.system.screenPixelsHigh()));
}

}  // namespace

void applyLockScreen(Tarvik& w) {
    auto& os = w.os;
    const std::string key = softwareKey(os, kLockScreenKey);
    if (w.C_MLogonUI.value() == 1) {
        for (const char* name : kLockScreenValues) deleteValueIfPresent(os, kHkeyLocalMachine, key, name);
        return;
    }
    const std::string windows = windowsFolder(os);
    makeLogonFolders(os);
    const auto held = holdTargetFolders(os, joinPath(windows, kBackgroundsSuffix));
    const std::string target = joinPath(windows, kLockScreenFileSuffix);
    if (os.files.existingFile(w.Back_Path).empty()) {
        int id = builtInLockScreenFor(os.system.screenPixelsWide(), os.system.screenPixelsHigh());
        os.files.writeFile(target, os.system.customResource(id));
    } else if (!samePath(w.Back_Path, target)) {
        // The system's own picture, loaded back as the profile's, is in place already.
        placePicture(os, w.Back_Path, target, kLockScreenMaxBytes, false);
    }
    // The picture first: the values never name a file that is not there.
    createRegistryKey(os, kHkeyLocalMachine, key);
    auto value = [&](const char* name, const REG_Value& v) {
        Write_REG(os, kHkeyLocalMachine, key, name, v);
    };
    // An offline target reads the path once it runs, in its own terms.
    const std::string seen = pathForTarget(os, target);
    value("LockScreenImagePath", seen);
    value("LockScreenImageUrl", seen);
    value("LockScreenImageStatus", int32_t{1});
}

void Save_OEM(Tarvik& w) {
    auto& os = w.os;
    KeyWriter keys[] = {{os, kHkeyLocalMachine, w.REG_Path[0]}, {os, kHkeyLocalMachine, w.REG_Path[1]}};
    auto text = [&](int key, const char* name, const std::string& value) {
        keys[key].write(name, REG_Value(value));
    };
    text(0, "logo", kLogoFileName);
    text(0, "Model", w.T_Model.text);
    text(0, "Manufacturer", w.T_Manufacturer.text);
    text(0, "SupportHours", w.T_SupportHours.text);
    text(0, "SupportPhone", w.T_SupportPhone.text);
    text(0, "SupportURL", w.T_SupportURL.text);
    if (readsSupportProvider(w)) {
        text(0, kSupportProviderKey, supportProviderOf(w));
        if (!w.supportAppUrl.empty()) text(0, kSupportAppUrlKey, w.supportAppUrl);
    }
    text(1, "RegisteredOwner", w.T_Owner.text);
    text(1, "RegisteredOrganization", w.T_Organization.text);

    const std::string windows = windowsFolder(os);
    saveLogoBitmap(w, joinPath(windows, kSystemLogoSuffix));

    if (w.C_CLogonUI.value() != 1 || w.LogonUI_Off) return;
    if (w.logonPart == LogonPart::LockScreen) {
        applyLockScreen(w);
        return;
    }

    auto background = [&](int16_t on) {
        Write_REG(os, kHkeyLocalMachine, w.REG_Path[2], "OEMBackground", REG_Value(on));
    };
    const std::string policy = softwareKey(os, kSystemPolicyKey);
    if (w.C_MLogonUI.value() == 1) {
        background(0);
        deleteValueIfPresent(os, kHkeyLocalMachine, policy, kUseOemBackground);
        return;
    }
    background(1);
    const auto held = holdTargetFolders(os, joinPath(windows, kBackgroundsSuffix));
    const std::string target = joinPath(windows, kBackgroundFileSuffix);
    if (!os.files.existingFile(w.Back_Path).empty()) {
        placePicture(os, w.Back_Path, target, kWindows7LogonMaxBytes, true);
    } else {
        int id = builtInBackgroundFor(os.system.screenPixelsWide(), os.system.screenPixelsHigh());
        os.files.writeFile(target, os.system.customResource(id));
    }
    removeSizedBackgrounds(os);
    // Without the policy a theme the user picks sets OEMBackground back to 0.
    Write_REG(os, kHkeyLocalMachine, policy, kUseOemBackground, int32_t{1});
}

}  // namespace tarvik
