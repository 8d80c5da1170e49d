#include "startup/start.hpp"

#include "form/form.hpp"
#include "profile/catalogue.hpp"
#include "profile/loaders.hpp"
#include "profile/profile.hpp"
#include "resources/resource_ids.hpp"
#include "sysaccess/probe.hpp"
#include "sysaccess/regimes.hpp"
#include "ui/icon.hpp"

namespace tarvik {

float hostSteps(Tarvik& w) {
    auto& os = w.os;
    float version = 0;
    w.REG_Path[0] = kOemInformationKey;
    w.REG_Path[1] = kWindowsNtCurrentVersionKey;
    w.REG_Path[2] = kLogonBackgroundKey;
    HostRelease release;
    attempt([&] { version = probeVersion(os, w.REG_Path[1]); });
    attempt([&] { release = probeRelease(os, w.REG_Path[1]); });
    attempt([&] { w.L_OS.caption = probeDescription(os, w.REG_Path[1], version, release); });
    w.logonPart = logonPartFor(version, release);
    w.lockScreenEdition = honoursLockScreen(release.edition);
    attempt([&] {
        Version v = os.system.programVersion();
        w.caption = "Tarvik " + std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
                    std::to_string(v.revision);
    });
    attempt([&] { refuseOldHost(os, version); });
    attempt([&] { disableRedirection(os); });
    return version;
}

void formSteps(Tarvik& w, float version) {
    auto& os = w.os;
    attempt([&] { Set_ICON(w, TARVIK_ICON_FILE); });
    w.heightTwips = 6660;
    w.widthTwips = 7080;
    w.F_logo.rect.top = 120;
    w.F_logo.rect.left = 120;
    w.P_LOGO[0].rect.left = (w.P_OEM.rect.width - w.P_LOGO[0].rect.width) / 2;
    w.P_LOGO[0].rect.top = (w.P_OEM.rect.height - w.P_LOGO[0].rect.height) / 2;
    const bool lockScreen = w.logonPart == LogonPart::LockScreen;
    const std::string part = lockScreen ? "Win10/11锁屏界面：" : "Win7登录界面：";
    attempt([&] {
        // The divisor stays 15 whatever the display's density.
        w.L_LogonUI.caption = part + "建议使用分辨率为：" +
                              formatNumber(os.system.screenWidthTwips() / 15) + "*" +
                              formatNumber(os.system.screenHeightTwips() / 15) +
                              "[您的屏幕分辨率]的图片。";
    });
    // Windows 10 and later have the lock screen in place of the Windows 7 logon
    // screen, and honour its picture on some editions only.
    if (lockScreen ? w.lockScreenEdition : !probeLogonScreenOff(version)) return;
    w.LogonUI_Off = true;
    w.T_LogonUI.enabled = false;
    w.C_CLogonUI.enabled = false;
    w.C_MLogonUI.enabled = false;
    w.L_LogonUI.caption = part + (lockScreen ? "[仅支持企业版和教育版]" : "[仅支持Win7]");
}

void catalogueSteps(Tarvik& w) {
    auto& os = w.os;
    w.Combo1.clear();
    w.Combo1.addItem(kMyOemEntry);
    attempt([&] { List_OEM(w, joinPath(os.system.programDirectory(), kPresetFolderSuffix)); });
    attempt([&] { Input_REG(w); });
}

void startSequence(Tarvik& w) {
    float version = hostSteps(w);
    formSteps(w, version);
    catalogueSteps(w);
}

}  // namespace tarvik
