#include <gtest/gtest.h>

#include <algorithm>

#include "fakes/fake_platform.hpp"
#include "form/form.hpp"
#include "profile/backup.hpp"
#include "profile/profile.hpp"
#include "support/wired_form.hpp"

namespace tarvik {
namespace {

const std::string kOem = kOemInformationKey;
const std::string kNt = kWindowsNtCurrentVersionKey;
const std::string kLogon = kLogonBackgroundKey;
const std::string kBackTarget = "C:\\Windows\\System32\\oobe\\INFO\\backgrounds\\backgroundDefault.JPG";

TEST(BackgroundSwitchText, SignedSixteenBitsOrZero) {
    struct Case { REG_Value value; const char* text; };
    const Case cases[] = {
        {REG_Value{}, "0"},
        {REG_Value(int32_t{1}), "1"},
        {REG_Value(int32_t{0}), "0"},
        {REG_Value(int32_t{-1}), "-1"},
        {REG_Value(int32_t{32767}), "32767"},
        {REG_Value(int32_t{-32768}), "-32768"},
        {REG_Value(int32_t{32768}), "0"},
        {REG_Value(int32_t{70000}), "0"},
        {REG_Value(int16_t{-5}), "-5"},
        {REG_Value(uint8_t{200}), "200"},
        {REG_Value(std::string("1")), "1"},
        {REG_Value(std::string(" 12 ")), "12"},
        {REG_Value(std::string("2.5")), "2"},
        {REG_Value(std::string("abc")), "0"},
        {REG_Value(std::string("")), "0"},
        {REG_Value(std::string("1\0x", 3)), "0"},
        {REG_Value(std::string("99999")), "0"},
        {REG_Value(std::vector<uint8_t>{1, 0, 0, 0}), "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(backgroundSwitchText(c.value), c.text) << c.text;
}

class BackupOem : public ::testing::Test {
protected:
    fake::Platform p;
    support::WiredForm w{p.services};
    const std::string folder = "C:\\Tarvik\\OEM\\Backup\\20260305-090702\\";

    void SetUp() override {
        w.REG_Path = {kOem, kNt, kLogon};
        p.registry.setText(kOem, "Manufacturer", "厂商");
        p.registry.setText(kOem, "Model", "M-1");
        p.registry.setText(kOem, "SupportHours", "9-18");
        p.registry.setText(kOem, "SupportPhone", "400");
        p.registry.setText(kOem, "SupportURL", "http://x");
        p.registry.setText(kOem, "logo", "OEMLOGO.BMP");
        p.registry.setText(kNt, "RegisteredOwner", "Owner");
        p.registry.setText(kNt, "RegisteredOrganization", "");
        p.files.addFile("C:\\Windows\\System32\\OEMLOGO.BMP", "PIC 120 120 system-logo");
    }

    std::string key(const std::string& name) {
        return p.profiles.files[fake::foldCase(folder + "OEMINFO.INI")]["General"][name];
    }
};

TEST_F(BackupOem, WritesTheSystemsProfileNotTheWindows) {
    w.T_Model.text = "typed, never applied";
    p.registry.setDword(kLogon, "OEMBackground", 1);
    p.files.addFile(kBackTarget, "system picture");
    Backup_OEM(w);

    EXPECT_EQ(key("Manufacturer"), "厂商");
    EXPECT_EQ(key("Model"), "M-1");
    EXPECT_EQ(key("Owner"), "Owner");
    EXPECT_EQ(key("Organization"), "");
    EXPECT_EQ(key("ChangeBack"), "1");
    EXPECT_EQ(key("OEMBackground"), "1");
    EXPECT_EQ(w.T_Model.text, "M-1");
    EXPECT_EQ(w.Back_Path, "BACK.JPG");
    EXPECT_EQ(p.files.text(folder + "OEMLOGO.BMP"), "BMP 120 120 16777215 system-logo");
    EXPECT_EQ(p.files.text(folder + "BACK.JPG"), "system picture");
}

TEST_F(BackupOem, TheProfileFileIsWrittenWholeUnderAnotherNameThenPutInPlace) {
    Backup_OEM(w);
    // The nine keys in order, all into one pending file of our own in the stamp folder.
    ASSERT_EQ(p.profiles.keyOrder.size(), kProfileKeys.size());
    const std::string pending = p.profiles.keyOrder[0].substr(0, p.profiles.keyOrder[0].find('|'));
    EXPECT_EQ(pending.rfind(folder, 0), 0u) << pending;
    EXPECT_NE(fake::foldCase(pending), fake::foldCase(folder + "OEMINFO.INI"));
    for (size_t i = 0; i < kProfileKeys.size(); ++i)
        EXPECT_EQ(p.profiles.keyOrder[i], pending + "|" + kProfileKeys[i]);
    const auto& log = p.files.log;
    auto at = [&](const std::string& entry) { return std::find(log.begin(), log.end(), entry) - log.begin(); };
    EXPECT_EQ(std::count(log.begin(), log.end(), "commit " + pending + " -> " + folder + "OEMINFO.INI"), 1);
    EXPECT_LT(at("pending " + pending), at("commit " + pending + " -> " + folder + "OEMINFO.INI"));
    EXPECT_FALSE(p.files.exists(pending));
    EXPECT_FALSE(p.profiles.files.count(fake::foldCase(pending)));
}

TEST_F(BackupOem, FoldersAreHeldBeforeAnythingIsMadeInThemAndShownWhenComplete) {
    const std::string stampFolder = "C:\\Tarvik\\OEM\\Backup\\20260305-090702";
    Backup_OEM(w);
    const std::vector<std::string> folders(p.files.log.begin(), p.files.log.begin() + 6);
    EXPECT_EQ(folders, (std::vector<std::string>{
                           "mkdir C:\\Tarvik\\OEM", "hold C:\\Tarvik\\OEM",
                           "mkdir C:\\Tarvik\\OEM\\Backup", "hold C:\\Tarvik\\OEM\\Backup",
                           "mkdir hidden " + stampFolder, "hold " + stampFolder}));
    // Shown last, once every file is in place; nothing is held afterwards.
    EXPECT_EQ(p.files.log.back(), "show " + stampFolder);
    EXPECT_TRUE(p.files.held.empty());
    EXPECT_EQ(p.files.subFolders("C:\\Tarvik\\OEM\\Backup"), std::vector<std::string>{"20260305-090702"});
}

TEST_F(BackupOem, ALinkedFolderEndsTheBackupBeforeAnythingIsWrittenThroughIt) {
    const char* const cases[] = {"C:\\Tarvik\\OEM", "C:\\Tarvik\\OEM\\Backup",
                                 "C:\\Tarvik\\OEM\\Backup\\20260305-090702"};
    for (const char* linked : cases) {
        fake::Platform q;
        Tarvik v{q.services};
        v.REG_Path = {kOem, kNt, kLogon};
        q.files.addFolder(linked);
        q.files.links.insert(fake::foldCase(linked));
        EXPECT_THROW(Backup_OEM(v), ProgramEnded) << linked;
        ASSERT_EQ(q.system.messages.size(), 1u) << linked;
        EXPECT_EQ(q.system.messages[0].text, "写入失败");
        EXPECT_TRUE(q.profiles.files.empty()) << linked;
        for (const std::string& entry : q.files.log)
            EXPECT_EQ(entry.find(std::string(linked) + "\\"), std::string::npos) << linked << ": " << entry;
        EXPECT_TRUE(q.files.held.empty()) << linked;
    }
}

TEST_F(BackupOem, SwitchKeyIsZeroWhenMissingOrUnfit) {
    struct Case { const char* name; std::function<void(fake::Registry&)> setUp; const char* text; };
    const Case cases[] = {
        {"no key", [](fake::Registry& r) { r.keys.erase(fake::foldCase(kLogon)); }, "0"},
        {"no value", [](fake::Registry&) {}, "0"},
        {"dword 0", [](fake::Registry& r) { r.setDword(kLogon, "OEMBackground", 0); }, "0"},
        {"too large", [](fake::Registry& r) { r.setDword(kLogon, "OEMBackground", 70000); }, "0"},
        {"text", [](fake::Registry& r) { r.setText(kLogon, "OEMBackground", "abc"); }, "0"},
        {"binary", [](fake::Registry& r) { r.set(kLogon, "OEMBackground", 3, {1}); }, "0"},
        {"empty text", [](fake::Registry& r) { r.set(kLogon, "OEMBackground", 1, {}); }, "0"},
    };
    for (const auto& c : cases) {
        fake::Platform q;
        Tarvik v{q.services};
        v.REG_Path = {kOem, kNt, kLogon};
        c.setUp(q.registry);
        Backup_OEM(v);
        EXPECT_EQ(q.profiles.files[fake::foldCase(folder + "OEMINFO.INI")]["General"]["OEMBackground"],
                  c.text) << c.name;
        EXPECT_EQ(q.profiles.files[fake::foldCase(folder + "OEMINFO.INI")]["General"]["ChangeBack"],
                  "1") << c.name;
        // No system picture: the folder holds the profile and the logo only.
        EXPECT_FALSE(q.files.exists(folder + "BACK.JPG")) << c.name;
        EXPECT_TRUE(q.files.exists(folder + "OEMLOGO.BMP")) << c.name;
    }
}

TEST_F(BackupOem, TwoBackupsInOneSecondShareTheFolder) {
    Backup_OEM(w);
    p.registry.setText(kOem, "Model", "M-2");
    p.files.log.clear();
    Backup_OEM(w);
    EXPECT_EQ(key("Model"), "M-2");
    EXPECT_EQ(p.files.subFolders("C:\\Tarvik\\OEM\\Backup"), std::vector<std::string>{"20260305-090702"});
    // The earlier backup's folder is used as it is: it is never hidden meanwhile.
    for (const std::string& entry : p.files.log) EXPECT_EQ(entry.find("mkdir hidden"), std::string::npos);
}

TEST_F(BackupOem, StampTakesAllSixPartsFromOneMoment) {
    p.system.now = {2026, 12, 31, 23, 59, 59};
    Backup_OEM(w);
    EXPECT_TRUE(p.files.folders.count(fake::foldCase("C:\\Tarvik\\OEM\\Backup\\20261231-235959")));
    EXPECT_TRUE(p.profiles.files.count(fake::foldCase("C:\\Tarvik\\OEM\\Backup\\20261231-235959\\OEMINFO.INI")));
}

TEST_F(BackupOem, ProgramAtADriveRootGetsSingleBackslashes) {
    p.system.directory = "D:\\";
    p.files.addFolder("D:");
    Backup_OEM(w);
    EXPECT_TRUE(p.profiles.files.count(fake::foldCase("D:\\OEM\\Backup\\20260305-090702\\OEMINFO.INI")));
    EXPECT_TRUE(p.files.exists("D:\\OEM\\Backup\\20260305-090702\\OEMLOGO.BMP"));
}

TEST_F(BackupOem, ARefusedProfileWriteEndsTheProgramAfterFoldersAreMade) {
    p.profiles.refuseWrites = true;
    EXPECT_THROW(Backup_OEM(w), ProgramEnded);
    EXPECT_EQ(p.system.ends, 1);
    ASSERT_EQ(p.system.messages.size(), 1u);
    EXPECT_EQ(p.system.messages[0].text, "写入失败");
    EXPECT_EQ(p.system.messages[0].title, "消息");
    EXPECT_TRUE(p.files.folders.count(fake::foldCase("C:\\Tarvik\\OEM\\Backup\\20260305-090702")));
    EXPECT_FALSE(p.files.exists(folder + "OEMLOGO.BMP"));
    EXPECT_FALSE(p.files.exists(folder + "OEMINFO.INI"));
    // Ended half-way: the folder stays hidden, so the catalogue never offers it.
    EXPECT_TRUE(p.files.subFolders("C:\\Tarvik\\OEM\\Backup").empty());
}

// A write refused while the pending file is held is tried once more without the
// hold (the service may want the file to itself); refused again, it ends.
TEST_F(BackupOem, AWriteRefusedWhileHeldIsTriedOnceMoreWithoutTheHold) {
    p.profiles.refuseNext = 1;
    Backup_OEM(w);
    EXPECT_EQ(p.system.ends, 0);
    ASSERT_FALSE(p.profiles.keyOrder.empty());
    const std::string pending = p.profiles.keyOrder[0].substr(0, p.profiles.keyOrder[0].find('|'));
    const auto& log = p.files.log;
    EXPECT_EQ(std::count(log.begin(), log.end(), "let go " + pending), 1);
    const auto& keys = p.profiles.files.at(fake::foldCase(folder + "OEMINFO.INI")).at("General");
    EXPECT_EQ(keys.size(), kProfileKeys.size());
    EXPECT_EQ(keys.at("Manufacturer"), "厂商");

    fake::Platform q;
    support::WiredForm v{q.services};
    v.REG_Path = {kOem, kNt, kLogon};
    q.profiles.refuseNext = 2;
    EXPECT_THROW(Backup_OEM(v), ProgramEnded);
    ASSERT_EQ(q.system.messages.size(), 1u);
    EXPECT_EQ(q.system.messages[0].text, "写入失败");
}

}  // namespace
}  // namespace tarvik
