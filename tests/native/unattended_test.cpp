/*
 * Drives the command-line and unattended steps against an in-memory platform and checks what they
 * leave behind. A test lays out files, profile values and registry data in the fake, puts a
 * command line in its system part, and passes the result of readSwitches to runUnattended or
 * usageSteps, in some tests after startSequence. The program's end arrives as a ProgramEnded
 * exception, while a plain return means the window would open. Results are then read from the
 * fake's files, registry, message boxes, recorded operations and exit code. Reading the switches
 * also sets the quiet flag in the shared services, so it has to come before any step that might
 * show a box.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "auto/unattended.hpp"
#include "fakes/fake_platform.hpp"
#include "form/form.hpp"
#include "profile/profile.hpp"
#include "startup/start.hpp"
#include "support/profile_keys.hpp"
#include "support/test_steps.hpp"
#include "support/wired_form.hpp"
#include "sysaccess/regimes.hpp"

namespace tarvik {
namespace {

// -QUIET anywhere: nothing may wait, with /AUTO or without (a usage failure then).
TEST(CommandText, QuietHoldsWhereverItStands) {
    struct Case { const char* arguments; bool quiet; };
    // Case does not matter, and -QUIET counts without /AUTO too. In the quoted case the quotes
    // make one word of -TARGET:D:\a -QUIET, so the -QUIET there belongs to the folder and the flag
    // stays false.
    for (auto [arguments, quiet] : {Case{"/AUTO -QUIET", true}, Case{"/auto -del -quiet", true},
                                    Case{"-QUIET", true}, Case{"-TARGET:D:\\ -quiet /AUTO", true},
                                    Case{"/AUTO \"-TARGET:D:\\a -QUIET\"", false},
                                    Case{"/AUTO -WRITE", false}}) {
        // A new platform for each case, since the flag lives in the services and a true from one
        // case could otherwise leak into the next.
        fake::Platform p;
        p.system.arguments = arguments;
        // The returned switches are dropped here; the test looks at the flag that the reading
        // leaves in the services.
        readSwitches(p.services);
        EXPECT_EQ(p.services.quiet, quiet) << arguments;
    }
}

// The expected rule is spelled out in the test, so a change to the one errorBlock writes shows up
// as a difference.
const char* const kRule = "----------------------------------------------------------------------------";

TEST(ErrorBlock, EightLinesInOrder) {
    // Host, version, time, number and description are passed in. The mode line is not among the
    // arguments: errorBlock supplies it itself, along with the labels and both rules.
    auto lines = errorBlock("Windows 7 Ultimate 64bit [6.1]", "2.0.17", "2026/3/5 9:07:02", 2,
                            "系统找不到指定的文件。");
    std::vector<std::string> expected = {
        kRule,
        "系统：Windows 7 Ultimate 64bit [6.1]",
        "版本：2.0.17",
        "模式：装机模式",
        "时间：2026/3/5 9:07:02",
        "错误号码：2",
        "错误描述：系统找不到指定的文件。",
        kRule};
    EXPECT_EQ(lines, expected);
    // Checks the literal itself, because a miscounted rule here would still match one miscounted
    // the same way in errorBlock.
    EXPECT_EQ(std::string(kRule).size(), 76u);
}

// A Windows 7 installation that brands the PC and sets the logon picture from
// its Back.jpg.
void pictureJob(fake::Platform& q, support::WiredForm& v) {
    // The tests that use this job do not run startSequence, so the registry paths are filled in by
    // hand, in the order OEM information, Windows NT version, logon background.
    v.REG_Path = {kOemInformationKey, kWindowsNtCurrentVersionKey, kLogonBackgroundKey};
    q.files.addFile("C:\\Tarvik\\Instal.INI", "[General]");
    q.files.addFile("C:\\Tarvik\\OEMLogo.bmp", "PIC 120 120 install-logo");
    // The words after the leading bytes differ from picture to picture, which lets a test tell the
    // installation's picture from an old one.
    q.files.addFile("C:\\Tarvik\\Back.jpg", "\xFF\xD8 install-back");
    // The fake keeps profile values apart from file contents: the file added above only has to
    // exist, and the keys are found here, under the case-folded path.
    auto& keys = q.profiles.files[fake::foldCase("C:\\Tarvik\\Instal.INI")]["General"];
    // Every key gets a value because one missing key is enough to end an apply with a profile
    // error.
    for (const char* key : support::profileKeys()) keys[key] = "x";
    // These two come after the loop, which would otherwise overwrite them with "x".
    keys["ChangeBack"] = "1";
    keys["OEMBackground"] = "1";
}

// Gives each test a fresh platform and a form wired to it. Tests that call run without
// startSequence get only the host caption from SetUp and must fill REG_Path themselves when they
// check registry writes.
class Unattended : public ::testing::Test {
protected:
    // Must stay above the form: members are built in the order of declaration, and the form is
    // constructed from this platform's services.
    fake::Platform p;
    support::WiredForm w{p.services};

    // The log's system line is expected to carry this caption, and most tests here never run
    // startSequence to fill it.
    void SetUp() override { w.L_OS.caption = "Windows 7 Ultimate 64bit [6.1]"; }

    // Leaving Back.jpg out is the simple way to a failing -DEL: the first two deletions succeed
    // and the third meets error 2, file not found.
    void installationFiles(bool back = true) {
        p.files.addFile("C:\\Tarvik\\Instal.INI", "[General]");
        p.files.addFile("C:\\Tarvik\\OEMLogo.bmp", "PIC 120 120 install-logo");
        if (back) p.files.addFile("C:\\Tarvik\\Back.jpg", "\xFF\xD8 install-back");
    }

    // true when the program ended, false when the mode returned to the start.
    bool run(const std::string& arguments) {
        // The platform is kept between calls within one test, so files, recorded operations and
        // the count of ends add up unless the test clears them.
        p.system.arguments = arguments;
        try {
            runUnattended(w, readSwitches(p.services));
            return false;
        } catch (const ProgramEnded&) {
            // Only the program's end is caught. Any other exception goes on to GoogleTest and
            // fails the test, and the exit code has to be read from p.system.
            return true;
        }
    }

    // Gives an empty string when nothing was logged, so comparing with "" is how the tests assert
    // that no failure was recorded.
    std::string log() const { return p.files.text(kErrorLogName); }
};

// The start sequence reads the system's profile once, and the job's backup keeps
// what it read without reading it again; Windows 7 has no SupportProvider or
// SupportAppURL, so neither is asked for there.
TEST_F(Unattended, TheBackupKeepsTheSystemProfileTheStartSequenceRead) {
    // Opened keys are compared in case-folded form, so the path is folded once here before it is
    // counted.
    const std::string oem = fake::foldCase(kOemInformationKey);
    p.registry.setText(kOemInformationKey, "Manufacturer", "Old Maker");
    p.registry.setText(kOemInformationKey, "Logo", "OEMLOGO.BMP");
    p.files.addFile("C:\\Windows\\System32\\OEMLOGO.BMP", "PIC 120 120 old-logo");
    startSequence(w);
    ASSERT_EQ(w.logonPart, LogonPart::Windows7Logon);
    EXPECT_EQ(w.T_Manufacturer.text, "Old Maker");
    auto opens = [&] { return std::count(p.registry.opened.begin(), p.registry.opened.end(), oem); };
    // The count taken before the job is the baseline: it is 1 after startSequence and must still
    // be 1 after the backup, which shows the backup did not open the key again.
    EXPECT_EQ(opens(), 1);
    EXPECT_TRUE(run("/AUTO -BACKUP"));
    EXPECT_EQ(opens(), 1);
    // The folder name comes from the fake's clock with every part padded: 2026/3/5 9:07:02 becomes
    // 20260305-090702, while the log writes the same moment unpadded.
    const std::string backup = "C:\\Tarvik\\OEM\\Backup\\20260305-090702\\";
    EXPECT_EQ(p.profiles.files[fake::foldCase(backup + "OEMINFO.INI")]["General"]["Manufacturer"], "Old Maker");
    EXPECT_NE(p.files.text(backup + "OEMLOGO.BMP").find("old-logo"), std::string::npos);
    for (const std::string& asked : p.registry.queried) {
        EXPECT_EQ(asked.find("supportprovider"), std::string::npos) << asked;
        EXPECT_EQ(asked.find("supportappurl"), std::string::npos) << asked;
    }
    EXPECT_EQ(log(), "");
}

// A system logo that is there but refused fails the backup as before, from the
// refusal the start sequence met.
TEST_F(Unattended, ABackupOfARefusedSystemLogoFailsFromTheStartSequencesReading) {
    p.registry.setText(kOemInformationKey, "Logo", "OEMLOGO.BMP");
    // The content lacks the PIC header that the fake's usable bitmaps carry, so the logo exists
    // but cannot be read as a picture.
    p.files.addFile("C:\\Windows\\System32\\OEMLOGO.BMP", "not a picture");
    startSequence(w);
    // With -QUIET a failure ends the program, hence true. Without it, a logged failure would
    // return so that the window could open.
    EXPECT_TRUE(run("/AUTO -QUIET -BACKUP"));
    EXPECT_NE(p.system.exitCode, 0);
    EXPECT_NE(log(), "");
    // A failed backup must not leave its dated folder behind, where it could be mistaken for a
    // whole one.
    EXPECT_FALSE(p.files.folders.count(fake::foldCase("C:\\Tarvik\\OEM\\Backup\\20260305-090702")));
}

// /AUTO counts only as the very start of the line, with its slash. After another word or after a
// switch it is no request for unattended work, and even a valid -DEL is left undone.
TEST_F(Unattended, WithoutAutoAtTheStartReturnsHavingDoneNothing) {
    installationFiles();
    for (const char* arguments : {"", "-DEL", "x /AUTO -DEL", "AUTO -DEL", "-DEL /AUTO"}) {
        EXPECT_FALSE(run(arguments)) << arguments;
    }
    // Adding files to the fake is not recorded as an operation, so an empty list means that the
    // runs themselves did nothing to the files.
    EXPECT_TRUE(p.files.log.empty());
    EXPECT_EQ(log(), "");
}

// The leading /AUTO is matched as a beginning, so /AUTO-BACKUP does start the mode, but a switch
// glued to another word is not recognised. The mode then has no work and ends the program.
TEST_F(Unattended, AutoWithoutSwitchesOrWithGluedOnesEndsHavingDoneNothing) {
    installationFiles();
    for (const char* arguments : {"/AUTO", "/AUTO-BACKUP", "/auto -del-write"}) {
        EXPECT_TRUE(run(arguments)) << arguments;
    }
    // The count runs across the loop: one end for each of the three command lines.
    EXPECT_EQ(p.system.ends, 3);
    EXPECT_TRUE(p.files.log.empty());
    EXPECT_TRUE(p.profiles.files.empty());
    EXPECT_TRUE(p.registry.writeLog.empty());
    EXPECT_EQ(log(), "");
}

TEST_F(Unattended, DelRemovesTheThreeFilesInOrderThenEnds) {
    // /AUTOMATIC begins with /AUTO and is accepted in a run that is not quiet. With -QUIET,
    // usageSteps refuses the same word with 87.
    for (const char* arguments : {"/AUTO -DEL", "/AUTOMATIC -DEL"}) {
        installationFiles();
        // Drops what the previous pass recorded, so the exact comparison below sees this pass's
        // deletions alone.
        p.files.log.clear();
        EXPECT_TRUE(run(arguments)) << arguments;
        EXPECT_EQ(p.files.log, (std::vector<std::string>{"delete C:\\Tarvik\\Instal.INI",
                                                         "delete C:\\Tarvik\\OEMLogo.bmp",
                                                         "delete C:\\Tarvik\\Back.jpg"}));
        EXPECT_EQ(log(), "");
    }
}

// The installation files are looked for beside the program. Here that directory is a share without
// a drive letter, and the paths must be joined to it unchanged.
TEST_F(Unattended, ProgramOnANetworkShareDeletesItsOwnInstallationFiles) {
    p.system.directory = "\\\\server\\share";
    for (const char* name : {"Instal.INI", "OEMLogo.bmp", "Back.jpg"})
        p.files.addFile(std::string("\\\\server\\share\\") + name, "x");
    EXPECT_TRUE(run("/AUTO -DEL"));
    EXPECT_EQ(p.files.log, (std::vector<std::string>{"delete \\\\server\\share\\Instal.INI",
                                                     "delete \\\\server\\share\\OEMLogo.bmp",
                                                     "delete \\\\server\\share\\Back.jpg"}));
    EXPECT_EQ(log(), "");
}

// Files copied from a DVD or an ISO keep the read-only attribute, which the
// fake's deleteFile refuses (5) as Windows' DeleteFile does.
TEST_F(Unattended, DelDeletesReadOnlyInstallationFiles) {
    installationFiles();
    for (const char* name : {"Instal.INI", "OEMLogo.bmp", "Back.jpg"})
        p.files.files[fake::foldCase(std::string("C:\\Tarvik\\") + name)].readOnly = true;
    p.files.log.clear();
    EXPECT_TRUE(run("/AUTO -QUIET -DEL"));
    EXPECT_EQ(p.system.exitCode, 0);
    // The attribute is cleared just before each file's own deletion, not for all three in advance.
    // Files without the attribute get no such step, as the plain -DEL test shows.
    EXPECT_EQ(p.files.log, (std::vector<std::string>{
                               "clear read-only C:\\Tarvik\\Instal.INI", "delete C:\\Tarvik\\Instal.INI",
                               "clear read-only C:\\Tarvik\\OEMLogo.bmp", "delete C:\\Tarvik\\OEMLogo.bmp",
                               "clear read-only C:\\Tarvik\\Back.jpg", "delete C:\\Tarvik\\Back.jpg"}));
    EXPECT_EQ(log(), "");
}

// A fresh Windows 7 has System32\oobe but no INFO: the unattended apply makes
// INFO and its backgrounds as the window's Save does, so the picture lands.
TEST_F(Unattended, WriteMakesTheLogonPictureFoldersOnAFreshWindows7) {
    pictureJob(p, w);
    p.files.addFolder("C:\\Windows\\System32\\oobe");
    EXPECT_TRUE(run("/AUTO -QUIET -WRITE"));
    EXPECT_EQ(p.system.exitCode, 0);
    EXPECT_EQ(p.files.text("C:\\Windows\\System32\\oobe\\INFO\\backgrounds\\backgroundDefault.JPG"),
              "\xFF\xD8 install-back");
    EXPECT_EQ(log(), "");
}

// Not being quiet, the run logs the failure and returns. The comparison covers the whole file, so
// the CR LF after each line, including the last rule, is part of what is checked.
TEST_F(Unattended, FailedDeletionLogsOneBlockByteExactAndReturns) {
    installationFiles(/*back=*/false);
    EXPECT_FALSE(run("/AUTO -DEL"));
    EXPECT_FALSE(p.files.exists("C:\\Tarvik\\Instal.INI"));
    EXPECT_FALSE(p.files.exists("C:\\Tarvik\\OEMLogo.bmp"));
    EXPECT_EQ(p.system.ends, 0);
    // Each block opens and closes with this line and nothing separates two blocks, so two failures
    // put two rules next to each other.
    std::string rule = std::string(kRule) + "\r\n";
    std::string block = rule +
                        "系统：Windows 7 Ultimate 64bit [6.1]\r\n"
                        "版本：2.0.17\r\n"
                        "模式：装机模式\r\n"
                        "时间：2026/3/5 9:07:02\r\n"
                        "错误号码：2\r\n"
                        "错误描述：系统找不到指定的文件。\r\n" +
                        rule;
    EXPECT_EQ(log(), block);

    // A second failed run adds its block after the first; nothing is rewritten.
    p.system.now.minute = 8;
    installationFiles(/*back=*/false);
    EXPECT_FALSE(run("/AUTO -DEL"));
    std::string second = block;
    second.replace(second.find("9:07:02"), 7, "9:08:02");
    EXPECT_EQ(log(), block + second);
}

