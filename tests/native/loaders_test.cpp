/*
 * Checks how a stored profile gets into the form, from the small conversions up to the whole of
 * Input_INI. Number reading, rounding and the choice of the logo file are tested as plain
 * functions; the other tests put a profile into the fake platform, load it and compare entries,
 * boxes and preview. The two check boxes are coupled through their click handlers, so their final
 * state depends on the start state and on the order of the load's steps. A file that is not found
 * changes nothing, a refused one throws before the form changes, and a missing key ends the
 * program with the earlier entries already filled.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "fakes/fake_platform.hpp"
#include "form/form.hpp"
#include "profile/loaders.hpp"
#include "profile/profile.hpp"
#include "sysaccess/numbers.hpp"
#include "support/wired_form.hpp"

namespace tarvik {
namespace {

using Keys = std::map<std::string, std::string>;

// A profile with the nine keys the loader needs. The default switches "1" and "1" end with the
// first box ticked and the second clear.
Keys fullProfile(const std::string& changeBack = "1", const std::string& oemBackground = "1") {
    return {{"Manufacturer", "Maker"}, {"Model", "M-1"},       {"SupportHours", "9-5"},
            {"SupportPhone", "110"},   {"SupportURL", "u.cn"}, {"Owner", "Own"},
            {"Organization", "Org"},   {"ChangeBack", changeBack}, {"OEMBackground", oemBackground}};
}

class LoaderTest : public ::testing::Test {
protected:
    fake::Platform p;
    support::WiredForm w{p.services};

    LoaderTest() {
        w.REG_Path = {kOemInformationKey, kWindowsNtCurrentVersionKey, kLogonBackgroundKey};
    }

    // The profile file exists for the existence test and holds keys for the service.
    std::string profile(const std::string& folder, const Keys& keys) {
        // folder must end in a backslash, since the name is simply appended.
        std::string path = folder + "OEMINFO.INI";
        p.files.addFile(path, "[General]");
        // Keys are merged into what the path already holds. A later call with fewer keys would
        // leave the old ones in place, so a test for a missing key must not reuse a path filled
        // before.
        for (auto& [k, v] : keys) p.profiles.files[fake::foldCase(path)]["General"][k] = v;
        return path;
    }

    void boxes(int c, int m) {
        // Without handlers, so that the start state is exactly this one.
        auto cc = std::move(w.C_CLogonUI.onClick), mc = std::move(w.C_MLogonUI.onClick);
        // Moving a handler out need not leave it empty, so both are cleared explicitly before the
        // values are set.
        w.C_CLogonUI.onClick = w.C_MLogonUI.onClick = nullptr;
        w.C_CLogonUI.setValue(c);
        w.C_MLogonUI.setValue(m);
        // The handlers go back only after both values stand. From here on setValue and click run
        // the coupling again, which the loader relies on.
        w.C_CLogonUI.onClick = std::move(cc);
        w.C_MLogonUI.onClick = std::move(mc);
    }
    std::pair<int, int> boxes() const { return {w.C_CLogonUI.value(), w.C_MLogonUI.value()}; }
    std::string previewTag() const { return fake::Pictures::tagOf(w.P_LOGO[0].picture); }
};

// ------------------------------------------------------------ number readings

TEST(NumberReading, LenientTakesTheLeadingNumberAndNeverFails) {
    struct Case { const char* text; double expected; };
    // Blanks are skipped even between digits, so " 1 2 " gives 12. Reading stops at the first
    // character that doesn't fit, and an exponent without digits is ignored: "2e" gives 2. Where
    // no number starts the result is 0, and overflow gives infinity instead of an error.
    const Case cases[] = {
        {"1", 1},     {"1x", 1},   {"abc", 0},   {"", 0},      {"1.5", 1.5}, {"0.5", 0.5},
        {" 1 2 ", 12}, {"-2", -2}, {"+3", 3},    {".5", 0.5},  {"1.2.3", 1.2}, {"1,5", 1},
        {"2e1", 20},  {"2e", 2},   {"-", 0},     {" \t7", 7},  {"1e999", INFINITY},
    };
    for (const auto& c : cases) EXPECT_EQ(lenientNumber(c.text), c.expected) << c.text;
}

TEST(NumberReading, StrictTakesOnlyAWholeNumber) {
    struct Case { const char* text; double expected; };
    // Blanks are allowed around the number but not inside it, and nothing may follow it. This is
    // where "1 2" and "1x" part from the lenient reading, which takes 12 and 1.
    const Case good[] = {{"1", 1}, {" 0 ", 0}, {"-1", -1}, {"2", 2}, {"1.5", 1.5}, {"\t3\t", 3},
                         {"+1", 1}, {".5", 0.5}, {"1e2", 100}};
    for (const auto& c : good) EXPECT_EQ(strictNumber(c.text), c.expected) << c.text;
    for (const char* bad : {"", " ", "abc", "1x", "1 2", "1.2.3", ".", "-", "e5"})
        EXPECT_THROW(strictNumber(bad), Failure) << bad;
}

TEST(NumberReading, RoundsHalvesToEvenWithinSixteenBits) {
    struct Case { double value; int16_t expected; };
    // The range is judged after rounding: -32768.5 goes to the even -32768 and fits, while 32767.5
    // in the list below would go to 32768 and fails.
    const Case cases[] = {{0.5, 0},   {1.5, 2},   {2.5, 2},   {-0.5, 0},      {-1.5, -2},
                          {0.49, 0},  {0.51, 1},  {-2.6, -3}, {32767.4, 32767}, {-32768.5, -32768}};
    for (const auto& c : cases) EXPECT_EQ(roundToInt16(c.value), c.expected) << c.value;
    // Infinity belongs here because the lenient reading can produce it, from "1e999" for one.
    for (double bad : {32767.5, -32768.6, 1e10, std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()})
        EXPECT_THROW(roundToInt16(bad), Failure) << bad;
}

TEST(LogoFile, DrivePathAsItIsAnythingElseUnderSystem32) {
    struct Case { const char* entry; const char* expected; };
    // A colon as second character marks a drive path, which is kept even without a backslash
    // behind it. Other entries, empty or network ones included, are appended to the system folder.
    const Case cases[] = {
        {"C:\\Windows\\System32\\oemlogo.bmp", "C:\\Windows\\System32\\oemlogo.bmp"},
        {"D:logo.bmp", "D:logo.bmp"},
        {"OEMLOGO.BMP", "C:\\Windows\\SYSTEM32\\OEMLOGO.BMP"},
        // The rule collapses the first pair of three backslashes only.
        {"\\\\server\\share\\logo.bmp", "C:\\Windows\\SYSTEM32\\\\server\\share\\logo.bmp"},
        {"x", "C:\\Windows\\SYSTEM32\\x"},
        {"", "C:\\Windows\\SYSTEM32\\"},
        {"sub\\a.bmp", "C:\\Windows\\SYSTEM32\\sub\\a.bmp"},
    };
    for (const auto& c : cases) EXPECT_EQ(logoFileFor(c.entry, "C:\\Windows"), c.expected) << c.entry;
    // The second character, not the second byte.
    EXPECT_EQ(logoFileFor("中:\\a.bmp", "C:\\Windows"), "中:\\a.bmp");
    // An empty Windows folder still gives a path, now without a drive.
    EXPECT_EQ(logoFileFor("OEMLOGO.BMP", ""), "\\SYSTEM32\\OEMLOGO.BMP");
    // The folder's own trailing backslash meets the one put before SYSTEM32, and the pair is
    // collapsed to one.
    EXPECT_EQ(logoFileFor("OEMLOGO.BMP", "C:\\Windows\\"), "C:\\Windows\\SYSTEM32\\OEMLOGO.BMP");
}

// -------------------------------------------------------------- check boxes

TEST_F(LoaderTest, CouplingOfTheTwoBoxes) {
    // The pointer to member lets a row name the box that is set; the expected pair then shows what
    // the handlers did to the other one.
    struct Case { int c, m; CheckBox Tarvik::*box; int value; std::pair<int, int> expected; };
    const Case cases[] = {
        {0, 0, &Tarvik::C_MLogonUI, 1, {1, 1}},  // ticking 恢复默认 ticks 修改界面
        {1, 1, &Tarvik::C_CLogonUI, 0, {0, 0}},  // clearing 修改界面 clears 恢复默认
        {0, 0, &Tarvik::C_CLogonUI, 1, {1, 0}},
        {1, 1, &Tarvik::C_MLogonUI, 0, {1, 0}},
        {0, 1, &Tarvik::C_CLogonUI, 2, {2, 1}},  // greyed couples nothing
        {0, 0, &Tarvik::C_MLogonUI, 2, {0, 2}},
    };
    for (const auto& c : cases) {
        // Sets the start without coupling, so pairs such as (0, 1), which the handlers would not
        // leave behind, can be tested too.
        boxes(c.c, c.m);
        (w.*c.box).setValue(c.value);
        EXPECT_EQ(boxes(), c.expected) << c.c << c.m << " -> " << c.value;
    }
    boxes(0, 0);
    // A user's click has to couple in the same way as a value set by code: ticking the second box
    // ticks the first, and clearing the first clears the second.
    w.C_MLogonUI.click();
    EXPECT_EQ(boxes(), std::make_pair(1, 1));
    w.C_CLogonUI.click();
    EXPECT_EQ(boxes(), std::make_pair(0, 0));
}

TEST_F(LoaderTest, SwitchTableEndsTheSameFromEitherStart) {
    struct Case { const char* changeBack; const char* oemBackground; std::pair<int, int> expected; };
    // ChangeBack sets the first box, then OEMBackground sets the second the other way round. For
    // "0" and "0" the first box is cleared, but ticking the second ticks it again, which gives (1,
    // 1). With the two steps swapped the same row would end at (0, 0).
    const Case rows[] = {{"1", "1", {1, 0}}, {"1", "0", {1, 1}}, {"0", "1", {0, 0}}, {"0", "0", {1, 1}}};
    for (const auto& row : rows) {
        std::string path = profile("C:\\P\\", fullProfile(row.changeBack, row.oemBackground));
        // Starting from both clear and from both ticked shows that nothing of the earlier state
        // shines through when both switches are valid.
        for (int start : {0, 1}) {
            boxes(start, start);
            Input_INI(w, path);
            EXPECT_EQ(boxes(), row.expected) << row.changeBack << row.oemBackground << " from " << start;
        }
    }
}

TEST_F(LoaderTest, ChangeBackIsReadLeniently) {
    struct Case { const char* text; std::pair<int, int> expected; };
    // OEMBackground 1 leaves 恢复默认 clear; started from both ticked, so a
    // skipped step would leave 修改界面 ticked.
    const Case cases[] = {{"1x", {1, 0}}, {"abc", {0, 0}}, {"1.5", {2, 0}}, {"0.5", {0, 0}},
                          {"2.5", {2, 0}}, {"3", {1, 0}}, {"-1", {1, 0}}};
    for (const auto& c : cases) {
        boxes(1, 1);
        Input_INI(w, profile("C:\\P\\", fullProfile(c.text, "1")));
        EXPECT_EQ(boxes(), c.expected) << c.text;
    }
}

TEST_F(LoaderTest, OemBackgroundIsReadStrictly) {
    struct Case { const char* text; std::pair<int, int> expected; };
    // ChangeBack 1 from both clear leaves (1, 0) before step 11.
    const Case cases[] = {{"1x", {1, 0}}, {"abc", {1, 0}}, {"2", {1, 0}},  {"-1", {1, 2}},
                          {" 0 ", {1, 1}}, {"", {1, 0}},   {"0.5", {1, 0}}, {"1.5", {1, 0}}};
    for (const auto& c : cases) {
        boxes(0, 0);
        Input_INI(w, profile("C:\\P\\", fullProfile("1", c.text)));
        EXPECT_EQ(boxes(), c.expected) << '"' << c.text << '"';
    }
    // A greyed 修改界面 is ticked once 恢复默认 becomes 1.
    boxes(0, 0);
    // ChangeBack greys the first box, then the second is ticked and its handler overwrites the
    // grey.
    Input_INI(w, profile("C:\\P\\", fullProfile("2", "0")));
    EXPECT_EQ(boxes(), std::make_pair(1, 1));
}

// --------------------------------------------------------- the stored profile

TEST_F(LoaderTest, FolderWithOnlyTheProfileFile) {
    // An earlier picture in the preview shows that the missing logo is replaced by the default one
    // and not just left alone.
    w.P_LOGO[0].picture = fake::Pictures::make(10, 10, "earlier");
    Input_INI(w, profile("C:\\Tarvik\\OEM\\Preset\\A\\", fullProfile()));
    EXPECT_EQ(w.T_logo.text, "OEMLOGO.BMP");
    EXPECT_EQ(w.T_Manufacturer.text, "Maker");
    EXPECT_EQ(w.T_Model.text, "M-1");
    EXPECT_EQ(w.T_SupportHours.text, "9-5");
    EXPECT_EQ(w.T_SupportPhone.text, "110");
    EXPECT_EQ(w.T_SupportURL.text, "u.cn");
    EXPECT_EQ(w.T_Owner.text, "Own");
    EXPECT_EQ(w.T_Organization.text, "Org");
    EXPECT_EQ(w.T_LogonUI.text, "BACK.JPG");
    EXPECT_EQ(w.Back_Path, "C:\\Tarvik\\OEM\\Preset\\A\\BACK.JPG");
    // Checked first, because two null pictures would pass the comparison below as equal.
    ASSERT_NE(w.P_LOGO[1].picture, nullptr);
    EXPECT_EQ(w.P_LOGO[0].picture, w.P_LOGO[1].picture);
    EXPECT_TRUE(p.system.messages.empty());
}

TEST_F(LoaderTest, LogoOfTheFolderAndWhatCountsAsAbsentOrDamaged) {
    std::string a = profile("C:\\P\\A\\", fullProfile());
    p.files.addFile("C:\\P\\A\\OEMLOGO.BMP", "PIC 100 80 preset-a");
    Input_INI(w, a);
    EXPECT_EQ(previewTag(), "preset-a");

    // Present but refused (not a picture, a link): a failure with its number,
    // before anything of the window changes.
    for (bool linked : {false, true}) {
        std::string b = profile("C:\\P\\B\\", fullProfile());
        // The linked file holds a proper picture, so only the link can be the cause of its
        // refusal.
        p.files.addFile("C:\\P\\B\\OEMLOGO.BMP", linked ? "PIC 1 1 linked" : "not a picture");
        if (linked) p.files.links.insert(fake::foldCase("C:\\P\\B\\OEMLOGO.BMP"));
        w.T_Model.text = "before";
        try {
            Input_INI(w, b);
            ADD_FAILURE() << linked;
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.number(), linked ? kLinkRefused : 481) << linked;
        }
        // Preview, entry and path are still those of the profile loaded before, so the logo must
        // be checked before the first of them is assigned.
        EXPECT_EQ(previewTag(), "preset-a");
        EXPECT_EQ(w.T_Model.text, "before");
        EXPECT_EQ(w.Back_Path, "C:\\P\\A\\BACK.JPG");
    }

    // Hidden or system files do not exist for the test: the default logo.
    for (bool hidden : {true, false}) {
        std::string c = profile("C:\\P\\C\\", fullProfile());
        p.files.addFile("C:\\P\\C\\OEMLOGO.BMP", "PIC 1 1 hidden");
        // Both flags are assigned on each turn, so the second turn tests the system flag without
        // the hidden one left from the first.
        p.files.files[fake::foldCase("C:\\P\\C\\OEMLOGO.BMP")].hidden = hidden;
        p.files.files[fake::foldCase("C:\\P\\C\\OEMLOGO.BMP")].system = !hidden;
        // Loading the profile with a logo first puts another picture into the preview, so finding
        // the default afterwards proves a change.
        Input_INI(w, a);
        Input_INI(w, c);
        EXPECT_EQ(w.P_LOGO[0].picture, w.P_LOGO[1].picture) << hidden;
    }

    // A search that cannot be made still lets the load try.
    std::string d = profile("E:\\D\\", fullProfile());
    p.files.addFile("E:\\D\\OEMLOGO.BMP", "PIC 5 5 preset-d");
    Input_INI(w, d);
    EXPECT_EQ(previewTag(), "preset-d");
}

// Below the program folder (others may write there) a link at any level of a
// profile's path refuses it, and a profile name that is a folder is no absence.
TEST_F(LoaderTest, AProfileThatIsThereButRefusedFailsWithItsNumber) {
    const std::string preset = "C:\\Tarvik\\OEM\\Preset\\LINKED\\";
    struct Case {
        const char* linked;  // "" for none
        const char* path;
        int32_t number;
    };
    const Case cases[] = {
        {"C:\\Tarvik\\OEM", "OEMINFO.INI", kLinkRefused},
        {"C:\\Tarvik\\OEM\\Preset", "OEMINFO.INI", kLinkRefused},
        {"C:\\Tarvik\\OEM\\Preset\\LINKED", "OEMINFO.INI", kLinkRefused},
        {"C:\\Tarvik\\OEM\\Preset\\LINKED\\OEMINFO.INI", "OEMINFO.INI", kLinkRefused},
        {"C:\\Tarvik\\OEM\\Preset\\LINKED\\OEMLOGO.BMP", "OEMINFO.INI", kLinkRefused},
        {"", "FOLDER.INI", 5},
    };
    for (const auto& c : cases) {
        // A platform of its own for each case, so that exactly one link, or none, is in force.
        fake::Platform q;
        support::WiredForm v{q.services};
        q.files.addFolder(preset + "FOLDER.INI");
        // The helper writes into the fixture's platform; the two assignments below copy its tables
        // into q.
        const std::string path = profile(preset, fullProfile());
        q.files.files = p.files.files;
        q.profiles.files = p.profiles.files;
        // Has to follow the copy, which replaces the whole table and would drop the logo.
        q.files.addFile(preset + "OEMLOGO.BMP", "PIC 120 120 linked-logo");
        if (*c.linked) q.files.links.insert(fake::foldCase(c.linked));
        v.T_Model.text = "before";
        try {
            Input_INI(v, preset + c.path);
            // Records the failure and goes on, where FAIL would leave the test and skip the
            // remaining cases.
            ADD_FAILURE() << c.linked << c.path;
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.number(), c.number) << c.linked << c.path;
        }
        EXPECT_EQ(v.T_Model.text, "before") << c.linked;
        // A good logo lies beside the profile, so its absence from the preview shows that the load
        // stopped before showing it.
        EXPECT_NE(fake::Pictures::tagOf(v.P_LOGO[0].picture), "linked-logo") << c.linked;
    }
}

TEST_F(LoaderTest, UnattendedFileAtTheRootOfADrive) {
    // Set up by hand because the helper always names the file OEMINFO.INI, and the loader has to
    // work with another name.
    std::string path = "D:\\Instal.INI";
    p.files.addFile(path, "[General]");
    for (auto& [k, v] : fullProfile()) p.profiles.files[fake::foldCase(path)]["General"][k] = v;
    p.files.addFile("D:\\OEMLOGO.BMP", "PIC 64 64 root-logo");
    Input_INI(w, path);
    // At a root the folder already ends in the backslash, and the picture's name must not get a
    // second one.
    EXPECT_EQ(w.Back_Path, "D:\\BACK.JPG");
    EXPECT_EQ(previewTag(), "root-logo");
}

TEST_F(LoaderTest, MissingOrUnsearchableFileChangesNothing) {
    w.T_logo.text = "keep";
    w.T_Model.text = "typed";
    w.Back_Path = "C:\\old\\BACK.JPG";
    // Kept in a variable so that the check below compares the picture object itself and not just
    // its content.
    auto earlier = fake::Pictures::make(3, 3, "earlier");
    w.P_LOGO[0].picture = earlier;
    boxes(1, 1);
    // Profile strings exist for the service, but the file is not there for the test.
    p.profiles.files[fake::foldCase("C:\\P\\OEMINFO.INI")]["General"] = fullProfile("0", "1");
    p.files.unreachable.insert("f:\\");
    // The paths stand for a file only the service knows, a drive that can't be searched and a
    // folder without a file name. Each is passed over without a message.
    for (const char* path : {"C:\\P\\OEMINFO.INI", "F:\\P\\OEMINFO.INI", "C:\\P\\"}) {
        Input_INI(w, path);
        EXPECT_EQ(w.T_logo.text, "keep") << path;
        EXPECT_EQ(w.T_Model.text, "typed");
        EXPECT_EQ(w.Back_Path, "C:\\old\\BACK.JPG");
        EXPECT_EQ(w.P_LOGO[0].picture, earlier);
        EXPECT_EQ(boxes(), std::make_pair(1, 1));
    }
    EXPECT_TRUE(p.system.messages.empty());
}

TEST_F(LoaderTest, MissingKeyEndsTheProgramAfterTheEarlierKeys) {
    Keys keys = fullProfile();
    // Organization is read after the other text entries checked here, so its absence shows how far
    // a load gets.
    keys.erase("Organization");
    std::string path = profile("C:\\P\\", keys);
    w.T_LogonUI.text = "before";
    EXPECT_THROW(Input_INI(w, path), ProgramEnded);
    // What was read before the failure stays in the form; nothing is rolled back, unlike with a
    // refused file.
    EXPECT_EQ(w.T_Owner.text, "Own");
    EXPECT_EQ(w.T_Manufacturer.text, "Maker");
    EXPECT_EQ(w.T_LogonUI.text, "before");  // nothing after the failed read ran
    ASSERT_EQ(p.system.messages.size(), 1u);
    EXPECT_EQ(p.system.messages[0].text, "分析配置文件时错误！\n\n区域：General\n键：Organization");
    EXPECT_EQ(p.system.ends, 1);
}

TEST_F(LoaderTest, EmptyValuesAreLoadedAsEmptyTexts) {
    Keys keys = fullProfile("", "");
    keys["Organization"] = "";
    w.T_Organization.text = "earlier";
    // Both boxes start ticked, so the result below needs the coupling: clearing the first box
    // clears the second, which the skipped OEMBackground step leaves alone.
    boxes(1, 1);
    Input_INI(w, profile("C:\\P\\", keys));
    EXPECT_EQ(w.T_Organization.text, "");
    // Empty ChangeBack counts as 0, empty OEMBackground is no number: skipped.
    EXPECT_EQ(boxes(), std::make_pair(0, 0));
    EXPECT_EQ(w.T_LogonUI.text, "BACK.JPG");
    EXPECT_TRUE(p.system.messages.empty());
}

}  // namespace
}  // namespace tarvik
