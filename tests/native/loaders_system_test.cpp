/*
 * Checks Input_REG, which fills the form from the registry instead of from a stored profile. The
 * fixture puts a full set of values into the fake registry and a logo into the fake system folder;
 * a test changes one part, loads, and compares the form's entries, its preview and its boxes. The
 * last test runs Input_INI first, because the form keeps state between the two loaders.
 */
#include <gtest/gtest.h>

#include "fakes/fake_platform.hpp"
#include "form/form.hpp"
#include "profile/loaders.hpp"
#include "profile/profile.hpp"
#include "support/profile_keys.hpp"
#include "support/wired_form.hpp"

namespace tarvik {
namespace {

class SystemLoaderTest : public ::testing::Test {
protected:
    fake::Platform p;
    // Declared after p, whose services it is built from, and so also destroyed before it.
    support::WiredForm w{p.services};

    SystemLoaderTest() {
        w.REG_Path = {kOemInformationKey, kWindowsNtCurrentVersionKey, kLogonBackgroundKey};
        const char* oem[][2] = {{"logo", "OEMLOGO.BMP"}, {"Manufacturer", "联想"}, {"Model", "天逸"},
                                {"SupportHours", "全天"}, {"SupportURL", "http://a.cn"}};
        for (auto& [name, text] : oem) p.registry.setText(kOemInformationKey, name, text);
        // Stored as a number where the other entries are text. With all 32 bits set it tells a
        // signed reading, "-1", from an unsigned one, "4294967295".
        p.registry.setDword(kOemInformationKey, "SupportPhone", 0xFFFFFFFFu);
        p.registry.setText(kWindowsNtCurrentVersionKey, "RegisteredOwner", "张三");
        p.registry.setText(kWindowsNtCurrentVersionKey, "RegisteredOrganization", "某公司");
        p.files.addFile("C:\\Windows\\System32\\OEMLOGO.BMP", "PIC 40 30 system-logo");
    }
    std::string previewTag() const { return fake::Pictures::tagOf(w.P_LOGO[0].picture); }
};

TEST_F(SystemLoaderTest, FillsTheMembersAndLeavesTheCheckBoxesAlone) {
    for (auto [c, m] : {std::pair{1, 0}, std::pair{1, 1}, std::pair{0, 0}, std::pair{2, 2}}) {
        // The handlers couple the two boxes, so without them each start state is exactly the pair
        // asked for.
        w.C_CLogonUI.onClick = w.C_MLogonUI.onClick = nullptr;
        w.C_CLogonUI.setValue(c);
        w.C_MLogonUI.setValue(m);
        // Set anew on each turn because the load shortens it to the bare file name; otherwise
        // later turns would start with the result.
        w.Back_Path = "C:\\P\\BACK.JPG";
        Input_REG(w);
        EXPECT_EQ(w.C_CLogonUI.value(), c);
        EXPECT_EQ(w.C_MLogonUI.value(), m);
    }
    EXPECT_EQ(w.T_logo.text, "OEMLOGO.BMP");
    EXPECT_EQ(w.T_Manufacturer.text, "联想");
    EXPECT_EQ(w.T_Model.text, "天逸");
    EXPECT_EQ(w.T_SupportHours.text, "全天");
    EXPECT_EQ(w.T_SupportPhone.text, "-1");
    EXPECT_EQ(w.T_SupportURL.text, "http://a.cn");
    EXPECT_EQ(w.T_Owner.text, "张三");
    EXPECT_EQ(w.T_Organization.text, "某公司");
    EXPECT_EQ(w.Back_Path, "BACK.JPG");
    EXPECT_EQ(w.T_LogonUI.text, "BACK.JPG");
    EXPECT_EQ(previewTag(), "system-logo");
    EXPECT_TRUE(p.system.messages.empty());
}

TEST_F(SystemLoaderTest, LogoFileChoice) {
    p.files.addFile("D:\\pics\\logo.bmp", "PIC 50 50 drive-logo");
    p.files.addFile("C:\\Windows\\System32\\x", "PIC 1 1 one-char");
    p.files.addFile("\\\\server\\share\\logo.bmp", "PIC 2 2 network");
    struct Case { const char* logo; const char* tag; };
    const Case cases[] = {
        {"D:\\pics\\logo.bmp", "drive-logo"},
        {"D:\\pics\\gone.bmp", ""},
        {"\\\\server\\share\\logo.bmp", ""},  // looked for under system32
        {"x", "one-char"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // A picture from before makes an empty tag meaningful: the load must clear the preview
        // when no logo is found, not merely leave it.
        w.P_LOGO[0].picture = fake::Pictures::make(9, 9, "earlier");
        p.registry.setText(kOemInformationKey, "logo", c.logo);
        Input_REG(w);
        EXPECT_EQ(w.T_logo.text, c.logo);
        EXPECT_EQ(previewTag(), c.tag) << c.logo;
    }
    // No value at all: empty entry, empty preview.
    p.registry.keys[fake::foldCase(kOemInformationKey)].erase("logo");
    Input_REG(w);
    EXPECT_EQ(w.T_logo.text, "");
    EXPECT_EQ(w.P_LOGO[0].picture, nullptr);
}

TEST_F(SystemLoaderTest, WithoutOemKeyTheRegistrationIsStillRead) {
    p.registry.keys.erase(fake::foldCase(kOemInformationKey));
    // An absent key reads as empty and overwrites what was typed, unlike a read that fails, which
    // keeps it.
    w.T_Model.text = "typed";
    Input_REG(w);
    for (auto* box : {&w.T_logo, &w.T_Manufacturer, &w.T_Model, &w.T_SupportHours, &w.T_SupportPhone,
                      &w.T_SupportURL})
        EXPECT_EQ(box->text, "");
    EXPECT_EQ(w.T_Owner.text, "张三");
    EXPECT_EQ(w.T_Organization.text, "某公司");
    EXPECT_EQ(w.P_LOGO[0].picture, nullptr);
}

TEST_F(SystemLoaderTest, AFailedReadKeepsTheMemberAndTheLaterStepsStillRun) {
    // The logo's read fails as well, so this entry stays and is what the preview step then looks
    // up under the system folder.
    w.T_logo.text = "OEMLOGO.BMP";
    w.T_Model.text = "typed";
    w.T_LogonUI.text = "C:\\P\\BACK.JPG";
    // A host whose bitness is unknown makes every registry read fail.
    p.services.OS_Bit = 0;
    Input_REG(w);
    EXPECT_EQ(w.T_Model.text, "typed");
    EXPECT_EQ(w.T_Owner.text, "");
    EXPECT_EQ(w.T_LogonUI.text, "BACK.JPG");
    EXPECT_EQ(previewTag(), "system-logo");  // from the entry T_logo held before
}

TEST_F(SystemLoaderTest, AfterAStoredProfileTheSwitchesStay) {
    std::string path = "C:\\P\\OEMINFO.INI";
    p.files.addFile(path, "[General]");
    auto& keys = p.profiles.files[fake::foldCase(path)]["General"];
    // The filler goes in first and the two switches are overwritten after it, since "v" is no
    // number and would not set the boxes as intended.
    for (const char* k : support::profileKeys()) keys[k] = "v";
    keys["ChangeBack"] = "1";
    keys["OEMBackground"] = "1";
    Input_INI(w, path);
    // Proves that the stored profile left a full path, so the bare name further down is the work
    // of Input_REG.
    ASSERT_EQ(w.Back_Path, "C:\\P\\BACK.JPG");
    Input_REG(w);
    EXPECT_EQ(w.C_CLogonUI.value(), 1);
    EXPECT_EQ(w.C_MLogonUI.value(), 0);
    EXPECT_EQ(w.Back_Path, "BACK.JPG");
    EXPECT_EQ(w.T_LogonUI.text, "BACK.JPG");
    EXPECT_EQ(w.T_Model.text, "天逸");
}

}  // namespace
}  // namespace tarvik