// Each installation file is tried: every one left is logged with its number, and
// the first number is the exit code.
TEST_F(Unattended, DelTriesEveryFileAndLogsEachOneLeft) {
    // Prepares three outcomes in deletion order: Instal.INI is missing and gives 2, while the logo
    // and Back.jpg are there but refuse deletion and give 5 each.
    installationFiles(/*back=*/false);
    auto& logo = p.files.files[fake::foldCase("C:\\Tarvik\\OEMLogo.bmp")];
    // Clearing read-only is not enough for this file, so the deletion still fails after the
    // attribute has been dealt with.
    logo.undeletable = logo.readOnly = true;
    p.files.addFile("C:\\Tarvik\\Back.jpg", "\xFF\xD8 install-back");
    p.files.files[fake::foldCase("C:\\Tarvik\\Back.jpg")].undeletable = true;
    p.files.files.erase(fake::foldCase("C:\\Tarvik\\Instal.INI"));
    EXPECT_TRUE(run("/AUTO -QUIET -DEL"));
    // The numbers met are 2, 5, 5, and the exit code keeps the first rather than the last.
    EXPECT_EQ(p.system.exitCode, 2);
    EXPECT_TRUE(p.files.exists("C:\\Tarvik\\OEMLogo.bmp"));
    EXPECT_TRUE(p.files.exists("C:\\Tarvik\\Back.jpg"));
    const std::string text = log();
    std::vector<std::string> told;
    // Collects each number line up to its CR LF, so a block with error 2 yields one entry ending
    // in 2. Searching on from at + 1 finds the next block's line instead of the same one.
    for (size_t at = text.find("错误号码："); at != std::string::npos; at = text.find("错误号码：", at + 1))
        told.push_back(text.substr(at, text.find("\r\n", at) - at));
    EXPECT_EQ(told, (std::vector<std::string>{"错误号码：2", "错误号码：5", "错误号码：5"})) << text;

    // Without a failure before it, the one file left gives its number.
    p.files.addFile("C:\\Tarvik\\Instal.INI", "[General]");
    p.files.files[fake::foldCase("C:\\Tarvik\\Back.jpg")].undeletable = false;
    // The old log has to go, or the number 5 checked at the end could be found in the first run's
    // blocks.
    p.files.files.erase(fake::foldCase(kErrorLogName));
    EXPECT_TRUE(run("/AUTO -QUIET -DEL"));
    EXPECT_EQ(p.system.exitCode, 5);
    EXPECT_FALSE(p.files.exists("C:\\Tarvik\\Instal.INI"));
    EXPECT_FALSE(p.files.exists("C:\\Tarvik\\Back.jpg"));
    EXPECT_NE(log().find("错误号码：5\r\n错误描述：拒绝访问。\r\n"), std::string::npos) << log();
}

