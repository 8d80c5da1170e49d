#include <gtest/gtest.h>

#include "fakes/fake_platform.hpp"
#include "form/form.hpp"
#include "profile/apply.hpp"
#include "profile/backup.hpp"
#include "profile/profile.hpp"
#include "ui/commands.hpp"
#include "ui/dialogs.hpp"
#include "ui/icon.hpp"
#include "support/wired_form.hpp"

namespace tarvik {
namespace {

using fake::Dialogs;

// Keeps the texts in the order shown, so one comparison checks wording, number and order of the
// boxes.
std::vector<std::string> texts(const std::vector<fake::Message>& messages) {
    std::vector<std::string> out;
    for (const auto& m : messages) out.push_back(m.text);
    return out;
}

class Commands : public ::testing::Test {
protected:
    void SetUp() override {
        // This record is not part of the form and outlives a single test, so it is emptied to keep
        // one test's dialog settings out of the next.
        OFN_Record = {};
        // An arbitrary handle that the picker tests look for as the dialog's owner.
        w.hwnd = 0x2222;
        w.REG_Path = {kOemInformationKey, kWindowsNtCurrentVersionKey, kLogonBackgroundKey};
    }
    // Answers are used up in the order queued, one per dialog opened. A picker that asks again
    // needs one more answer than it gets clicks.
    void answer(Dialogs::Answer a) { p.dialogs.answers.push_back(std::move(a)); }
    std::vector<std::string> shown() const { return texts(p.system.messages); }

