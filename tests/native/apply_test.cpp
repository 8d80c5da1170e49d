#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <map>
#include <set>

#include "fakes/fake_platform.hpp"
#include "form/form.hpp"
#include "profile/apply.hpp"
#include "profile/profile.hpp"
#include "sysaccess/registry.hpp"
#include "support/wired_form.hpp"

namespace tarvik {
namespace {

// These three go into REG_Path in the order kOem, kNt, kLogon, which each test that builds its own
// form has to repeat.
const std::string kOem = kOemInformationKey;
const std::string kNt = kWindowsNtCurrentVersionKey;
const std::string kLogon = kLogonBackgroundKey;
const std::string kLogoTarget = "C:\\Windows\\System32\\OEMLOGO.BMP";
const std::string kBackTarget = "C:\\Windows\\System32\\oobe\\INFO\\backgrounds\\backgroundDefault.JPG";
// A small JPEG, as Windows 7 takes it.
const std::string kCustom = "\xFF\xD8 custom";

// Returns the raw bytes, terminating NUL included, so expected texts are built with an explicit
// length. The marker keeps an absent value apart from an empty one.
std::string textOf(const fake::RegValue* v) {
    if (!v) return "<missing>";
    return std::string(v->data.begin(), v->data.end());
}

// Puts the four bytes together with the lowest first, so 1, 0, 0, 0 reads as "1". The result is
// text so that one table column can hold a number or "<missing>".
std::string dwordOf(const fake::RegValue* v) {
    if (!v) return "<missing>";
    if (v->type != REG_DWORD_TYPE || v->data.size() != 4) return "<not a dword>";
    return std::to_string(v->data[0] | v->data[1] << 8 | v->data[2] << 16 | v->data[3] << 24);
}

class SaveOem : public ::testing::Test {
protected:
    fake::Platform p;
    support::WiredForm w{p.services};

    void SetUp() override {
        w.REG_Path = {kOem, kNt, kLogon};
        // The check boxes are set directly; their coupling is tested with the commands.
        w.C_CLogonUI.onClick = nullptr;
        w.C_MLogonUI.onClick = nullptr;
        w.T_Model.text = "M-1";
        w.T_Manufacturer.text = "厂商";
        w.T_SupportHours.text = "9-18";
        w.T_SupportPhone.text = "400";
        w.T_SupportURL.text = "http://x";
        w.T_Owner.text = "Owner";
        w.T_Organization.text = "";
        w.T_logo.text = "C:\\pick\\logo.jpg";
        // Wider than the 120 by 120 preview and of another shape, so a bitmap with the picture's
        // own size would be noticed.
        w.P_LOGO[0].picture = fake::Pictures::make(200, 60, "wide");
        // Shows up in the fake bitmap's text as decimal 12632256.
        w.P_LOGO[0].backColor = 0xC0C0C0;
        // Writing the background needs this folder; without it Save_OEM fails with 3, as a later
        // test shows.
        p.files.addFolder("C:\\Windows\\System32\\oobe\\INFO\\backgrounds");
    }