TEST_F(Unattended, WriteWithBackupBacksTheOldProfileUpBeforeApplying) {
    // startSequence is not run in this test, so the registry paths the backup reads and the apply
    // writes are given directly.
    w.REG_Path = {kOemInformationKey, kWindowsNtCurrentVersionKey, kLogonBackgroundKey};
    p.registry.setText(kOemInformationKey, "Manufacturer", "Old maker");
    p.registry.setText(kWindowsNtCurrentVersionKey, "RegisteredOrganization", "Old org");
    installationFiles();
    std::string ini = fake::foldCase("C:\\Tarvik\\Instal.INI");
    // A "1" for every key also switches on the logon picture, since ChangeBack and OEMBackground
    // are among the values pictureJob sets that way.
    for (const char* key : support::profileKeys()) p.profiles.files[ini]["General"][key] = "1";
    p.profiles.files[ini]["General"]["Manufacturer"] = "New maker";
    p.files.addFolder("C:\\Windows\\System32\\oobe\\INFO\\backgrounds");

    EXPECT_TRUE(run("/AUTO -WRITE -BACKUP"));

    std::string backup = "C:\\Tarvik\\OEM\\Backup\\20260305-090702\\";
    auto& saved = p.profiles.files[fake::foldCase(backup + "OEMINFO.INI")]["General"];
    EXPECT_EQ(saved["Manufacturer"], "Old maker");
    EXPECT_EQ(saved["Organization"], "Old org");
    // Gives the position of an operation in the recorded order. A missing entry fails the check by
    // itself and then yields the position past the end.
    auto at = [&](const std::string& entry) {
        auto it = std::find(p.files.log.begin(), p.files.log.end(), entry);
        EXPECT_NE(it, p.files.log.end()) << entry;
        return it - p.files.log.begin();
    };
    // The order is the point: the backup's logo must be written before the apply replaces the
    // system's logo, or the backup could hold the new one.
    EXPECT_LT(at("write " + backup + "OEMLOGO.BMP"), at("write C:\\Windows\\SYSTEM32\\OEMLOGO.BMP"));
    EXPECT_NE(p.files.text("C:\\Windows\\SYSTEM32\\OEMLOGO.BMP").find("install-logo"), std::string::npos);
    // A small JPEG: Windows 7 takes it as it is.
    EXPECT_EQ(p.files.text("C:\\Windows\\System32\\oobe\\INFO\\backgrounds\\backgroundDefault.JPG"),
              "\xFF\xD8 install-back");
    const auto* maker = p.registry.find(kOemInformationKey, "Manufacturer");
    ASSERT_NE(maker, nullptr);
    // The registry data includes the terminating zero of the string. It is added as a character
    // because a zero inside a literal would be cut off when the std::string is built.
    EXPECT_EQ(std::string(maker->data.begin(), maker->data.end()), std::string("New maker") + '\0');
    EXPECT_EQ(log(), "");
}

