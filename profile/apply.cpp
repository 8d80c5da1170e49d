#include "profile/apply.hpp"

#include <cmath>
#include <cstdint>

#include "form/form.hpp"
#include "platform/platform.hpp"
#include "platform/text.hpp"
#include "profile/loaders.hpp"
#include "profile/plan.hpp"
#include "profile/profile.hpp"
#include "resources/resource_ids.hpp"
#include "sysaccess/regimes.hpp"
#include "sysaccess/registry.hpp"
#include "sysaccess/target.hpp"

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

namespace {

// Whether a picture goes as it is, by its size and kind: the window asks it of a
// file it has not read, the apply of the bytes it read.
bool fitsAsItIs(uint64_t size, bool jpeg, uint64_t maxBytes, bool onlyJpeg) {
    return size <= maxBytes && (jpeg || !onlyJpeg);
}

// Windows 7 shows a logon picture only when it is a JPEG below 256,000 bytes, and
// the lock screen takes none over 16 MB: any other is written as a JPEG that
// fits, scaled to the screen, or on an offline target (whose screen is unknown
// here) kept at its own shape. The lock screen's file is looked at as a picture
// first: what Windows would not show is refused before anything names it. The
// profile's own file stays as it is; its bytes are read once (programFileBytes).
std::vector<uint8_t> pictureBytes(Session& os, const std::string& source, std::vector<uint8_t> bytes,
                                  uint64_t maxBytes, bool onlyJpeg) {
    // Refused there as too big.
    if (bytes.size() >= kPictureFileLimit) bytes = os.pictures.readFile(source);
    if (!onlyJpeg) os.pictures.checkDecodable(bytes);
    if (fitsAsItIs(bytes.size(), onlyJpeg && os.pictures.isJpegBytes(bytes), maxBytes, onlyJpeg)) return bytes;
    if (os.target) return os.pictures.fitJpegKeepingShape(bytes, maxBytes, kTargetPictureLongestSide);
    return os.pictures.fitJpeg(bytes, maxBytes, os.system.screenPixelsWide(), os.system.screenPixelsHigh());
}

struct PlanWriter {
    ApplyPlan& plan;
    void value(const std::string& key, const char* name, const REG_Value& v) {
        plan.steps.push_back(PlannedValue{key, name, v});
    }
    void remove(const std::string& key, const char* name) {
        plan.steps.push_back(PlannedValue{key, name, std::nullopt});
    }
    void file(const std::string& path, std::vector<uint8_t> bytes) {
        plan.steps.push_back(PlannedFile{path, std::move(bytes)});
    }
};

// Windows 7 shows a picture named for the screen's shape before backgroundDefault:
// one left by an earlier tool or image would show instead of ours.
// The folder is listed once: a test of each name is a search of its own. A
// folder that is not there yet holds none.
void removeSizedBackgrounds(Session& os, ApplyPlan& plan) {
    const std::string folder = joinPath(windowsFolder(os), kBackgroundsSuffix);
    std::vector<std::string> names;
    attempt([&] { names = os.files.filesIn(folder); });
    for (const std::string& name : names) {
        for (const char* sized : kSizedBackgrounds) {
            if (!equalIgnoringCase(name, sized)) continue;
            plan.steps.push_back(PlannedFile{joinPath(folder, name), std::nullopt});
            break;
        }
    }
}

// Windows 10 and later, in place of the logon background.
void planLockScreen(Tarvik& w, PlanWriter& out) {
    auto& os = w.os;
    const std::string key = softwareKey(os, kLockScreenKey);
    if (w.C_MLogonUI.value() == 1) {
        for (const char* name : kLockScreenValues) out.remove(key, name);
        return;
    }
    const std::string windows = windowsFolder(os);
    const auto held = holdTargetFolders(os, joinPath(windows, kBackgroundsSuffix));
    const std::string target = joinPath(windows, kLockScreenFileSuffix);
    auto source = programFileBytes(os, w.Back_Path, kPictureFileLimit);
    if (!source) {
        // A target's screen is unknown here: the largest picture.
        int id = os.target ? TARVIK_LOGON_16X9
                           : builtInLockScreenFor(os.system.screenPixelsWide(), os.system.screenPixelsHigh());
        out.file(target, os.pictures.builtInLogonPicture(id, kLockScreenMaxBytes));
    } else if (!samePath(w.Back_Path, target)) {
        // The system's own picture, loaded back as the profile's, is in place already.
        out.file(target, pictureBytes(os, w.Back_Path, std::move(*source), kLockScreenMaxBytes, false));
    }
    // The picture first: the values never name a file that is not there.
    // An offline target reads the path once it runs, in its own terms.
    const std::string seen = pathForTarget(os, target);
    out.value(key, "LockScreenImagePath", seen);
    out.value(key, "LockScreenImageUrl", seen);
    out.value(key, "LockScreenImageStatus", int32_t{1});
}

}  // namespace