    // 1, 0 asks for a picture of one's own, 1, 1 for the Windows default, and 0 as the first value
    // leaves the logon screen alone.
    void logon(int change, int restore) {
        w.C_CLogonUI.setValue(change);
        w.C_MLogonUI.setValue(restore);
    }
};

TEST_F(SaveOem, WritesTheEightValuesInOrderAndTheLogoAsABitmapOfThePreview) {
    Save_OEM(w);
    const std::vector<std::string> order = {"logo", "Model", "Manufacturer", "SupportHours",
                                            "SupportPhone", "SupportURL", "RegisteredOwner",
                                            "RegisteredOrganization"};
    EXPECT_EQ(p.registry.writeLog, order);
    // Lengths count bytes with the NUL: 11 + 1 for the logo's name, and 6 + 1 for the two Chinese
    // characters, three UTF-8 bytes each. The empty organization is still written, as a lone NUL.
    EXPECT_EQ(textOf(p.registry.find(kOem, "logo")), std::string("OEMLOGO.BMP\0", 12));
    EXPECT_EQ(textOf(p.registry.find(kOem, "Manufacturer")), std::string("厂商\0", 7));
    EXPECT_EQ(textOf(p.registry.find(kNt, "RegisteredOwner")), std::string("Owner\0", 6));
    EXPECT_EQ(textOf(p.registry.find(kNt, "RegisteredOrganization")), std::string("\0", 1));
    // A bitmap of the whole preview, not a copy of the picked file.
    EXPECT_EQ(p.files.text(kLogoTarget), "BMP 120 120 12632256 wide");
    // The change box is clear here, so the logon switch is not even created.
    EXPECT_FALSE(p.registry.find(kLogon, "OEMBackground"));
}

TEST_F(SaveOem, AnEmptyPreviewGivesTheBackgroundAlone) {
    w.P_LOGO[0].picture = nullptr;
    Save_OEM(w);
    // The dash stands where the picture's name would be; size and colour are unchanged, so an old
    // logo is overwritten, not kept.
    EXPECT_EQ(p.files.text(kLogoTarget), "BMP 120 120 12632256 -");
}

// What the tests compare before and after: every value and every file, byte for byte.
struct Snapshot {
    std::map<std::string, std::map<std::string, std::pair<uint32_t, std::vector<uint8_t>>>> keys;
    std::map<std::string, std::vector<uint8_t>> files;
    std::set<std::string> folders;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshotOf(const fake::Platform& q) {
    Snapshot s;
    for (const auto& [key, values] : q.registry.keys)
        for (const auto& [name, v] : values) s.keys[key][name] = {v.type, v.data};
    for (const auto& [key, values] : q.registry.keys) s.keys[key];
    for (const auto& [path, entry] : q.files.files) s.files[path] = entry.bytes;
    s.folders = q.files.folders;
    return s;
}

// A system with something of its own in every place the apply writes, and places
// it does not yet have: a value of each kind missing, a key to be made, a folder to
// be made, a sized picture to be removed.
void seedSystem(fake::Platform& q) {
    q.registry.setText(kOem, "Manufacturer", "旧厂商");
    q.registry.set(kOem, "Model", REG_BINARY_TYPE, {1, 2, 3});
    q.registry.setText(kNt, "RegisteredOwner", "旧用户");
    q.registry.setDword(kSystemPolicyKey, "Other", 7);
    q.files.addFolder("C:\\Windows\\System32\\oobe\\INFO");
    q.files.addFile(kLogoTarget, "old logo");
    q.files.addFile("C:\\Profiles\\A\\BACK.JPG", kCustom);
    q.files.addFile("C:\\Program Files\\x", "");
    q.pictures.logonPictures[101] = {'b', 'u', 'i', 'l', 't'};
    q.registry.keys.erase(fake::foldCase(kLogon));
}

// The window's profile with the logon picture to be changed, seedSystem's BACK.JPG.
void changeLogonPicture(Tarvik& v) {
    v.REG_Path = {kOem, kNt, kLogon};
    v.C_CLogonUI.onClick = v.C_MLogonUI.onClick = nullptr;
    v.C_CLogonUI.setValue(1);
    v.Back_Path = "C:\\Profiles\\A\\BACK.JPG";
}

// A step refused anywhere in the write order leaves the registry and the files
// as they were, and the apply fails with that step's number.
TEST(SaveOemAllOrNothing, AFailureAnywhereInTheWriteOrderPutsEverythingBack) {
    const std::string backgrounds = "C:\\Windows\\System32\\oobe\\INFO\\backgrounds";
    struct Case {
        const char* name;
        std::function<void(fake::Platform&)> refuse;
        int32_t number;
        bool nothingTried;  // refused before the first write was tried
    };
    const Case cases[] = {
        {"first value", [](fake::Platform& q) { q.registry.refuseWrites.insert("logo"); }, 70, false},
        {"a value replaced", [](fake::Platform& q) { q.registry.refuseWrites.insert("manufacturer"); }, 70, false},
        {"last registration value",
         [](fake::Platform& q) { q.registry.refuseWrites.insert("registeredorganization"); }, 70, false},
        {"logo file", [](fake::Platform& q) { q.files.refuseWrites.insert(fake::foldCase(kLogoTarget)); }, 5, false},
        {"logon picture", [](fake::Platform& q) { q.files.refuseWrites.insert(fake::foldCase(kBackTarget)); }, 5, false},
        {"sized picture",
         [&](fake::Platform& q) {
             q.files.addFolder(backgrounds);
             q.files.addFile(backgrounds + "\\background1024x768.jpg", "sized");
             q.files.files[fake::foldCase(backgrounds + "\\background1024x768.jpg")].readOnly = true;
         },
         5, false},
        {"OEMBackground in a key made", [](fake::Platform& q) { q.registry.refuseWrites.insert("oembackground"); },
         70, false},
        {"the policy value after the key made",
         [](fake::Platform& q) { q.registry.refuseWrites.insert("useoembackground"); }, 70, false},
        {"a locked key, seen before anything is written",
         [](fake::Platform& q) { q.registry.lockedKeys.insert(fake::foldCase(kSystemPolicyKey)); }, 70, true},
        {"a disk that fills up at the picture",
         [](fake::Platform& q) {
             q.files.addFile("C:\\Profiles\\A\\BACK.JPG", "\xFF\xD8" + std::string(5000, 'j'));
             q.files.spaceLeft = 2000;
         },
         112, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake::Platform q;
        Tarvik v{q.services};
        changeLogonPicture(v);
        seedSystem(q);
        c.refuse(q);
        const Snapshot before = snapshotOf(q);
        try {
            Save_OEM(v);
            ADD_FAILURE() << "no failure";
        } catch (const Failure& f) {
            EXPECT_EQ(f.number(), c.number);
            EXPECT_EQ(f.description().find(kLeftChangedText), std::string::npos) << f.description();
        }
        EXPECT_EQ(q.registry.writeLog.empty(), c.nothingTried);
        EXPECT_TRUE(snapshotOf(q) == before);
        EXPECT_FALSE(q.registry.keys.count(fake::foldCase(kLogon)));
        EXPECT_EQ(q.files.text(kLogoTarget), "old logo");
    }
}

// The plan is what the apply leaves: after it, the system holds every planned
// value and file exactly, and before it (for a system of its own) it does not.
TEST(SaveOemAllOrNothing, ThePlanIsWhatTheApplyLeaves) {
    fake::Platform q;
    Tarvik v{q.services};
    changeLogonPicture(v);
    v.T_Manufacturer.text = "新厂商";
    seedSystem(q);
    q.files.addFolder("C:\\Windows\\System32\\oobe\\INFO\\backgrounds");
    q.files.addFile("C:\\Windows\\System32\\oobe\\INFO\\backgrounds\\background1024x768.jpg", "sized");
    const ApplyPlan plan = planApply(v);
    EXPECT_TRUE(q.registry.writeLog.empty());
    auto matches = [&] {
        size_t equal = 0;
        for (const PlannedStep& step : plan.steps) {
            if (auto* value = std::get_if<PlannedValue>(&step)) {
                const auto stored = storedValue(q.services, value->key, value->name);
                if (!value->value) {
                    equal += !stored;
                    continue;
                }
                const EncodedValue wanted = encodeValue(q.ansi, *value->value, 0);
                equal += stored && stored->type == wanted.type && stored->data == wanted.data;
            } else {
                const auto& file = std::get<PlannedFile>(step);
                equal += storedFile(q.services, file.path) == file.bytes;
            }
        }
        return equal;
    };
    EXPECT_LT(matches(), plan.steps.size());
    applyPlan(q.services, plan);
    EXPECT_EQ(matches(), plan.steps.size());
    // The sized picture is one of the steps: a file that is gone.
    EXPECT_FALSE(q.files.exists("C:\\Windows\\System32\\oobe\\INFO\\backgrounds\\background1024x768.jpg"));
}

// What cannot be put back is named, and the failure keeps its own number.
TEST(SaveOemAllOrNothing, WhatCannotBePutBackIsNamed) {
    fake::Platform q;
    Tarvik v{q.services};
    changeLogonPicture(v);
    seedSystem(q);
    // Just room for the new logo: the picture fails, and so does the old logo's return.
    q.files.spaceLeft = static_cast<int64_t>(logoBitmap(v).size());
    try {
        Save_OEM(v);
        ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
        EXPECT_EQ(f.number(), 112);
        EXPECT_EQ(f.description(), std::string("磁盘空间不足。") + kLeftChangedText + "C:\\Windows\\SYSTEM32\\OEMLOGO.BMP");
    }
    EXPECT_EQ(textOf(q.registry.find(kOem, "Manufacturer")), std::string("旧厂商\0", 10));
    EXPECT_FALSE(q.registry.find(kOem, "logo"));
    EXPECT_FALSE(q.files.exists(kBackTarget));
}

// Everything that is read or decoded is read before the first write: a refusal
// there writes nothing at all, not even the folders.
TEST(SaveOemAllOrNothing, ARefusedInputWritesNothing) {
    struct Case { const char* name; std::function<void(fake::Platform&, Tarvik&)> refuse; int32_t number; };
    const Case cases[] = {
        {"a linked picture below the program folder",
         [](fake::Platform& q, Tarvik& v) {
             v.Back_Path = "C:\\Tarvik\\Back.jpg";
             q.files.addFile(v.Back_Path, "PIC 10 10 big");
             q.files.links.insert(fake::foldCase(v.Back_Path));
         },
         kLinkRefused},
        {"a logo target that cannot be held",
         [](fake::Platform& q, Tarvik&) { q.files.links.insert(fake::foldCase(kLogoTarget)); }, kLinkRefused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake::Platform q;
        Tarvik v{q.services};
        changeLogonPicture(v);
        seedSystem(q);
        c.refuse(q, v);
        const Snapshot before = snapshotOf(q);
        try {
            Save_OEM(v);
            ADD_FAILURE() << "no failure";
        } catch (const Failure& f) {
            EXPECT_EQ(f.number(), c.number);
        }
        EXPECT_TRUE(q.registry.writeLog.empty());
        EXPECT_TRUE(snapshotOf(q) == before);
    }
}

TEST_F(SaveOem, LogonScreenCases) {
    enum Back { None, Present, Hidden };
    struct Case {
        const char* name;
        int change, restore;
        bool off;
        Back back;
        const char* switchValue;  // "OEMBackground" afterwards
        const char* target;       // backgroundDefault.JPG afterwards
    };
    const std::string old = "old picture";
    const Case cases[] = {
        {"box clear", 0, 1, false, Present, "<missing>", "old picture"},
        {"host without logon screen", 1, 1, true, Present, "<missing>", "old picture"},
        {"host without logon screen, custom", 1, 0, true, Present, "<missing>", "old picture"},
        {"restore default", 1, 1, false, Present, "0", "old picture"},
        {"custom picture", 1, 0, false, Present, "1", kCustom.c_str()},
        {"no custom picture", 1, 0, false, None, "1", "builtin101"},
        {"hidden custom picture", 1, 0, false, Hidden, "1", "builtin101"},
    };
    for (const auto& c : cases) {
        fake::Platform q;
        Tarvik v{q.services};
        v.REG_Path = {kOem, kNt, kLogon};
        v.C_CLogonUI.onClick = v.C_MLogonUI.onClick = nullptr;
        v.C_CLogonUI.setValue(c.change);
        v.C_MLogonUI.setValue(c.restore);
        v.LogonUI_Off = c.off;
        q.pictures.logonPictures[101] = {'b', 'u', 'i', 'l', 't', 'i', 'n', '1', '0', '1'};
        q.files.addFile(kBackTarget, old);
        v.Back_Path = "C:\\Profiles\\A\\BACK.JPG";
        if (c.back != None) q.files.addFile(v.Back_Path, kCustom);
        if (c.back == Hidden) q.files.files[fake::foldCase(v.Back_Path)].hidden = true;
        Save_OEM(v);
        EXPECT_EQ(dwordOf(q.registry.find(kLogon, "OEMBackground")), c.switchValue) << c.name;
        EXPECT_EQ(q.files.text(kBackTarget), c.target) << c.name;
    }
}

TEST_F(SaveOem, BuiltInPictureReplacesALongerTargetWhole) {
    logon(1, 0);
    w.Back_Path = "BACK.JPG";
    p.files.addFile(kBackTarget, std::string(300000, 'x'));
    Save_OEM(w);
    auto it = p.files.files.find(fake::foldCase(kBackTarget));
    ASSERT_NE(it, p.files.files.end());
    EXPECT_EQ(it->second.bytes, p.pictures.logonPictures[101]);
}

TEST(BuiltInBackground, SixteenByTenChooses102) {
    struct Case { double w, h; int id; };
    const Case cases[] = {
        {1440, 900, 102}, {1280, 800, 102}, {1680, 1050, 102}, {1920, 1200, 102},
        {1024, 768, 101}, {1280, 1024, 101}, {1920, 1080, 101}, {1366, 768, 101},
        {1441, 900, 101},
    };
    for (const auto& c : cases) {
        // Both calls must agree because scaling width and height by the same 15 leaves the ratio
        // alone.
        EXPECT_EQ(builtInBackgroundFor(c.w * 15, c.h * 15), c.id) << c.w << "x" << c.h;
        EXPECT_EQ(builtInBackgroundFor(c.w, c.h), c.id) << c.w << "x" << c.h << " pixels";
    }
}

TEST_F(SaveOem, ScreenShapeChoosesTheBuiltInPicture) {
    logon(1, 0);
    w.Back_Path = "BACK.JPG";
    p.system.screenW = 1440;
    p.system.screenH = 900;
    Save_OEM(w);
    EXPECT_EQ(p.files.text(kBackTarget).size(), 217696u);
    // Drawn for Windows 7, which shows none of 256,000 bytes or more.
    EXPECT_EQ(p.pictures.logonPicturesAsked, (std::vector<std::pair<int, uint64_t>>{{102, 255999}}));
}

TEST_F(SaveOem, MissingBackgroundFolderFailsAndLeavesNothingWritten) {
    fake::Platform q;
    Tarvik v{q.services};
    v.REG_Path = {kOem, kNt, kLogon};
    v.C_CLogonUI.onClick = v.C_MLogonUI.onClick = nullptr;
    v.C_CLogonUI.setValue(1);
    v.Back_Path = "BACK.JPG";
    // Something of that name that is no folder: oobe\INFO cannot be made.
    q.files.addFile("C:\\Windows\\System32\\oobe", "");
    try {
        Save_OEM(v);
        ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
        EXPECT_EQ(f.number(), 3);
        EXPECT_EQ(f.description(), "系统找不到指定的路径。");
    }
    // The picture before the value that names it, and what came before it put back.
    EXPECT_FALSE(q.registry.find(kLogon, "OEMBackground"));
    EXPECT_FALSE(q.registry.find(kOem, "Manufacturer"));
    EXPECT_FALSE(q.files.exists(kLogoTarget));
    EXPECT_FALSE(q.files.exists(kBackTarget));
}

// Windows 7 shows background<W>x<H>.jpg for its screen's shape before
// backgroundDefault, and a theme change turns OEMBackground off unless the policy
// says otherwise: applying a picture leaves neither in the way.
TEST_F(SaveOem, APictureRemovesTheSizedOnesAndSetsThePolicyAndRestoringRemovesIt) {
    const std::string folder = "C:\\Windows\\System32\\oobe\\INFO\\backgrounds\\";
    const std::string policy = kSystemPolicyKey;
    // The mixed case of the last name checks that removal does not depend on how the name is
    // spelled.
    for (const char* name : {"background1024x768.jpg", "background1360x768.jpg", "BACKGROUND1920X1200.JPG"})
        p.files.addFile(folder + name, "older");
    // Not one of the sized names, so it must survive: the folder is not simply emptied.
    p.files.addFile(folder + "mine.jpg", "someone's");
    // The first pass finds a file, the second does not and falls back to the built-in picture;
    // both have to clear the way. The second also starts with the sized pictures already gone,
    // which must not count as a failure.
    for (const std::string back : {"C:\\Profiles\\A\\BACK.JPG", "C:\\Profiles\\none.jpg"}) {
        if (back.ends_with("BACK.JPG")) p.files.addFile(back, "custom");
        w.Back_Path = back;
        logon(1, 0);
        Save_OEM(w);
        EXPECT_EQ(dwordOf(p.registry.find(kLogon, "OEMBackground")), "1");
        EXPECT_EQ(dwordOf(p.registry.find(policy, "UseOEMBackground")), "1");
        for (const char* name : kSizedBackgrounds) EXPECT_FALSE(p.files.exists(folder + name)) << name;
        EXPECT_TRUE(p.files.exists(folder + "mine.jpg"));
        EXPECT_TRUE(p.files.exists(kBackTarget));
    }

    // Restoring writes 0 to the switch but deletes the policy value outright, so the two are
    // checked differently.
    logon(1, 1);
    Save_OEM(w);
    EXPECT_EQ(dwordOf(p.registry.find(kLogon, "OEMBackground")), "0");
    EXPECT_EQ(p.registry.find(policy, "UseOEMBackground"), nullptr);
    Save_OEM(w);  // nothing there to remove is no failure
}

// As Windows' Setup does for OEMInformation: a key that is not there is made.
TEST_F(SaveOem, MissingKeysAreMade) {
    // Erased after SetUp, so Save_OEM meets them missing. The fake stores keys under their folded
    // names, hence foldCase.
    p.registry.keys.erase(fake::foldCase(kOem));
    p.registry.keys.erase(fake::foldCase(kLogon));
    logon(1, 0);
    w.Back_Path = "C:\\Profiles\\A\\BACK.JPG";
    p.files.addFile(w.Back_Path, kCustom);
    Save_OEM(w);
    EXPECT_EQ(textOf(p.registry.find(kOem, "Manufacturer")), std::string("厂商\0", 7));
    EXPECT_EQ(dwordOf(p.registry.find(kLogon, "OEMBackground")), "1");
    EXPECT_EQ(p.files.text(kBackTarget), kCustom);
}

TEST_F(SaveOem, Windows7TakesOnlyJpegsBelow256000BytesTheRestIsFittedToTheScreen) {
    struct Case { const char* name; std::string bytes; bool fitted; };
    const std::string jpeg = "\xFF\xD8\xFF\xE0";
    const Case cases[] = {
        {"a small JPEG", kCustom, false},
        {"a JPEG of 255,999 bytes", jpeg + std::string(255'999 - 4, 'j'), false},
        {"a JPEG of 256,000 bytes", jpeg + std::string(256'000 - 4, 'j'), true},
        {"a JPEG of 256 KB", jpeg + std::string((256 << 10) - 4, 'j'), true},
        {"a PNG named .jpg", "\x89PNG\r\n\x1a\n", true},
        {"a bitmap", "BM", true},
    };
    for (const auto& c : cases) {
        fake::Platform q;
        support::WiredForm v{q.services};
        v.REG_Path = {kOem, kNt, kLogon};
        v.C_CLogonUI.onClick = v.C_MLogonUI.onClick = nullptr;
        v.C_CLogonUI.setValue(1);
        v.C_MLogonUI.setValue(0);
        q.system.screenW = 1600;
        q.system.screenH = 900;
        q.files.addFolder("C:\\Windows\\System32\\oobe\\INFO\\backgrounds");
        v.Back_Path = "C:\\Profiles\\A\\BACK.JPG";
        q.files.addFile(v.Back_Path, c.bytes);
        Save_OEM(v);
        EXPECT_EQ(q.files.text(kBackTarget), c.fitted ? "JPEG 1600 900 255999" : c.bytes) << c.name;
        EXPECT_EQ(q.files.text(v.Back_Path), c.bytes) << c.name << ": the profile's file changed";
        // Opened once, for its existence, the test of its kind and size and its bytes.
        const auto& read = q.files.ownReads;
        EXPECT_EQ(std::count(read.begin(), read.end(), v.Back_Path), 1) << c.name;
        EXPECT_EQ(std::count(q.pictures.opened.begin(), q.pictures.opened.end(), v.Back_Path), 0) << c.name;
    }
}

// A key whose security refuses writing stops the apply with 70, where it was
// once passed over in silence.
TEST_F(SaveOem, AKeyThatRefusesWritingStopsTheApplyWith70) {
    // Locks the whole key, unlike refuseWrites, which refuses a single value by name. As "logo" is
    // the first value and lies in this key, nothing at all gets written.
    p.registry.lockedKeys.insert(fake::foldCase(kOem));
    try {
        Save_OEM(w);
        ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
        EXPECT_EQ(f.number(), 70);
        EXPECT_EQ(f.description(), "写入注册表时出错！");
    }
    EXPECT_EQ(p.registry.find(kOem, "logo"), nullptr);
    // This key is not locked; its value is missing because the work stopped before reaching it.
    EXPECT_EQ(p.registry.find(kNt, "RegisteredOwner"), nullptr);
    EXPECT_FALSE(p.files.exists(kLogoTarget));
}

}  // namespace
}  // namespace tarvik