// The whole job opens each folder below System32 once and keeps it held to its
// end; a folder that is there is not asked to be made, one that is not is made
// and then held. On a fresh Windows 7 only oobe is there.
TEST_F(Unattended, TheWholeJobHoldsEachSystemFolderOnceAndMakesOnlyWhatIsMissing) {
    const std::string oobe = "C:\\Windows\\System32\\oobe";
    const std::vector<std::string> below = {oobe, oobe + "\\INFO", oobe + "\\INFO\\backgrounds"};
    // The number says how many of the three nested folders exist beforehand: 3 is a complete tree,
    // 1 is oobe alone.
    for (size_t there : {size_t{3}, size_t{1}}) {
        SCOPED_TRACE(there);
        fake::Platform q;
        support::WiredForm v{q.services};
        pictureJob(q, v);
        // Only the deepest existing folder is added. With 3 that is backgrounds, and the checks
        // below count on its parents being there too.
        q.files.addFolder(below[there - 1]);
        if (there == 3) q.files.addFile(below[2] + "\\backgroundDefault.JPG", "\xFF\xD8 old");
        q.system.arguments = "/AUTO -QUIET -BACKUP -WRITE -DEL";
        EXPECT_THROW(runUnattended(v, readSwitches(q.services)), ProgramEnded);
        EXPECT_EQ(q.system.exitCode, 0);
        for (size_t i = 0; i < below.size(); ++i) {
            EXPECT_EQ(std::count(q.files.log.begin(), q.files.log.end(), "hold " + below[i]), 1) << below[i];
            const bool asked = std::count(q.files.folderAsks.begin(), q.files.folderAsks.end(), below[i] + "\\");
            // Folders are asked for exactly from index there upwards: with 1, INFO and backgrounds
            // are asked for and oobe is not; with 3, none is.
            EXPECT_EQ(asked, i >= there) << below[i];
        }
        // The end of the program is an exception here, so this also shows that the holds are
        // released when it unwinds the job.
        EXPECT_TRUE(q.files.held.empty());
        EXPECT_EQ(q.files.text(below[2] + "\\backgroundDefault.JPG"), "\xFF\xD8 install-back");
        EXPECT_FALSE(q.files.exists("C:\\Tarvik\\Back.jpg"));
    }
}

