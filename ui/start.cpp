/*
 * Prepares the window's model before it is shown, as a fixed series of steps on one Tarvik object.
 * Each step but the last has its own attempt. The probed version feeds the description, the
 * old-host check and the logon-screen rule, so it is read before them. The unattended run comes
 * last and works on the prepared model.
 */
#include "ui/start.hpp"

#include "auto/unattended.hpp"
#include "profile/catalogue.hpp"
#include "profile/loaders.hpp"
#include "profile/profile.hpp"
#include "resources/resource_ids.hpp"
#include "startup/probe.hpp"
#include "ui/icon.hpp"
#include "ui/model.hpp"

namespace tarvik {

void startSequence(Tarvik& w) {
    auto& os = w.os;
    // Stays 0 unless the probe assigns it, and 0 is then what later steps receive.
    float version = 0;

    attempt([&] { w.REG_Path[0] = kOemInformationKey; });
    attempt([&] { w.REG_Path[1] = kWindowsNtCurrentVersionKey; });
    attempt([&] { w.REG_Path[2] = kLogonBackgroundKey; });
    attempt([&] { version = probeVersion(w); });
    attempt([&] { w.L_OS.caption = probeDescription(w, version); });
    attempt([&] {
        Version v = os.system.programVersion();
        w.caption = "Tarvik " + std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
                    std::to_string(v.revision);
    });
    attempt([&] { refuseOldHost(w, version); });
    attempt([&] { disableRedirection(w); });
    attempt([&] { Set_ICON(w, TARVIK_ICON_FILE); });
    attempt([&] { w.heightTwips = 6660; });
    attempt([&] { w.widthTwips = 7080; });
    attempt([&] { w.F_logo.rect.top = 120; });
    attempt([&] { w.F_logo.rect.left = 120; });
    // Half the spare width centres the box: 3000 inside 5000 starts at 1000.
    attempt([&] { w.P_LOGO[0].rect.left = (w.P_OEM.rect.width - w.P_LOGO[0].rect.width) / 2; });
    attempt([&] { w.P_LOGO[0].rect.top = (w.P_OEM.rect.height - w.P_LOGO[0].rect.height) / 2; });
    attempt([&] {
        // The divisor stays 15 whatever the display's density.
        w.L_LogonUI.caption = "Win7登录界面：建议使用分辨率为：" +
                              formatNumber(os.system.screenWidthTwips() / 15) + "*" +
                              formatNumber(os.system.screenHeightTwips() / 15) +
                              "[您的屏幕分辨率]的图片。";
    });
    // Follows the step that writes the resolution hint, because it replaces that caption. The
    // early return leaves just this lambda, not the sequence.
    attempt([&] {
        if (!probeLogonScreenOff(version)) return;
        w.LogonUI_Off = true;
        attempt([&] { w.T_LogonUI.enabled = false; });
        attempt([&] { w.C_CLogonUI.enabled = false; });
        attempt([&] { w.C_MLogonUI.enabled = false; });
        attempt([&] { w.L_LogonUI.caption = "Win7登录界面：[仅支持Win7]"; });
    });
    attempt([&] { w.Combo1.clear(); });
    // Added right after the clear and ahead of List_OEM, so this entry has index 0.
    attempt([&] { w.Combo1.addItem(kMyOemEntry); });
    attempt([&] { List_OEM(w, joinPath(os.system.programDirectory(), kPresetFolderSuffix)); });
    attempt([&] { Input_REG(w); });
    runUnattended(w);
}

}  // namespace tarvik
