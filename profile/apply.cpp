#include "profile/apply.hpp"

#include <cmath>

#include "form/form.hpp"
#include "platform/platform.hpp"
#include "profile/profile.hpp"
#include "resources/resource_ids.hpp"
#include "sysaccess/registry.hpp"
#include "sysaccess/target.hpp"

namespace tarvik {

int builtInBackgroundFor(double screenWidth, double screenHeight) {
    // Single precision on both sides, so 16:10 screens of any size compare equal.
    return static_cast<float>(screenWidth / screenHeight) == 1.6f ? TARVIK_LOGON_16X10
                                                                  : TARVIK_LOGON_4X3;
}

void saveLogoBitmap(Tarvik& w, const std::string& path) {
    auto& os = w.os;
    const PictureBox& logo = w.P_LOGO[0];
    int width = static_cast<int>(std::lround(logo.rect.width / os.system.twipsPerPixelX()));
    int height = static_cast<int>(std::lround(logo.rect.height / os.system.twipsPerPixelY()));
    os.pictures.saveBitmap(logo.picture.get(), width, height, logo.backColor, path);
}

void Save_OEM(Tarvik& w) {
    auto& os = w.os;
    auto text = [&](int key, const char* name, const std::string& value) {
        Write_REG(os, kHkeyLocalMachine, w.REG_Path[key], name, REG_Value(value));
    };
    text(0, "logo", kLogoFileName);
    text(0, "Model", w.T_Model.text);
    text(0, "Manufacturer", w.T_Manufacturer.text);
    text(0, "SupportHours", w.T_SupportHours.text);
    text(0, "SupportPhone", w.T_SupportPhone.text);
    text(0, "SupportURL", w.T_SupportURL.text);
    text(1, "RegisteredOwner", w.T_Owner.text);
    text(1, "RegisteredOrganization", w.T_Organization.text);

    const std::string windows = windowsFolder(os);
    saveLogoBitmap(w, joinPath(windows, kSystemLogoSuffix));

    if (w.C_CLogonUI.value() != 1 || w.LogonUI_Off) return;

    auto background = [&](int16_t on) {
        Write_REG(os, kHkeyLocalMachine, w.REG_Path[2], "OEMBackground", REG_Value(on));
    };
    if (w.C_MLogonUI.value() == 1) {
        background(0);
        return;
    }
    background(1);
    const std::string target = joinPath(windows, kBackgroundFileSuffix);
    if (!os.files.existingFile(w.Back_Path).empty()) {
        os.files.copyFile(w.Back_Path, target);
        return;
    }
    int id = builtInBackgroundFor(os.system.screenWidthTwips(), os.system.screenHeightTwips());
    os.files.writeFile(target, os.system.customResource(id));
}

}  // namespace tarvik