    fake::Platform p;
    support::WiredForm w{p.services};
};

TEST_F(Commands, EveryBoxCarriesTheProgramTitleAndTheInformationIcon) {
    answer(Dialogs::choose("C:\\pics\\big.jpg"));
    p.files.addFile("C:\\pics\\big.jpg", std::string(300 * 1024, 'j'));
    w.T_LogonUI.onClick();
    ASSERT_EQ(p.system.messages.size(), 1u);
    EXPECT_EQ(p.system.messages[0].icon, 64);
    EXPECT_EQ(p.system.messages[0].title, "Tarvik");
}

TEST_F(Commands, ExitEndsTheProgramAtOnce) {
    // Ending the program appears as an exception here, since the test process has to go on. The
    // fake counts the call and keeps the exit code.
    EXPECT_THROW(w.Command1.onClick(), ProgramEnded);
    EXPECT_EQ(p.system.ends, 1);
    EXPECT_EQ(p.system.exitCode, 0);
    EXPECT_TRUE(p.system.messages.empty());
}

TEST_F(Commands, HelpStartsTheSystemsNotepadOnTheHelpText) {
    struct Case { const char* windows; const char* directory; std::vector<const char*> notepads; const char* started; };
    const Case cases[] = {
        {"C:\\Windows", "C:\\Tarvik", {"C:\\Windows\\NOTEPAD.EXE", "C:\\Windows\\System32\\notepad.exe"},
         "C:\\Windows\\NOTEPAD.EXE|C:\\Windows\\NOTEPAD.EXE C:\\Tarvik\\Help.TXT|1"},
        // The help path stays unquoted, as Notepad takes the rest of the line whole.
        {"C:\\Windows\\", "D:\\My Tools\\", {"C:\\Windows\\notepad.exe"},
         "C:\\Windows\\NOTEPAD.EXE|C:\\Windows\\NOTEPAD.EXE D:\\My Tools\\Help.TXT|1"},
        {"D:\\Win Dir", "C:\\", {"D:\\Win Dir\\NOTEPAD.EXE"},
         "D:\\Win Dir\\NOTEPAD.EXE|\"D:\\Win Dir\\NOTEPAD.EXE\" C:\\Help.TXT|1"},
        // A Windows PE: Notepad in System32 only.
        {"X:\\Windows", "D:\\Tarvik", {"X:\\Windows\\System32\\notepad.exe"},
         "X:\\Windows\\System32\\NOTEPAD.EXE|X:\\Windows\\System32\\NOTEPAD.EXE D:\\Tarvik\\Help.TXT|1"},
        {"X:\\Win PE\\", "D:\\", {"X:\\Win PE\\System32\\NOTEPAD.EXE"},
         "X:\\Win PE\\System32\\NOTEPAD.EXE|\"X:\\Win PE\\System32\\NOTEPAD.EXE\" D:\\Help.TXT|1"},
        // Neither: the Windows folder's, whose start then fails with its number.
        {"C:\\Windows", "C:\\Tarvik", {},
         "C:\\Windows\\NOTEPAD.EXE|C:\\Windows\\NOTEPAD.EXE C:\\Tarvik\\Help.TXT|1"},
    };
    for (const auto& c : cases) {
        p.system.started.clear();
        p.files.files.clear();
        for (const char* notepad : c.notepads) p.files.addFile(notepad, "MZ");
        p.system.windowsFolder = c.windows;
        p.system.directory = c.directory;
        w.Command2.onClick();
        EXPECT_EQ(p.system.started, std::vector<std::string>{c.started}) << c.windows;
    }
}

// --------------------------------------------------------------- logo picker

class LogoPicker : public Commands {};

// The second entry of both pickers: every kind the program reads.
const std::string kEveryPicture =
    std::string("所有图片(*.PNG;*.TIF;*.TIFF;*.ICO;*.WMF;*.EMF;*.BMP;*.DIB;*.GIF;*.JPG;*.JPEG)") + '\0' +
    "*.PNG;*.TIF;*.TIFF;*.ICO;*.WMF;*.EMF;*.BMP;*.DIB;*.GIF;*.JPG;*.JPEG";

// A file of that many bytes that begins as a JPEG does.
std::string jpegOf(uint64_t size) {
    std::string bytes(static_cast<size_t>(size), 'j');
    bytes[0] = '\xFF';
    bytes[1] = '\xD8';
    return bytes;
}

TEST_F(LogoPicker, AskWithTheLogoArgumentsAndShowThePickedPicture) {
    p.files.addFile("C:\\pics\\Logo.BMP", "PIC 96 96 picked");
    answer(Dialogs::choose("C:\\pics\\Logo.BMP"));
    w.T_logo.onClick();

    const OpenFileNameRecord& passed = p.dialogs.seen.at(0);
    EXPECT_EQ(passed.hwndOwner, 0x2222u);
    EXPECT_EQ(passed.lpstrTitle, "选择图片文件");
    EXPECT_EQ(passed.lpstrFilter, std::string("图片(*.JPG;*.JPEG;*.BMP;*.GIF;*.DIB;*.WFM;*.EFM)") + '\0' +
                                      "*.JPG;*.JPEG;*.BMP;*.GIF;*.DIB;*.WFM;*.EFM" + '\0' + kEveryPicture + '\0' +
                                      '\0');
    EXPECT_EQ(passed.Flags, 4u);
    EXPECT_EQ(passed.nMaxFile, 255u);

    EXPECT_EQ(fake::Pictures::tagOf(w.P_LOGO[0].picture), "picked");
    EXPECT_EQ(w.T_logo.text, "Logo.BMP");
    EXPECT_TRUE(shown().empty());
}

TEST_F(LogoPicker, NothingChangesWithoutAnOrdinaryFile) {
    p.files.addFile("C:\\pics\\hidden.bmp", "PIC 1 1 hidden");
    // Hidden files count as missing here, and so does a folder that merely has a picture's name.
    p.files.files[fake::foldCase("C:\\pics\\hidden.bmp")].hidden = true;
    p.files.addFolder("C:\\pics\\folder.bmp");
    w.T_logo.text = "before.bmp";
    const PictureRef before = w.P_LOGO[0].picture;

    for (const char* path : {"C:\\pics\\gone.bmp", "C:\\pics\\hidden.bmp", "C:\\pics\\folder.bmp"})
        answer(Dialogs::choose(path));
    answer(Dialogs::cancel());
    // Four clicks and four dialogs: an unusable choice ends the pick silently and does not ask
    // again.
    for (int i = 0; i < 4; ++i) w.T_logo.onClick();

    EXPECT_EQ(p.dialogs.seen.size(), 4u);
    EXPECT_EQ(w.T_logo.text, "before.bmp");
    EXPECT_EQ(w.P_LOGO[0].picture, before);
    EXPECT_TRUE(shown().empty());
}

TEST_F(LogoPicker, AFileThatIsNoPictureShowsTheLoadersDescriptionAndChangesNothing) {
    p.files.addFile("C:\\pics\\notes.jpg", "just some text");
    answer(Dialogs::choose("C:\\pics\\notes.jpg"));
    w.T_logo.text = "before.bmp";
    const PictureRef before = w.P_LOGO[0].picture;
    w.T_logo.onClick();
    // The picture is loaded before the field is changed, so when loading fails the old name and
    // picture stay together and only the loader's text is shown.
    EXPECT_EQ(shown(), std::vector<std::string>{"无效图片"});
    EXPECT_EQ(w.T_logo.text, "before.bmp");
    EXPECT_EQ(w.P_LOGO[0].picture, before);
}

TEST_F(LogoPicker, AFailedExistenceTestIsTrappedToo) {
    // The drive cannot be reached at all, so the existence test itself fails. That must end in a
    // box too and not escape from the handler.
    p.files.unreachable.insert(fake::foldCase("X:\\"));
    answer(Dialogs::choose("X:\\a.bmp"));
    w.T_logo.onClick();
    EXPECT_EQ(shown(), std::vector<std::string>{"设备未就绪。"});
}

TEST_F(LogoPicker, APathThatFillsTheWholeBufferIsTakenWhole) {
    // 8 characters of folder, 242 letters and 4 of extension make 254, which with the closing null
    // fills the buffer of 255 exactly.
    const std::string path = "C:\\pics\\" + std::string(242, 'x') + ".bmp";
    ASSERT_EQ(path.size(), 254u);
    p.files.addFile(path, "PIC 8 8 long");
    // A file whose name is one letter shorter must not be picked in its place.
    p.files.addFile(path.substr(0, 253), "PIC 8 8 wrong");
    answer(Dialogs::choose(path));
    w.T_logo.onClick();
    EXPECT_EQ(fake::Pictures::tagOf(w.P_LOGO[0].picture), "long");
}

// ------------------------------------------------------- logon-picture picker

class LogonPicker : public Commands {
protected:
    void SetUp() override {
        Commands::SetUp();
        // Old values that differ from an empty form, so that a pick that clears the fields is
        // noticed as well as one that changes them.
        w.T_LogonUI.text = "old.jpg";
        w.Back_Path = "C:\\old\\old.jpg";
    }
    // For picks that come to nothing: name, path and both boxes must be as SetUp left them, since
    // a ticked box would change what Save does.
    void expectUnchanged() {
        EXPECT_EQ(w.T_LogonUI.text, "old.jpg");
        EXPECT_EQ(w.Back_Path, "C:\\old\\old.jpg");
        EXPECT_EQ(w.C_CLogonUI.value(), 0);
        EXPECT_EQ(w.C_MLogonUI.value(), 0);
    }
};

TEST_F(LogonPicker, AJpegWithinTheLimitIsTakenWithoutANotice) {
    p.files.addFile("C:\\pics\\Back.JPG", jpegOf(kWindows7LogonMaxBytes));
    answer(Dialogs::choose("C:\\pics\\Back.JPG"));
    w.T_LogonUI.onClick();

    const OpenFileNameRecord& passed = p.dialogs.seen.at(0);
    EXPECT_EQ(passed.lpstrFilter, std::string("JPEG图片(*.JPG;*.JPEG)") + '\0' + "*.JPG;*.JPEG" + '\0' +
                                      kEveryPicture + '\0' + '\0');
    EXPECT_EQ(passed.lpstrTitle, "选择图片文件");
    EXPECT_EQ(passed.hwndOwner, 0x2222u);
    EXPECT_EQ(passed.Flags, 4u);

    EXPECT_EQ(w.T_LogonUI.text, "Back.JPG");
    EXPECT_EQ(w.Back_Path, "C:\\pics\\Back.JPG");
    EXPECT_EQ(w.C_CLogonUI.value(), 1);
    EXPECT_EQ(w.C_MLogonUI.value(), 0);
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(p.dialogs.seen.size(), 1u);
}

// What the unattended run fits, the window takes too: Save writes it fitted.
TEST_F(LogonPicker, APictureSaveMustFitIsTakenWithOneNotice) {
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"big.jpg", jpegOf(kWindows7LogonMaxBytes + 1)},
        {"photo.jpg", jpegOf(3u << 20)},
        {"Back.png", "\x89PNG\r\n\x1a\n" + std::string(1000, 'p')},
    };
    for (const Case& c : cases) {
        p.system.messages.clear();
        const std::string path = std::string("C:\\pics\\") + c.name;
        p.files.addFile(path, c.bytes);
        answer(Dialogs::choose(path));
        const size_t asked = p.dialogs.seen.size();
        w.T_LogonUI.onClick();
        EXPECT_EQ(shown(), std::vector<std::string>{"此图片将在保存时转成小于256,000字节的JPG。"}) << c.name;
        EXPECT_EQ(p.dialogs.seen.size(), asked + 1) << c.name << ": the picker opened again";
        EXPECT_EQ(w.Back_Path, path);
        EXPECT_EQ(w.T_LogonUI.text, c.name);
        EXPECT_EQ(w.C_CLogonUI.value(), 1);
    }
}