bool logonPictureFits(Tarvik& w, const std::string& path) {
    if (w.logonPart == LogonPart::LockScreen)
        return fitsAsItIs(w.os.files.fileSize(path), false, kLockScreenMaxBytes, false);
    // One read for its kind and its size: at most one byte more than fits.
    const auto bytes = w.os.files.ownFileBytes(path, kWindows7LogonMaxBytes + 1, false);
    return bytes && fitsAsItIs(bytes->size(), w.os.pictures.isJpegBytes(*bytes), kWindows7LogonMaxBytes, true);
}

std::vector<uint8_t> logoBitmap(Tarvik& w) {
    const PictureBox& logo = w.P_LOGO[0];
    return w.os.pictures.bitmapFile(logo.picture.get(), kLogoPixels, kLogoPixels, logo.backColor);
}

ApplyPlan planApply(Tarvik& w) {
    auto& os = w.os;
    ApplyPlan plan;
    PlanWriter out{plan};
    const std::string windows = windowsFolder(os);
    // Usually they exist already; they are tried on every apply, on every host.
    for (const char* folder : {kOobeSuffix, kOobeInfoSuffix, kBackgroundsSuffix})
        plan.folders.push_back(joinPath(windows, folder));

    auto text = [&](int key, const char* name, const std::string& value) {
        out.value(w.REG_Path[key], name, REG_Value(value));
    };
    text(0, "logo", kLogoFileName);
    // Model before Manufacturer, as they have always been written: the order
    // decides only which values a later step's failure leaves written.
    auto texts = [&](int regPath) {
        if (regPath == 0) text(0, "Model", w.T_Model.text);
        for (const TextField& field : kTextFields)
            if (field.regPath == regPath && field.box != &Tarvik::T_Model)
                text(regPath, field.value, (w.*field.box).text);
    };
    texts(0);
    if (readsSupportProvider(w)) {
        text(0, kSupportProviderKey, supportProviderOf(w));
        // Get Help prefers the app: one the profile lacks is the previous maker's.
        if (!w.supportAppUrl.empty()) text(0, kSupportAppUrlKey, w.supportAppUrl);
        else out.remove(w.REG_Path[0], kSupportAppUrlKey);
    }
    texts(1);
    out.file(systemLogoFile(windows), logoBitmap(w));

    if (w.C_CLogonUI.value() != 1 || w.LogonUI_Off) return plan;
    if (w.logonPart == LogonPart::LockScreen) {
        planLockScreen(w, out);
        return plan;
    }

    const std::string policy = softwareKey(os, kSystemPolicyKey);
    if (w.C_MLogonUI.value() == 1) {
        out.value(w.REG_Path[2], "OEMBackground", int16_t{0});
        out.remove(policy, kUseOemBackground);
        return plan;
    }
    const auto held = holdTargetFolders(os, joinPath(windows, kBackgroundsSuffix));
    const std::string target = joinPath(windows, kBackgroundFileSuffix);
    if (auto source = programFileBytes(os, w.Back_Path, kPictureFileLimit)) {
        out.file(target, pictureBytes(os, w.Back_Path, std::move(*source), kWindows7LogonMaxBytes, true));
    } else {
        int id = os.target ? TARVIK_LOGON_16X9
                           : builtInBackgroundFor(os.system.screenPixelsWide(), os.system.screenPixelsHigh());
        out.file(target, os.pictures.builtInLogonPicture(id, kWindows7LogonMaxBytes));
    }
    removeSizedBackgrounds(os, plan);
    // The picture first: OEMBackground never points Windows at one that is not there.
    out.value(w.REG_Path[2], "OEMBackground", int16_t{1});
    // Without the policy a theme the user picks sets OEMBackground back to 0.
    out.value(policy, kUseOemBackground, int32_t{1});
    return plan;
}

void Save_OEM(Tarvik& w) {
    const KeptFolders kept(w.os);
    applyPlan(w.os, planApply(w));
}

}  // namespace tarvik