// The background the backup read whole, below folders held since, is what the
// apply's undo puts back, without reading it again; with none there, the undo
// asks for itself and takes ours away again.
TEST_F(Unattended, TheUndoPutsBackTheBackgroundTheBackupReadWithoutReadingItAgain) {
    const std::string folder = "C:\\Windows\\System32\\oobe\\INFO\\backgrounds";
    const std::string background = folder + "\\backgroundDefault.JPG";
    for (const bool there : {true, false}) {
        SCOPED_TRACE(there);
        fake::Platform q;
        support::WiredForm v{q.services};
        pictureJob(q, v);
        q.files.addFolder(folder);
        if (there) q.files.addFile(background, "\xFF\xD8 old");
        // Makes the apply fail at a registry value while the picture is part of the job, so that
        // the undo has a background to deal with. The name is given in lower case.
        q.registry.refuseWrites.insert("useoembackground");
        q.system.arguments = "/AUTO -QUIET -BACKUP -WRITE";
        EXPECT_THROW(runUnattended(v, readSwitches(q.services)), ProgramEnded);
        EXPECT_NE(q.system.exitCode, 0);
        // After the undo the folder must look as it did before: the old picture is there again, or
        // there is none if there was none.
        EXPECT_EQ(q.files.exists(background), there);
        if (there) {
            EXPECT_EQ(q.files.text(background), "\xFF\xD8 old");
        }
        // No opening at all when the backup already held the bytes. Otherwise there is exactly
        // one, the undo's own attempt to find an earlier picture.
        EXPECT_EQ(std::count(q.pictures.opened.begin(), q.pictures.opened.end(), background), there ? 0 : 1);
    }
}