TEST_F(LogonPicker, AFittedPictureIsWrittenAsAJpegWithinTheLimitOnSave) {
    p.files.addFile("C:\\pics\\Back.png", "\x89PNG\r\n\x1a\n" + std::string(5000, 'p'));
    answer(Dialogs::choose("C:\\pics\\Back.png"));
    w.T_LogonUI.onClick();
    p.system.messages.clear();
    p.files.addFolder("C:\\Windows\\System32\\oobe");
    w.Command4.onClick();
    EXPECT_EQ(shown(), std::vector<std::string>{"OEM保存成功！"});
    const std::string written = "C:\\Windows\\System32\\oobe\\INFO\\backgrounds\\backgroundDefault.JPG";
    ASSERT_TRUE(p.files.exists(written));
    // The fake encoder writes what it was asked for: the logon screen's limit.
    const auto& bytes = p.files.files.at(fake::foldCase(written)).bytes;
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_TRUE(text.starts_with("JPEG ") && text.ends_with(" " + std::to_string(kWindows7LogonMaxBytes))) << text;
}

TEST_F(LogonPicker, CancelOrAMissingFileChangesNothing) {
    answer(Dialogs::cancel());
    answer(Dialogs::choose("C:\\pics\\gone.jpg"));
    w.T_LogonUI.onClick();
    w.T_LogonUI.onClick();
    // One dialog per click. Unlike a file that is too large, a missing one does not make the
    // picker ask again.
    EXPECT_EQ(p.dialogs.seen.size(), 2u);
    expectUnchanged();
    EXPECT_TRUE(shown().empty());
}

