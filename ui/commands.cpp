#include "ui/commands.hpp"

#include "form/form.hpp"
#include "profile/apply.hpp"
#include "profile/backup.hpp"
#include "profile/catalogue.hpp"
#include "profile/profile.hpp"
#include "sysaccess/regimes.hpp"
#include "ui/dialogs.hpp"

namespace tarvik {

namespace {

const char* const kPickerTitle = "选择图片文件";
const std::string kLogoFilter =
    std::string("图片(*.JPG;*.JPEG;*.BMP;*.GIF;*.DIB;*.WFM;*.EFM)") + '\0' +
    "*.JPG;*.JPEG;*.BMP;*.GIF;*.DIB;*.WFM;*.EFM";
const std::string kLogonFilter = std::string("JPEG图片(*.JPG;*.JPEG)") + '\0' + "*.JPG;*.JPEG";
// After each picker's own entry: every kind the program reads.
const std::string kEveryPicture =
    std::string("所有图片(*.PNG;*.TIF;*.TIFF;*.ICO;*.WMF;*.EMF;*.BMP;*.DIB;*.GIF;*.JPG;*.JPEG)") + '\0' +
    "*.PNG;*.TIF;*.TIFF;*.ICO;*.WMF;*.EMF;*.BMP;*.DIB;*.GIF;*.JPG;*.JPEG";
constexpr uint32_t kHideReadOnly = 4;  // OFN_HIDEREADONLY
constexpr int32_t kPickerBuffer = 255;
constexpr int kShowNormal = 1;

void tell(Tarvik& w, const std::string& text) {
    w.os.system.messageBox(text, kIconInformation, "Tarvik");
}

// The path in a picker's answer: what lies before the first NUL, nothing after
// Cancel. A path that fills the whole buffer has no NUL and is kept whole.
std::string pickedPath(const std::string& answer) {
    if (answer == " ") return {};
    return answer.substr(0, answer.find('\0'));
}

std::string quotedIfBlank(const std::string& path) {
    return path.find(' ') == std::string::npos ? path : "\"" + path + "\"";
}

}  // namespace

void connectHandlers(Tarvik& w) {
    w.C_BACKUP.onClick = [&w] { C_BACKUP_Click(w); };
    w.Combo1.onClick = [&w] { Combo1_Click(w); };
    w.C_MLogonUI.onClick = [&w] { C_MLogonUI_Click(w); };
    w.C_CLogonUI.onClick = [&w] { C_CLogonUI_Click(w); };
    w.Command1.onClick = [&w] { Command1_Click(w); };
    w.Command2.onClick = [&w] { Command2_Click(w); };
    w.Command3.onClick = [&w] { Command3_Click(w); };
    w.Command4.onClick = [&w] { Command4_Click(w); };
    w.T_logo.onClick = [&w] { T_logo_Click(w); };
    w.T_LogonUI.onClick = [&w] { T_LogonUI_Click(w); };
    w.Timer1.onTimer = [&w] { Timer1_Timer(w); };
}

void Command1_Click(Tarvik& w) { w.os.system.endProgram(w.exitCode); }

// Notepad as the file in the system's Windows folder, or in its System32 where
// the Windows folder has none (a Windows PE): a bare "NOTEPAD" would be looked
// for beside the program first, and the program runs elevated.
void Command2_Click(Tarvik& w) {
    auto& os = w.os;
    const std::string windows = os.system.windowsDirectory();
    std::string notepad = joinPath(windows, "\\NOTEPAD.EXE");
    const std::string inSystem = joinPath(windows, "\\System32\\NOTEPAD.EXE");
    attempt([&] {
        if (os.files.existingFile(notepad).empty() && !os.files.existingFile(inSystem).empty()) notepad = inSystem;
    });
    const std::string help = joinPath(os.system.programDirectory(), kHelpFileSuffix);
    os.system.startProcess(notepad, quotedIfBlank(notepad) + " " + help, kShowNormal);
}

void Command3_Click(Tarvik& w) {
    trap(
        [&] {
            Backup_OEM(w);
            tell(w, "OEM备份成功！");
            w.C_BACKUP.setValue(1);
            w.Combo1.clear();
            w.Combo1.addItem(kMyOemEntry);
            List_OEM(w, joinPath(w.os.system.programDirectory(), kBackupFolderSuffix));
            if (w.Combo1.count() >= 1) w.Combo1.setSelectedIndex(w.Combo1.count() - 1);
        },
        [&](const Failure&) { tell(w, "OEM备份失败！请以管理员身份运行！"); });
}

void Command4_Click(Tarvik& w) {
    trap(
        [&] {
            Save_OEM(w);
            tell(w, "OEM保存成功！");
        },
        [&](const Failure& failure) {
            tell(w, "OEM保存失败！");
            tell(w, failure.description());
        });
}

// "恢复默认" is never ticked while "修改界面" is clear.
void C_MLogonUI_Click(Tarvik& w) {
    if (w.C_MLogonUI.value() == 1) w.C_CLogonUI.setValue(1);
}

void C_CLogonUI_Click(Tarvik& w) {
    if (w.C_CLogonUI.value() == 0) w.C_MLogonUI.setValue(0);
}

void T_logo_Click(Tarvik& w) {
    auto& os = w.os;
    trap(
        [&] {
            const std::string path = pickedPath(
                Open_FILE(os, w.hwnd, kPickerTitle, kLogoFilter + '\0' + kEveryPicture, kHideReadOnly,
                          kPickerBuffer));
            if (path.empty()) return;
            const std::string name = os.files.existingFile(path);
            if (name.empty()) return;
            w.P_LOGO[0].picture = os.pictures.loadFile(path);
            w.T_logo.text = name;
        },
        [&](const Failure& failure) { tell(w, failure.description()); });
}

// Only the path is kept; the file is read when the profile is applied. A picture
// that the logon part would not show as it is, Save writes fitted (as the
// unattended run does): the user is told so in one line, and it is taken.
void T_LogonUI_Click(Tarvik& w) {
    auto& os = w.os;
    const std::string path = pickedPath(
        Open_FILE(os, w.hwnd, kPickerTitle, kLogonFilter + '\0' + kEveryPicture, kHideReadOnly, kPickerBuffer));
    if (path.empty()) return;
    const std::string name = os.files.existingFile(path);
    if (name.empty()) return;
    bool fits = true;
    attempt([&] { fits = logonPictureFits(w, path); });
    if (!fits)
        tell(w, w.logonPart == LogonPart::LockScreen ? "此图片将在保存时转成不超过16MB的JPG。"
                                                     : "此图片将在保存时转成小于256,000字节的JPG。");
    w.T_LogonUI.text = name;
    w.Back_Path = path;
    w.C_CLogonUI.setValue(1);
}

void Timer1_Timer(Tarvik& w) {
    w.F_logo.visible = false;
    w.F_Tarvik.enabled = true;
    w.Timer1.enabled = false;
}

}  // namespace tarvik