// No installation files are laid out, yet the run still gets as far as the registry writes, where
// the refused value stops it.
TEST_F(Unattended, FailureInsideTheApplyIsLoggedAndTheEarlierWritesArePutBack) {
    w.REG_Path = {kOemInformationKey, kWindowsNtCurrentVersionKey, kLogonBackgroundKey};
    p.registry.refuseWrites.insert("manufacturer");
    EXPECT_FALSE(run("/AUTO -WRITE -DEL"));
    // Refused attempts are recorded too, so Manufacturer ends the list although it was never
    // stored. The two values before it were written, and the checks below find them removed again.
    EXPECT_EQ(p.registry.writeLog, (std::vector<std::string>{"logo", "Model", "Manufacturer"}));
    EXPECT_FALSE(p.registry.find(kOemInformationKey, "logo"));
    EXPECT_FALSE(p.registry.find(kOemInformationKey, "Model"));
    EXPECT_NE(log().find("错误号码：70\r\n错误描述：写入注册表时出错！\r\n"), std::string::npos);
    EXPECT_EQ(std::count_if(p.files.log.begin(), p.files.log.end(),
                            [](const std::string& e) { return e.starts_with("delete "); }),
              0);  // -DEL never ran
}

// One missing key is reported in a box that ends the program, so nothing is applied, -DEL does not
// run and the log stays empty. With -QUIET the same failure is logged instead.
TEST_F(Unattended, ProfileFileMessageEndsTheProgramWithoutApplyingOrLogging) {
    w.REG_Path = {kOemInformationKey, kWindowsNtCurrentVersionKey, kLogonBackgroundKey};
    installationFiles();
    auto& keys = p.profiles.files[fake::foldCase("C:\\Tarvik\\Instal.INI")]["General"];
    for (const char* key : support::profileKeys()) keys[key] = "1";
    keys.erase("Organization");
    EXPECT_TRUE(run("/AUTO -WRITE -DEL"));
    ASSERT_EQ(p.system.messages.size(), 1u);
    EXPECT_NE(p.system.messages[0].text.find("分析配置文件时错误！"), std::string::npos);
    EXPECT_TRUE(p.registry.writeLog.empty());
    EXPECT_TRUE(p.files.exists("C:\\Tarvik\\Instal.INI"));
    EXPECT_EQ(log(), "");
}

// With no installation files -DEL fails and wants to log. When the append is refused as well, the
// run still returns to the start, with no box and no second failure.
TEST_F(Unattended, LogThatCannotBeWrittenIsGivenUpQuietly) {
    p.files.refuseAppends.insert("tarvik_err.txt");
    EXPECT_FALSE(run("/AUTO -DEL"));
    EXPECT_EQ(p.system.ends, 0);
    EXPECT_TRUE(p.system.messages.empty());
}

}  // namespace
}  // namespace tarvik