TEST_F(LogonPicker, PickingWhileRestoreDefaultIsTickedLeavesBothTicked) {
    w.C_MLogonUI.setValue(1);
    ASSERT_EQ(w.C_CLogonUI.value(), 1);
    p.files.addFile("C:\\pics\\Back.JPG", jpegOf(100));
    answer(Dialogs::choose("C:\\pics\\Back.JPG"));
    w.T_LogonUI.onClick();
    EXPECT_EQ(w.C_CLogonUI.value(), 1);
    EXPECT_EQ(w.C_MLogonUI.value(), 1);
    EXPECT_EQ(w.Back_Path, "C:\\pics\\Back.JPG");

    p.files.addFolder("C:\\Windows\\System32\\oobe");
    w.Command4.onClick();
    EXPECT_EQ(shown(), std::vector<std::string>{"OEM保存成功！"});
    const fake::RegValue* background = p.registry.find(kLogonBackgroundKey, "OEMBackground");
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->data.at(0), 0);
    EXPECT_FALSE(p.files.exists("C:\\Windows\\System32\\oobe\\INFO\\backgrounds\\backgroundDefault.JPG"));
}

// The lock screen of Windows 10 and later takes pictures up to 16 MiB.
class LockScreenPicker : public LogonPicker {
protected:
    void SetUp() override {
        LogonPicker::SetUp();
        // The form's logon part decides the size limit, so it is set before a click.
        w.logonPart = LogonPart::LockScreen;
    }
};

TEST_F(LockScreenPicker, PicturesUpTo16MbAreTakenAsTheyAreALargerOneWithANotice) {
    p.files.addFile("C:\\pics\\photo.png", std::string(300 * 1024, 'p'));
    p.files.addFile("C:\\pics\\16mb.jpg", jpegOf(kLockScreenMaxBytes));
    p.files.addFile("C:\\pics\\huge.jpg", jpegOf(kLockScreenMaxBytes + 1));
    for (const char* name : {"photo.png", "16mb.jpg"}) {
        answer(Dialogs::choose(std::string("C:\\pics\\") + name));
        w.T_LogonUI.onClick();
        EXPECT_EQ(w.T_LogonUI.text, name);
        EXPECT_TRUE(shown().empty()) << name;
    }
    answer(Dialogs::choose("C:\\pics\\huge.jpg"));
    w.T_LogonUI.onClick();
    EXPECT_EQ(shown(), std::vector<std::string>{"此图片将在保存时转成不超过16MB的JPG。"});
    EXPECT_EQ(w.Back_Path, "C:\\pics\\huge.jpg");
    EXPECT_EQ(w.C_CLogonUI.value(), 1);
    EXPECT_EQ(p.dialogs.seen.size(), 3u);
}

