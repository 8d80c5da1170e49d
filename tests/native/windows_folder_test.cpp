// Every path under the Windows folder comes from System::windowsDirectory, never
// from WINDIR, which any user may set for their own processes (HKCU\Environment).
#include <gtest/gtest.h>

#include "fakes/fake_platform.hpp"
#include "profile/apply.hpp"
#include "profile/backup.hpp"
#include "profile/loaders.hpp"
#include "profile/profile.hpp"
#include "ui/commands.hpp"
#include "support/wired_form.hpp"

namespace tarvik {
namespace {

const std::string kWindows = "D:\\WinNT";
const std::string kBackground = "\\System32\\oobe\\INFO\\backgrounds\\backgroundDefault.JPG";

class WindowsFolder : public ::testing::Test {
protected:
    // Declared before the form, which is built from its services, so it is also destroyed after
    // the form.
    fake::Platform p;
    support::WiredForm w{p.services};

    void SetUp() override {
        p.system.windowsFolder = kWindows;
        p.system.env["windir"] = "C:\\evil";
        // Both folders get the same files, and the contents name their root, so a read from the
        // wrong folder shows in the result instead of failing as a missing file.
        for (const std::string& root : {kWindows, std::string("C:\\evil")}) {
            p.files.addFolder(root + "\\System32\\oobe");
            p.files.addFile(root + "\\System32\\OEMLOGO.BMP", "PIC 120 120 logo-in-" + root);
            p.files.addFile(root + kBackground, "background in " + root);
        }
        w.REG_Path = {kOemInformationKey, kWindowsNtCurrentVersionKey, kLogonBackgroundKey};
        // The value holds a bare file name, so the folder part has to come from the program.
        p.registry.setText(kOemInformationKey, "logo", "OEMLOGO.BMP");
        p.registry.setDword(kLogonBackgroundKey, "OEMBackground", 1);
    }

    // Whatever the file services were asked to do with a path in the user's WINDIR.
    std::vector<std::string> evilSteps() const {
        std::vector<std::string> out;
        // The step is folded to lower case first, so the text searched for must be lower case too.
        for (const std::string& step : p.files.log)
            if (fake::foldCase(step).find("c:\\evil") != std::string::npos) out.push_back(step);
        return out;
    }
};

TEST_F(WindowsFolder, ShowSaveBackUpAndHelpAllUseTheSystemsWindowsFolder) {
    Input_REG(w);
    EXPECT_EQ(fake::Pictures::tagOf(w.P_LOGO[0].picture), "logo-in-" + kWindows);

    w.C_CLogonUI.setValue(1);
    w.C_MLogonUI.setValue(0);
    w.Back_Path = "";
    w.Command4.onClick();
    ASSERT_EQ(p.system.messages.back().text, "OEM保存成功！");
    EXPECT_TRUE(p.files.folders.count(fake::foldCase(kWindows + "\\System32\\oobe\\INFO\\backgrounds")));
    // The logo's tag is looked for inside the saved file, which shows that the picture shown
    // earlier from the system's folder is the one saved.
    EXPECT_NE(p.files.text(kWindows + "\\SYSTEM32\\OEMLOGO.BMP").find("logo-in-" + kWindows),
              std::string::npos);
    EXPECT_NE(p.files.text(kWindows + kBackground), "background in " + kWindows);  // the built-in one

    // Replaces the background just saved with known text, so that the backup can be recognised as
    // a copy of this file.
    p.files.addFile(kWindows + kBackground, "saved background");
    Backup_OEM(w);
    EXPECT_EQ(p.files.text("C:\\Tarvik\\OEM\\Backup\\20260305-090702\\BACK.JPG"), "saved background");

    w.Command2.onClick();
    // Comparing the whole list also rules out a second process. The entry shows the program, its
    // command line and the show code, parted by bars.
    EXPECT_EQ(p.system.started, std::vector<std::string>{
                                    "D:\\WinNT\\NOTEPAD.EXE|D:\\WinNT\\NOTEPAD.EXE C:\\Tarvik\\Help.TXT|1"});

    // Checked last because the log covers the steps above. Comparing lists, not sizes, makes a
    // failure print the offending steps.
    EXPECT_EQ(evilSteps(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tarvik