namespace tarvik {
namespace {

// Every way an unattended run ends, with and without -QUIET, from the start
// sequence on as the entry runs it. Quiet, nothing is shown, every failure is
// logged and the exit code is its number; shown, the three boxes end the program
// with that number, and a logged failure keeps it for the window's close.
TEST(UnattendedEnds, QuietShowsNothingAndEveryEndTellsItsNumber) {
    // Lays out a job that succeeds. Naming a key in drop removes that one key so that reading the
    // profile fails, and nullptr keeps them all.
    auto installation = [](fake::Platform& p, const char* drop) {
        for (const char* name : {"Instal.INI", "OEMLogo.bmp", "Back.jpg"})
            p.files.addFile(std::string("C:\\Tarvik\\") + name, "PIC 120 120 install");
        auto& keys = p.profiles.files[fake::foldCase("C:\\Tarvik\\Instal.INI")]["General"];
        for (const char* key : support::profileKeys()) keys[key] = "1";
        if (drop) keys.erase(drop);
        p.files.addFolder("C:\\Windows\\System32\\oobe\\INFO\\backgrounds");
    };
    struct Case {
        const char* name;
        const char* switches;
        std::function<void(fake::Platform&)> setUp;
        int number;  // 0: the work was done
        const char* description;
        bool box;    // one of the three ends after a message box
    };
    const Case cases[] = {
        {"deletion", "-DEL",
         [](fake::Platform& p) {
             p.files.addFile("C:\\Tarvik\\Instal.INI", "[General]");
             p.files.addFile("C:\\Tarvik\\OEMLogo.bmp", "PIC 120 120 install-logo");
         },
         2, "系统找不到指定的文件。", false},
        {"registry", "-WRITE",
         [](fake::Platform& p) { p.registry.refuseWrites.insert("manufacturer"); }, 70,
         "写入注册表时出错！", false},
        {"missing key", "-WRITE -DEL",
         [&](fake::Platform& p) { installation(p, "Organization"); }, kEndProfileRead,
         "分析配置文件时错误！ 区域：General 键：Organization", true},
        // A backup that is not whole fails like any step: the window then opens.
        {"backup", "-BACKUP -WRITE", [](fake::Platform& p) { p.profiles.readsNothing = true; },
         kEndProfileWrite, "写入失败", false},
        {"old host", "-WRITE",
         [](fake::Platform& p) {
             // Version 5.1 makes the host an unsupported one. The other cases leave the fake's own
             // version, which the log line shows as 6.1.
             p.registry.setText(kWindowsNtCurrentVersionKey, "CurrentVersion", "5.1");
         },
         kEndUnsupportedHost, "不支持您的操作系统！", true},
        {"done", "-BACKUP -WRITE -DEL", [&](fake::Platform& p) { installation(p, nullptr); }, 0, "",
         false},
    };
    for (const auto& c : cases) {
        for (bool quiet : {true, false}) {
            const std::string what = std::string(c.name) + (quiet ? " quiet" : " shown");
            fake::Platform p;
            c.setUp(p);
            p.system.arguments = std::string(quiet ? "/AUTO -QUIET " : "/auto ") + c.switches;
            support::WiredForm w{p.services};
            // Handed over as a pointer, so a block logged later shows the caption as it is by
            // then, after startSequence has filled it.
            p.services.logHostText = &w.L_OS.caption;
            // Empty means the program did not end, which must be told apart from an end with exit
            // code 0.
            std::optional<int> ended;
            try {
                // Has to come before startSequence, because the quiet flag must already be set if
                // the start itself meets a failure such as an unsupported host.
                Switches s = readSwitches(p.services);
                startSequence(w);
                runUnattended(w, s);
            } catch (const ProgramEnded& end) {
                ended = end.exitCode;
            }
            const std::string log = p.files.text(kErrorLogName);
            if (c.number == 0) {
                EXPECT_EQ(ended, 0) << what;
                EXPECT_EQ(log, "") << what;
                EXPECT_TRUE(p.system.messages.empty()) << what;
                continue;
            }
            if (quiet || !c.box) {
                EXPECT_TRUE(p.system.messages.empty()) << what;
                std::vector<std::string> lines;
                // Splits the log at each CR LF. The last rule has one too, so a single block gives
                // exactly 8 entries and no empty ninth; a second logged failure would give 16.
                for (size_t at = 0; at < log.size();) {
                    size_t end = log.find("\r\n", at);
                    lines.push_back(log.substr(at, end - at));
                    at = end + 2;
                }
                ASSERT_EQ(lines.size(), 8u) << what << "\n" << log;
                EXPECT_EQ(lines[1], "系统：Windows 7 Ultimate 64bit [" +
                                        std::string(c.number == kEndUnsupportedHost ? "5.1" : "6.1") + "]")
                    << what;
                EXPECT_EQ(lines[5], "错误号码：" + std::to_string(c.number)) << what;
                EXPECT_EQ(lines[6], std::string("错误描述：") + c.description) << what;
            } else {
                ASSERT_EQ(p.system.messages.size(), 1u) << what;
                // Only the opening words are compared, as the box may word the rest differently
                // from the log. In UTF-8 these characters take three bytes each, so 9 bytes are
                // the first three.
                EXPECT_EQ(p.system.messages[0].text.substr(0, 9),
                          std::string(c.description).substr(0, 9)) << what;
                EXPECT_EQ(log, "") << what;
            }
            if (quiet || c.box) {
                EXPECT_EQ(ended, c.number) << what;
                continue;
            }
            // Shown and logged: the window opens, and its Exit passes the number on.
            EXPECT_EQ(ended, std::nullopt) << what;
            // The number must outlive the return from runUnattended. It waits in the form until
            // the click below ends the program with it.
            EXPECT_EQ(w.exitCode, c.number) << what;
            try {
                w.Command1.onClick();
            } catch (const ProgramEnded& end) {
                ended = end.exitCode;
            }
            EXPECT_EQ(ended, c.number) << what;
        }
    }
}

// Runs the steps in the entry's order. Only a leading /AUTO ends the program; -AUTO with a dash is
// treated like an empty line and lets the window open.
TEST(StartSequenceHandOver, AutoEndsTheStartAndAnythingElseLetsTheWindowOpen) {
    for (auto [arguments, ends] : {std::pair{"/AUTO", true}, {"-AUTO", false}, {"", false}}) {
        fake::Platform p;
        p.system.arguments = arguments;
        support::WiredForm w{p.services};
        bool ended = false;
        try {
            Switches s = readSwitches(p.services);
            startSequence(w);
            runUnattended(w, s);
        } catch (const ProgramEnded&) {
            ended = true;
        }
        EXPECT_EQ(ended, ends) << arguments;
        // Holds for the ended run as well, because startSequence has already set up the form
        // before runUnattended ends the program.
        EXPECT_EQ(w.Combo1.selectedIndex(), 0) << arguments;
    }
}

// -QUIET promises nobody is asked; without a leading /AUTO the run has nothing to
// do but open the window, so it ends at once with a number of its own, logged. A
// word that looks like a switch but is none ends it with 87, naming the word; a
// run that is not quiet ignores it.
TEST(UsageSteps, AQuietLineThatCannotBeDoneAsTypedEndsLoggedWithItsOwnNumber) {
    // An ends of 0 means that usageSteps lets the line pass. For 87 the description holds the
    // words to be named, and for 1006 it stays empty because that text is fixed.
    struct Case { const char* arguments; int ends; const char* description; };
    const std::string unknown = "命令行有误：不是本程序的开关：";
    const std::string listed = "（开关为 /AUTO -BACKUP -WRITE -XML -DEL -CHECK -QUIET -TARGET:<文件夹>）";
    // A missing leading /AUTO is checked before unknown words, so -QUIET -BAKCUP gives 1006 and
    // not 87. Words that start with a dash or slash but match no switch are refused, even when a
    // letter merely looks right, such as the Cyrillic or full-width ones below, and several are
    // named together with a space between. Words like x-DEL start with neither sign and are
    // ignored.
    const std::vector<Case> cases = {
        {"-QUIET", 1006, ""},
        {"-QUIET /AUTO -WRITE", 1006, ""},
        {"x /AUTO -QUIET -DEL", 1006, ""},
        {"-TARGET:D:\\ -quiet -BACKUP", 1006, ""},
        {"-QUIET -BAKCUP", 1006, ""},  // the first thing wrong is told
        {"/AUTO -QUIET -DEL", 0, ""}, {"-TARGET:D:\\ /AUTO -QUIET", 0, ""},
        {"", 0, ""}, {"-WRITE", 0, ""}, {"\"-TARGET:D:\\a -QUIET\"", 0, ""},
        {"/AUTO -QUIET -BAKCUP -WRITE", 87, "-BAKCUP"},
        {"/auto -quiet --backup", 87, "--backup"},
        {"/AUTO -QUIET /BACKUP -XML", 87, "/BACKUP"},
        {"/AUTO -QUIET -\u0412ACKUP -WRITE", 87, "-\u0412ACKUP"},
        {"/AUTO -QUIET -\uFF37RITE", 87, "-\uFF37RITE"},
        {"/AUTO -QUIET -WRITE -BAKCUP /DEL", 87, "-BAKCUP /DEL"},
        {"/AUTOMATIC -QUIET -DEL", 87, "/AUTOMATIC"},
        {"/AUTO -QUIET -write x-DEL 安装 -TARGET:D:\\", 0, ""},
        // Not quiet: other text is ignored, as it always was.
        {"/AUTO -BAKCUP -WRITE", 0, ""},
        {"--BACKUP", 0, ""},
    };
    for (const auto& c : cases) {
        fake::Platform p;
        // startSequence does not run here, so the log's host text has to come from these values:
        // the product name, 64 from OS_Bit and the version give Windows 7 Ultimate 64bit [6.1].
        p.registry.setText(kWindowsNtCurrentVersionKey, "CurrentVersion", "6.1");
        p.registry.setText(kWindowsNtCurrentVersionKey, "ProductName", "Windows 7 Ultimate");
        p.services.OS_Bit = 64;
        p.system.arguments = c.arguments;
        support::WiredForm w{p.services};
        std::optional<int> ended;
        try {
            usageSteps(w, readSwitches(p.services));
        } catch (const ProgramEnded& end) {
            ended = end.exitCode;
        }
        EXPECT_TRUE(p.system.messages.empty()) << c.arguments;
        // Passing means silence: no end, no box and no log, even where the line asks for work,
        // since usageSteps only judges how it was typed.
        if (!c.ends) {
            EXPECT_EQ(ended, std::nullopt) << c.arguments;
            EXPECT_EQ(p.files.text(kErrorLogName), "") << c.arguments;
            continue;
        }
        EXPECT_EQ(ended, c.ends) << c.arguments;
        // For 87 the text is put together around the words found, so -BAKCUP stands between the
        // fixed beginning and the list of switches.
        const std::string description =
            c.ends == 87 ? unknown + c.description + listed : std::string(kQuietWithoutAutoText);
        const std::string log = p.files.text(kErrorLogName);
        EXPECT_NE(log.find("系统：Windows 7 Ultimate 64bit [6.1]\r\n"), std::string::npos) << log;
        // Number and description are searched as one piece, which proves that they stand on
        // neighbouring lines of the same block.
        EXPECT_NE(log.find("错误号码：" + std::to_string(c.ends) + "\r\n错误描述：" + description + "\r\n"),
                  std::string::npos)
            << log;
    }
}

}  // namespace
}  // namespace tarvik
