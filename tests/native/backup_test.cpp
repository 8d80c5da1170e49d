#include <gtest/gtest.h>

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

    std::vector<std::string> order;
    for (const char* k : kProfileKeys) order.push_back(folder + "OEMINFO.INI|" + k);
    EXPECT_EQ(p.profiles.keyOrder, order);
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
    Backup_OEM(w);
    EXPECT_EQ(key("Model"), "M-2");
    EXPECT_EQ(p.files.subFolders("C:\\Tarvik\\OEM\\Backup"), std::vector<std::string>{"20260305-090702"});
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
}

}  // namespace
}  // namespace tarvik