// ------------------------------------------------------------ Save and Backup

class SaveCommand : public Commands {
protected:
    void SetUp() override {
        Commands::SetUp();
        // Only the parent exists, so Save has to make two levels, INFO first and then backgrounds
        // inside it.
        p.files.addFolder("C:\\Windows\\System32\\oobe");
    }
};

TEST_F(SaveCommand, CreatesBothFoldersAndReportsSuccess) {
    w.Command4.onClick();
    EXPECT_TRUE(p.files.folders.count(fake::foldCase("C:\\Windows\\System32\\oobe\\INFO")));
    EXPECT_TRUE(p.files.folders.count(fake::foldCase("C:\\Windows\\System32\\oobe\\INFO\\backgrounds")));
    EXPECT_EQ(shown(), std::vector<std::string>{"OEM保存成功！"});
}

TEST_F(SaveCommand, ExistingFoldersAreNoFailure) {
    // Save must accept folders that are there already, as they are from the second save on.
    p.files.addFolder("C:\\Windows\\System32\\oobe\\INFO\\backgrounds");
    w.Command4.onClick();
    EXPECT_EQ(shown(), std::vector<std::string>{"OEM保存成功！"});
}

TEST_F(SaveCommand, AFailedApplyShowsTheFailureAndThenItsDescription) {
    // Made in advance so that the registry is the only thing that can fail.
    p.files.addFolder("C:\\Windows\\System32\\oobe\\INFO\\backgrounds");
    // Refuses the seven text values and the logo. Names are folded because the registry ignores
    // case in value names.
    for (const char* name : {"Manufacturer", "Model", "SupportHours", "SupportPhone", "SupportURL",
                             "RegisteredOwner", "RegisteredOrganization", "Logo"})
        p.registry.refuseWrites.insert(fake::foldCase(name));
    w.T_Manufacturer.text = "Acme";
    w.Command4.onClick();
    // Two boxes in this order: first that saving failed, then why.
    EXPECT_EQ(shown(), (std::vector<std::string>{"OEM保存失败！", "写入注册表时出错！"}));
}

// The window's Save (and so the restoring of a backup) is all or nothing too.
TEST_F(SaveCommand, ASaveRefusedHalfWayLeavesTheSystemAsItWas) {
    const char* oem = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\OEMInformation";
    p.registry.setText(oem, "Manufacturer", "sys-maker");
    p.files.addFile("C:\\Windows\\System32\\OEMLOGO.BMP", "sys-logo");
    p.registry.refuseWrites.insert("registeredorganization");
    w.T_Manufacturer.text = "Acme";
    w.Command4.onClick();
    EXPECT_EQ(shown(), (std::vector<std::string>{"OEM保存失败！", "写入注册表时出错！"}));
    const auto* maker = p.registry.find(oem, "Manufacturer");
    ASSERT_NE(maker, nullptr);
    EXPECT_EQ(std::string(maker->data.begin(), maker->data.end()), std::string("sys-maker") + '\0');
    EXPECT_FALSE(p.registry.find(oem, "Model"));
    EXPECT_EQ(p.files.text("C:\\Windows\\System32\\OEMLOGO.BMP"), "sys-logo");
    // The logon folders it would have made are not left behind either.
    EXPECT_FALSE(p.files.folders.count(fake::foldCase("C:\\Windows\\System32\\oobe\\INFO")));
    EXPECT_TRUE(p.files.folders.count(fake::foldCase("C:\\Windows\\System32\\oobe")));
}

class BackupCommand : public Commands {
protected:
    void SetUp() override {
        Commands::SetUp();
        const char* oem = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\OEMInformation";
        const char* nt = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
        // Each value contains its own name, so a value loaded into the wrong field would show.
        for (const char* value : {"Manufacturer", "Model", "SupportHours", "SupportPhone", "SupportURL"})
            p.registry.setText(oem, value, std::string("sys-") + value);
        p.registry.setText(nt, "RegisteredOwner", "Owner");
        p.registry.setText(nt, "RegisteredOrganization", "Org");
    }
};

TEST_F(BackupCommand, ReportsThenListsTheBackupsAndLoadsTheNewest) {
    w.Command3.onClick();
    ASSERT_FALSE(shown().empty());
    // Only the first box is compared: success is reported before the list is filled and the backup
    // is loaded.
    EXPECT_EQ(shown().front(), "OEM备份成功！");
    EXPECT_EQ(w.C_BACKUP.value(), 1);
    // The stamp is built from the fake clock's preset moment, so the one backup in the list must
    // be the one just made.
    EXPECT_EQ(w.Combo1.items(),
              (std::vector<std::string>{kMyOemEntry, backupStamp(2026, 3, 5, 9, 7, 2)}));
    EXPECT_EQ(w.Combo1.selectedIndex(), 1);
    EXPECT_EQ(w.T_Manufacturer.text, "sys-Manufacturer");
}

TEST_F(BackupCommand, WithTheBackupsAlreadyShownTheListIsRefilledAllTheSame) {
    // Taking the handler away lets the box be ticked without a refill. The handlers are then
    // connected again, so the form is as it would be with backups shown.
    w.C_BACKUP.onClick = nullptr;
    w.C_BACKUP.setValue(1);
    connectHandlers(w);
    // The box is ticked already, so the Backup button changes nothing about it. If the list were
    // refilled only when the tick changes, this entry would still be there.
    w.Combo1.addItem("stale");
    w.Command3.onClick();
    EXPECT_EQ(w.Combo1.items(),
              (std::vector<std::string>{kMyOemEntry, backupStamp(2026, 3, 5, 9, 7, 2)}));
    EXPECT_EQ(w.Combo1.selectedIndex(), 1);
}

TEST_F(BackupCommand, AFailureAfterTheBackupEndsTheStepsWithTheAdministratorHint) {
    p.system.onMessage = [](const fake::Message& m) {
        // Fails while the success box is being shown, when the backup is already complete on disk.
        if (m.text == "OEM备份成功！") throw Failure(1400, "无效的窗口句柄。");
    };
    w.Command3.onClick();
    EXPECT_EQ(shown(), (std::vector<std::string>{"OEM备份成功！", "OEM备份失败！请以管理员身份运行！"}));
    // The box is ticked only after the report, so the failure leaves it clear and the list as it
    // was.
    EXPECT_EQ(w.C_BACKUP.value(), 0);
}

// A backup that is not whole is no backup: the hint, and nothing to list or load.
TEST_F(BackupCommand, ABackupThatIsNotWholeShowsTheHintAndListsNothing) {
    // The very first write fails, and the stamp folder is removed again before the handler shows
    // its hint.
    p.files.spaceLeft = 0;
    w.Command3.onClick();
    EXPECT_EQ(shown(), std::vector<std::string>{"OEM备份失败！请以管理员身份运行！"});
    EXPECT_EQ(w.C_BACKUP.value(), 0);
    EXPECT_TRUE(p.files.subFolders("C:\\Tarvik\\OEM\\Backup").empty());
    // A failed backup ends only the command, not the program.
    EXPECT_EQ(p.system.ends, 0);
}

// ------------------------------------------------------------------- icon

TEST_F(Commands, TheIconIsMadeInMemoryAtTheSmallSize) {
    p.system.resources[103] = std::vector<uint8_t>(99680, 0x11);
    // Drops what setting up may have logged, so that any entry found later comes from Set_ICON.
    p.files.log.clear();
    Set_ICON(w, 103);
    ASSERT_TRUE(w.smallIcon);
    EXPECT_EQ(w.smallIcon->width(), 16);
    EXPECT_EQ(w.smallIcon->height(), 16);
    // No file action at all: the icon goes from the resource to the window without a temporary
    // file.
    EXPECT_TRUE(p.files.log.empty());
    EXPECT_FALSE(p.files.exists("C:\\Temp\\Tarvik.ICO"));
}

TEST_F(Commands, AMissingIconResourceLeavesTheWindowWithoutAnIcon) {
    // An icon is in place beforehand, to show that it is dropped even though loading the new one
    // fails. Here the Failure goes through to the caller, as Set_ICON traps nothing itself.
    w.smallIcon = fake::Pictures::make(32, 32, "design");
    EXPECT_THROW(Set_ICON(w, 103), Failure);
    EXPECT_FALSE(w.smallIcon);
}

}  // namespace
}  // namespace tarvik
