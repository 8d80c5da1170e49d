// Windows 10 and 11 hosts: what the start makes of them, and the lock-screen
// picture in applying, backing up, loading and the unattended mode.
#include <gtest/gtest.h>

#include "auto/unattended.hpp"
#include "fakes/fake_platform.hpp"
#include "form/form.hpp"
#include "profile/apply.hpp"
#include "profile/backup.hpp"
#include "profile/loaders.hpp"
#include "profile/profile.hpp"
#include "resources/resource_ids.hpp"
#include "startup/start.hpp"
#include "support/profile_keys.hpp"
#include "support/test_steps.hpp"
#include "support/wired_form.hpp"
#include "sysaccess/registry.hpp"

namespace tarvik {
namespace {

// The start reads what host it is on from values under kNt. kCsp holds the three lock-screen
// values these tests write and read back, and kLogon holds OEMBackground, the Windows 7 switch
// that must play no part on the newer hosts.
const std::string kNt = kWindowsNtCurrentVersionKey;
const std::string kCsp = kLockScreenKey;
const std::string kLogon = kLogonBackgroundKey;
// Applying writes the picture to this one path, whatever file it came from, and the policy values
// then name this path and not the source.
const std::string kTarget = "C:\\Windows\\System32\\oobe\\INFO\\backgrounds\\backgroundDefault.jpg";
// A policy may also name a picture outside the target folder. The backup and loading tests use
// this path, so that a result taken from kTarget by mistake shows.
const std::string kElsewhere = "C:\\Pictures\\lock.jpg";

// The registry's ProductName, CurrentBuild and EditionID for one host. The build decides between
// the names 10 and 11, and the edition decides whether the lock screen is offered.
struct Host {
    const char* product;
    const char* build;
    const char* edition;
};
// The product name says Windows 10 although build 22631 is described as Windows 11: the registry
// text alone does not tell the two apart.
const Host kEnterprise{"Windows 10 Enterprise", "22631", "Enterprise"};
const Host kPro{"Windows 10 Pro", "22631", "Professional"};

// Makes the fake look like a Windows 10 or 11 host. It must run before startSequence, which
// describes the host from these values.
void seed(fake::Platform& p, const Host& host) {
    // These hosts still report 6.3 here, the same text as Windows 8.1. The two numbers below, 10
    // and 0, are what tell them apart and become the "10.0" of the description.
    p.registry.setText(kNt, "CurrentVersion", "6.3");
    p.registry.setText(kNt, "ProductName", host.product);
    p.registry.setDword(kNt, "CurrentMajorVersionNumber", 10);
    p.registry.setDword(kNt, "CurrentMinorVersionNumber", 0);
    p.registry.setText(kNt, "CurrentBuild", host.build);
    p.registry.setText(kNt, "EditionID", host.edition);
    p.files.addFolder("C:\\Windows\\System32\\oobe");
}

// Path and URL get the same text, as applying leaves them too. The status is 1 for a policy that
// is on and 0 for one that is off.
void setLockScreen(fake::Platform& p, const std::string& path, uint32_t status) {
    p.registry.setText(kCsp, "LockScreenImagePath", path);
    p.registry.setText(kCsp, "LockScreenImageUrl", path);
    p.registry.setDword(kCsp, "LockScreenImageStatus", status);
}

// Gives a value as its type and its content in one string, so that a right text stored under a
// wrong type fails the comparison as well. A missing value becomes "<missing>", which differs from
// an empty text.
std::string valueOf(const fake::Platform& p, const char* name) {
    const fake::RegValue* v = p.registry.find(kCsp, name);
    if (!v) return "<missing>";
    if (v->type == REG_DWORD_TYPE && v->data.size() == 4)
        return "dword " + std::to_string(v->data[0] | v->data[1] << 8 | v->data[2] << 16 | v->data[3] << 24);
    // The stored bytes are taken as they are, with the terminating zero. That is why the expected
    // strings in this file end in '\0'.
    std::string text(v->data.begin(), v->data.end());
    return (v->type == REG_SZ_TYPE ? "sz " : "type " + std::to_string(v->type) + " ") + text;
}

// The three values as applying leaves them.
std::vector<std::string> lockScreenValues(const fake::Platform& p) {
    // The order is that of kLockScreenValues, path, URL and then status, and kApplied and kGone
    // list their entries in the same order.
    std::vector<std::string> out;
    for (const char* name : kLockScreenValues) out.push_back(valueOf(p, name));
    return out;
}

// The '\0' is added as a character to a std::string, so it counts in the length. Written inside a
// literal it would be lost when the literal is converted.
const std::vector<std::string> kApplied = {"sz " + kTarget + '\0', "sz " + kTarget + '\0', "dword 1"};
const std::vector<std::string> kGone = {"<missing>", "<missing>", "<missing>"};

// ------------------------------------------------------------- the start

TEST(Windows10Start, EachHostIsDescribedAndOffersTheLockScreenOnlyWhereItIsHonoured) {
    struct Case {
        Host host;
        int16_t bits;
        const char* description;
        bool offered;
    };
    // The same product name "Windows 10 Pro" gives "Windows 10 Pro" at build 19045 and "Windows 11
    // Pro" at 22631. The bit count changes the description but not the offer: the 32-bit Education
    // host still gets the lock screen, while Pro and Home do not at either build.
    const Case cases[] = {
        {{"Windows 10 Pro", "19045", "Professional"}, 64, "Windows 10 Pro 64bit [10.0.19045]", false},
        {kPro, 64, "Windows 11 Pro 64bit [10.0.22631]", false},
        {kEnterprise, 64, "Windows 11 Enterprise 64bit [10.0.22631]", true},
        {{"Windows 10 Home", "26100", "Core"}, 64, "Windows 11 Home 64bit [10.0.26100]", false},
        {{"Windows 10 Pro", "19045", "Professional"}, 32, "Windows 10 Pro 32bit [10.0.19045]", false},
        {{"Windows 10 Education", "19045", "Education"}, 32, "Windows 10 Education 32bit [10.0.19045]",
         true},
    };
    for (const auto& c : cases) {
        fake::Platform p;
        // The bit count must be set before the start, which puts it in the description and turns
        // the file-system redirection off when it is 64.
        p.services.OS_Bit = c.bits;
        seed(p, c.host);
        support::WiredForm w{p.services};
        startSequence(w);
        windowSteps(w);
        SCOPED_TRACE(c.description);
        EXPECT_EQ(w.L_OS.caption, c.description);
        // The part is LockScreen on Pro and Home too. What keeps those editions from applying it
        // is LogonUI_Off, checked next.
        EXPECT_EQ(w.logonPart, LogonPart::LockScreen);
        EXPECT_EQ(w.LogonUI_Off, !c.offered);
        // The casts give the three controls, which are of different types, one pointer type so
        // that a braced list can hold them.
        for (const Control* control : {static_cast<const Control*>(&w.T_LogonUI),
                                       static_cast<const Control*>(&w.C_CLogonUI),
                                       static_cast<const Control*>(&w.C_MLogonUI)})
            EXPECT_EQ(control->enabled, c.offered);
        // No screen size is set here, so 1024*768 is the fake's own default.
        EXPECT_EQ(w.L_LogonUI.caption,
                  c.offered ? "Win10/11锁屏界面：建议使用分辨率为：1024*768[您的屏幕分辨率]的图片。"
                            : "Win10/11锁屏界面：[仅支持企业版和教育版]");
        // An edition that ignores the lock screen is told so by the label and the greyed controls,
        // not by a message box.
        EXPECT_TRUE(p.system.messages.empty());
        EXPECT_EQ(p.host.log, c.bits == 64 ? std::vector<std::string>{"redirection off"}
                                           : std::vector<std::string>{});
    }
}

TEST(Windows10Start, Windows81AndWindows7KeepTheirOwnTexts) {
    struct Case { const char* version; const char* product; const char* description; const char* label; };
    const Case cases[] = {
        {"6.3", "Windows 8.1 Pro", "Windows 8.1 Pro 64bit [6.3]", "Win7登录界面：[仅支持Win7]"},
        {"6.1", "Windows 7 Ultimate", "Windows 7 Ultimate 64bit [6.1]",
         "Win7登录界面：建议使用分辨率为：1600*900[您的屏幕分辨率]的图片。"},
    };
    for (const auto& c : cases) {
        fake::Platform p;
        p.system.screenW = 1600;
        p.system.screenH = 900;
        p.registry.setText(kNt, "CurrentVersion", c.version);
        p.registry.setText(kNt, "ProductName", c.product);
        // Neither host has CurrentMajorVersionNumber, so the version shown is the CurrentVersion
        // text with no build after it: "[6.1]" although the build says 9600.
        p.registry.setText(kNt, "CurrentBuild", "9600");
        // Enterprise on both hosts shows that the edition alone does not turn the part into the
        // lock screen. The version has to be 10 or later as well.
        p.registry.setText(kNt, "EditionID", "Enterprise");
        support::WiredForm w{p.services};
        startSequence(w);
        windowSteps(w);
        EXPECT_EQ(w.L_OS.caption, c.description);
        EXPECT_EQ(w.L_LogonUI.caption, c.label);
        EXPECT_NE(w.logonPart, LogonPart::LockScreen);
    }
}

// The start sequence is all an unattended run has before its job: it must leave the
// screen and the icon to the window's own steps.
TEST(Windows10Start, OnlyTheWindowStepsAskTheScreenAndMakeTheIcon) {
    struct Case { const char* version; const char* edition; bool offered; };
    const Case cases[] = {{"6.1", "Ultimate", true}, {"6.3", "Professional", false}};
    for (const auto& c : cases) {
        fake::Platform p;
        p.registry.setText(kNt, "CurrentVersion", c.version);
        p.registry.setText(kNt, "ProductName", "Windows");
        p.registry.setText(kNt, "CurrentBuild", "9600");
        p.registry.setText(kNt, "EditionID", c.edition);
        // The window's steps need some icon data to make the small icon from. It is there before
        // startSequence, so that an icon made too early would be noticed.
        p.system.resources[TARVIK_ICON_FILE] = std::vector<uint8_t>(64, 0x11);
        support::WiredForm w{p.services};
        startSequence(w);
        SCOPED_TRACE(c.version);
        EXPECT_EQ(p.system.screenQueries, 0);
        EXPECT_FALSE(w.smallIcon);
        // Kept to show below that the window's steps leave the label alone where no picture is
        // offered. Windows 8.1 has no screen size in its text and so asks for none.
        const std::string withoutScreen = w.L_LogonUI.caption;
        windowSteps(w);
        EXPECT_TRUE(w.smallIcon);
        EXPECT_EQ(p.system.screenQueries, c.offered ? 2 : 0);
        if (c.offered)
            EXPECT_EQ(w.L_LogonUI.caption, "Win7登录界面：建议使用分辨率为：1024*768[您的屏幕分辨率]的图片。");
        else
            EXPECT_EQ(w.L_LogonUI.caption, withoutScreen);
    }
}

// ------------------------------------------------------------ applying

class LockScreenApply : public ::testing::Test {
protected:
    fake::Platform p;
    Tarvik w{p.services};

    // The form is set up by hand instead of by startSequence. Back_Path names a file the fake does
    // not hold, so a test that leaves it alone gets the built-in picture.
    void SetUp() override {
        seed(p, kEnterprise);
        w.REG_Path = {kOemInformationKey, kNt, kLogon};
        w.logonPart = LogonPart::LockScreen;
        w.lockScreenEdition = true;
        w.C_CLogonUI.setValue(1);
        w.Back_Path = "BACK.JPG";
    }
};

// Runs Save_OEM over the box states, the edition switch and the places a custom picture can be in.
// The change box has to be ticked and the edition has to honour the lock screen before the picture
// or the policy is touched; ticking restore without change does nothing.
TEST_F(LockScreenApply, Cases) {
    enum Back { None, Present, Hidden, InPlace };
    struct Case {
        const char* name;
        int change, restore;
        bool off;
        Back back;
        const char* picture;  // the target afterwards
        bool applied;         // the values: applied, or else as before / gone
        bool gone;
    };
    // With change 1 and restore 1 the three values go but the old picture stays on the disk. With
    // change 1 and restore 0 the custom file is used if it is present and not hidden, and
    // otherwise built-in picture 101.
    const Case cases[] = {
        {"box clear", 0, 0, false, Present, "old picture", false, false},
        {"box clear, restore ticked", 0, 1, false, Present, "old picture", false, false},
        {"an edition that ignores it", 1, 0, true, Present, "old picture", false, false},
        {"restore default", 1, 1, false, Present, "old picture", false, true},
        {"custom picture", 1, 0, false, Present, "custom", true, false},
        {"no custom picture", 1, 0, false, None, "builtin101", true, false},
        {"hidden custom picture", 1, 0, false, Hidden, "builtin101", true, false},
        {"the system's own picture", 1, 0, false, InPlace, "old picture", true, false},
    };
    for (const auto& c : cases) {
        // Each row gets its own platform and form, because Save_OEM changes files and registry and
        // a later row would start from what an earlier one left.
        fake::Platform q;
        seed(q, kEnterprise);
        Tarvik v{q.services};
        v.REG_Path = {kOemInformationKey, kNt, kLogon};
        v.logonPart = LogonPart::LockScreen;
        v.C_CLogonUI.setValue(c.change);
        v.C_MLogonUI.setValue(c.restore);
        v.LogonUI_Off = c.off;
        // The fake screen is 1024 x 768 unless a test sets it, and that shape selects picture 101.
        // The bytes spell its number, so a wrong choice can be read from the failure.
        q.pictures.logonPictures[101] = {'b', 'u', 'i', 'l', 't', 'i', 'n', '1', '0', '1'};
        q.files.addFile(kTarget, "old picture");
        setLockScreen(q, "C:\\old.jpg", 0);
        // A value of the same key that is not one of the three. Restoring must delete the values
        // one by one and not the key, or this one would go too.
        q.registry.setText(kCsp, "Other", "kept");
        // For InPlace the source and the target are the same file, so the policy is set but
        // nothing may be copied.
        v.Back_Path = c.back == InPlace ? kTarget : "C:\\Profiles\\A\\BACK.JPG";
        if (c.back == Present || c.back == Hidden) q.files.addFile(v.Back_Path, "custom");
        if (c.back == Hidden) q.files.files[fake::foldCase(v.Back_Path)].hidden = true;

        Save_OEM(v);

        SCOPED_TRACE(c.name);
        EXPECT_EQ(q.files.text(kTarget), c.picture);
        const std::vector<std::string> before = {"sz C:\\old.jpg" + std::string(1, '\0'),
                                                 "sz C:\\old.jpg" + std::string(1, '\0'), "dword 0"};
        // Neither applied nor gone means the values must be exactly those set above, status 0
        // included.
        EXPECT_EQ(lockScreenValues(q), c.applied ? kApplied : c.gone ? kGone : before);
        EXPECT_EQ(valueOf(q, "Other"), std::string("sz kept") + '\0');
        // The Windows 7 switch is no business of these hosts.
        EXPECT_EQ(q.registry.find(kLogon, "OEMBackground"), nullptr);
        if (c.back == InPlace) {
            for (const auto& entry : q.files.log) EXPECT_EQ(entry.find("copy"), std::string::npos) << entry;
        }
    }
}

TEST_F(LockScreenApply, OnlyPicturesOver16MbAreFittedAnyKindUnderItIsCopied) {
    struct Case { const char* name; std::string bytes; bool fitted; };
    // The limit is 16 << 20 = 16777216 bytes and includes that size: a file of exactly 16 MB is
    // copied byte for byte, and one more byte has it fitted. The PNG also keeps its bytes although
    // the target is named .jpg.
    const Case cases[] = {
        {"a small PNG", "\x89PNG\r\n\x1a\n", false},
        {"16 MB", std::string(16 << 20, 'j'), false},
        {"one byte over", std::string((16 << 20) + 1, 'j'), true},
    };
    for (const auto& c : cases) {
        fake::Platform q;
        seed(q, kEnterprise);
        Tarvik v{q.services};
        v.REG_Path = w.REG_Path;
        v.logonPart = LogonPart::LockScreen;
        v.C_CLogonUI.setValue(1);
        q.system.screenW = 2560;
        q.system.screenH = 1440;
        v.Back_Path = "C:\\Profiles\\A\\BACK.JPG";
        q.files.addFile(v.Back_Path, c.bytes);
        Save_OEM(v);
        // The fake's fitted picture is a text of width, height and byte limit, so this checks that
        // the screen's 2560 x 1440 and the 16 MB limit reached the fitting.
        EXPECT_EQ(q.files.text(kTarget), c.fitted ? "JPEG 2560 1440 16777216" : c.bytes) << c.name;
        // Fitting must write its result to the target and leave the user's own file as it was.
        EXPECT_EQ(q.files.text(v.Back_Path), c.bytes) << c.name;
    }
}

TEST_F(LockScreenApply, MakesTheFoldersAndThePolicyKeyWhenMissing) {
    fake::Platform q;  // a System32 without oobe, and no policy key
    seed(q, kEnterprise);
    // seed has just added this folder, so it is taken out again to make applying create the whole
    // chain below System32.
    q.files.folders.erase(fake::foldCase("C:\\Windows\\System32\\oobe"));
    Tarvik v{q.services};
    v.REG_Path = w.REG_Path;
    v.logonPart = LogonPart::LockScreen;
    v.C_CLogonUI.setValue(1);
    v.Back_Path = "C:\\Profiles\\A\\BACK.JPG";
    q.files.addFile(v.Back_Path, "custom");
    // Without this check the test could pass on a key that was there from the start and prove
    // nothing about making it.
    ASSERT_FALSE(q.registry.keys.count(fake::foldCase(kCsp)));

    Save_OEM(v);

    EXPECT_EQ(q.files.text(kTarget), "custom");
    EXPECT_EQ(lockScreenValues(q), kApplied);
    std::vector<std::string> made;
    for (const auto& entry : q.files.log)
        if (entry.rfind("mkdir", 0) == 0) made.push_back(entry);
    // Parents come before their children, since a folder cannot be made inside one that does not
    // exist yet.
    EXPECT_EQ(made, (std::vector<std::string>{"mkdir C:\\Windows\\System32\\oobe\\",
                                              "mkdir C:\\Windows\\System32\\oobe\\INFO\\",
                                              "mkdir C:\\Windows\\System32\\oobe\\INFO\\backgrounds\\"}));
}

TEST_F(LockScreenApply, APictureThatCannotBeWrittenLeavesThePolicyAlone) {
    // Back_Path names no file, so applying falls back to built-in picture 101, and that is the one
    // taken away here.
    p.pictures.logonPictures.erase(101);
    try {
        Save_OEM(w);
        // This is reached when Save_OEM does not throw. It records the failure without leaving the
        // test, so the checks after the catch still run.
        ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
        EXPECT_EQ(f.number(), 1813);
    }
    // The picture comes first and the policy second. In the other order a failed write would leave
    // a policy that names a file which is not there.
    EXPECT_FALSE(p.files.exists(kTarget));
    EXPECT_FALSE(p.registry.keys.count(fake::foldCase(kCsp)));
}

// A file that is no picture (a ZIP named Back.jpg) is refused before it is written
// or named, whatever its size.
TEST_F(LockScreenApply, AFileThatIsNoPictureIsRefusedAndThePolicyLeftAlone) {
    w.Back_Path = "C:\\Profiles\\A\\BACK.JPG";
    // At 1004 bytes the file is far below 16 MB and would be copied as it is, so the refusal has
    // to come from a look at its content and not from the fitting.
    p.files.addFile(w.Back_Path, std::string("PK\3\4", 4) + std::string(1000, 'z'));
    try {
        Save_OEM(w);
        ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
        EXPECT_EQ(f.number(), 481);
    }
    EXPECT_FALSE(p.files.exists(kTarget));
    EXPECT_FALSE(p.registry.keys.count(fake::foldCase(kCsp)));
}

// The key that refuses being made fails the apply, and the picture written before
// it is taken away again.
TEST_F(LockScreenApply, ARefusedPolicyKeyFailsWith70AndLeavesNoPicture) {
    p.registry.lockedKeys.insert(fake::foldCase(kCsp));
    try {
        Save_OEM(w);
        ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
        EXPECT_EQ(f.number(), 70);
        EXPECT_EQ(f.description(), "写入注册表时出错！");
    }
    EXPECT_FALSE(p.files.exists(kTarget));
}

// "恢复默认" on a policy key that refuses writing leaves the policy on: a failure.
TEST_F(LockScreenApply, RestoringOnALockedPolicyKeyFailsWith70) {
    // The values must exist before restoring has anything to delete. Without a policy key it ends
    // quietly, as the next test shows.
    setLockScreen(p, "C:\\Pictures\\old.jpg", 1);
    p.registry.lockedKeys.insert(fake::foldCase(kCsp));
    w.C_MLogonUI.setValue(1);
    try {
        Save_OEM(w);
        ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
        EXPECT_EQ(f.number(), 70);
        // Number 70 is shared with a failed write. The description tells which of the two steps
        // was refused, here deleting and not writing.
        EXPECT_EQ(f.description(), "删除注册表时出错！");
    }
}

TEST_F(LockScreenApply, RestoringTheDefaultWithoutAPolicyKeyMakesNone) {
    w.C_MLogonUI.setValue(1);
    Save_OEM(w);
    EXPECT_FALSE(p.registry.keys.count(fake::foldCase(kCsp)));
    EXPECT_FALSE(p.files.exists(kTarget));
}

TEST(BuiltInLockScreen, SixteenByNineChooses106AndSixteenByTen102) {
    struct Case { double w, h; int id; };
    // The shape is matched with a little room: 1360 x 768 is 1.771 and still counts as 16:9
    // (1.778), while 1280 x 768 is 1.667 and is too far from 16:10 (1.6). All other shapes, wider
    // or squarer, get 101.
    const Case cases[] = {
        {1920, 1080, 106}, {1366, 768, 106}, {1360, 768, 106}, {1280, 720, 106}, {1600, 900, 106},
        {2560, 1440, 106}, {3840, 2160, 106},
        {1440, 900, 102},  {1280, 800, 102},  {1920, 1200, 102}, {2560, 1600, 102},
        {1024, 768, 101},  {1280, 1024, 101}, {2560, 1080, 101}, {1280, 768, 101}, {2736, 1824, 101},
        {3440, 1440, 101},
    };
    for (const auto& c : cases) {
        // The size is given in a unit smaller than the pixel, 15 to a pixel here and 12 below. The
        // factor cancels out in width / height, so the choice must be the same for both.
        EXPECT_EQ(builtInLockScreenFor(c.w * 15, c.h * 15), c.id) << c.w << "x" << c.h;
        EXPECT_EQ(builtInLockScreenFor(c.w * 12, c.h * 12), c.id) << c.w << "x" << c.h << " at 12";
    }
}

TEST_F(LockScreenApply, TheScreensShapeChoosesTheBuiltInPicture) {
    struct Case { double w, h; int id; };
    for (const Case c : {Case{1920, 1080, 106}, Case{1440, 900, 102}, Case{1024, 768, 101}}) {
        p.system.screenW = c.w;
        p.system.screenH = c.h;
        // The same platform is used for all three shapes, so each run must also replace the
        // picture that the one before it wrote.
        Save_OEM(w);
        auto it = p.files.files.find(fake::foldCase(kTarget));
        ASSERT_NE(it, p.files.files.end());
        EXPECT_EQ(it->second.bytes, p.pictures.logonPictures[c.id]) << c.w << "x" << c.h;
        // Drawn for the lock screen, which takes up to 16 MB.
        EXPECT_EQ(p.pictures.logonPicturesAsked.back(), (std::pair<int, uint64_t>{c.id, 16u << 20}));
    }
}

// ---------------------------------------------------- backing up, loading

class LockScreenBackup : public ::testing::Test {
protected:
    fake::Platform p;
    support::WiredForm w{p.services};
    // The folder name is the stamp of the fake's clock, which stands still, so each backup in
    // these tests goes to this same folder.
    const std::string folder = "C:\\Tarvik\\OEM\\Backup\\20260305-090702\\";

    void SetUp() override {
        seed(p, kEnterprise);
        startSequence(w);
        // What a Windows 7 part would have read instead.
        p.registry.setDword(kLogon, "OEMBackground", 1);
        // Together with OEMBackground = 1 this is a decoy. Code that read the Windows 7 places
        // would save "1" and this picture in the rows that expect "0" or another picture.
        p.files.addFile(kTarget, "windows 7 picture");
    }
    // The INI values live in the fake's profile strings and not among its files, so they are read
    // from there.
    std::string saved(const char* key) {
        return p.profiles.files[fake::foldCase(folder + "OEMINFO.INI")]["General"][key];
    }
};

TEST_F(LockScreenBackup, RecordsThePolicysPictureAndWhetherItIsOn) {
    struct Case {
        const char* name;
        bool values;
        uint32_t status;
        bool file;
        const char* background;
        const char* back;  // BACK.JPG afterwards, "" for none
    };
    // OEMBackground becomes "1" when the policy is on and its picture can be read. A policy that
    // is on but has lost its picture is saved as "0", so a restore does not ask for a picture the
    // backup lacks. A policy that is off still has its picture saved.
    const Case cases[] = {
        {"on, with its picture", true, 1, true, "1", "lock picture"},
        {"off, with its picture", true, 0, true, "0", "lock picture"},
        {"on, its picture gone", true, 1, false, "0", ""},
        {"no policy", false, 0, false, "0", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one platform, so what the last row left is cleared first: the policy key,
        // its picture and the saved copy.
        p.registry.keys.erase(fake::foldCase(kCsp));
        p.files.files.erase(fake::foldCase(kElsewhere));
        p.files.files.erase(fake::foldCase(folder + "BACK.JPG"));
        if (c.values) setLockScreen(p, kElsewhere, c.status);
        if (c.file) p.files.addFile(kElsewhere, "lock picture");
        p.files.removeTree(folder.substr(0, folder.size() - 1));  // the stamp is free again

        Backup_OEM(w);

        // ChangeBack is "1" even without a policy, so restoring such a backup brings back the
        // default and does not leave the lock screen untouched.
        EXPECT_EQ(saved("ChangeBack"), "1");
        EXPECT_EQ(saved("OEMBackground"), c.background);
        EXPECT_EQ(p.files.exists(folder + "BACK.JPG"), *c.back != '\0');
        EXPECT_EQ(p.files.text(folder + "BACK.JPG"), c.back);
    }
}

TEST_F(LockScreenBackup, TheSystemProfileShowsThePolicysPictureWhenItIsOn) {
    struct Case { bool values; uint32_t status; bool file; const char* shown; };
    // The policy's own path is shown when the status is 1 and the file exists. If either fails,
    // the form falls back to the plain name BACK.JPG.
    const Case cases[] = {
        {true, 1, true, "C:\\Pictures\\lock.jpg"},
        {true, 0, true, "BACK.JPG"},
        {true, 1, false, "BACK.JPG"},
        {false, 0, false, "BACK.JPG"},
    };
    for (const auto& c : cases) {
        p.registry.keys.erase(fake::foldCase(kCsp));
        p.files.files.erase(fake::foldCase(kElsewhere));
        if (c.values) setLockScreen(p, kElsewhere, c.status);
        if (c.file) p.files.addFile(kElsewhere, "lock picture");
        Input_REG(w);
        EXPECT_EQ(w.T_LogonUI.text, c.shown) << c.shown;
        EXPECT_EQ(w.Back_Path, c.shown);
    }
}

TEST(LockScreenOnWindows7, ThePolicyValuesAreNotLookedAt) {
    fake::Platform p;
    support::WiredForm w{p.services};
    startSequence(w);
    // No version values are seeded, and the fake's defaults are a Windows 7 host. The test means
    // nothing on any other part, so it stops here if that changes.
    ASSERT_EQ(w.logonPart, LogonPart::Windows7Logon);
    setLockScreen(p, kElsewhere, 1);
    p.files.addFile(kElsewhere, "lock picture");
    p.files.addFile(kTarget, "windows 7 picture");
    // The switch is 0 while the policy status is 1, so the "0" saved below can have come from the
    // Windows 7 switch alone.
    p.registry.setDword(kLogon, "OEMBackground", 0);
    Input_REG(w);
    EXPECT_EQ(w.T_LogonUI.text, "BACK.JPG");
    Backup_OEM(w);
    const std::string folder = "C:\\Tarvik\\OEM\\Backup\\20260305-090702\\";
    EXPECT_EQ(p.profiles.files[fake::foldCase(folder + "OEMINFO.INI")]["General"]["OEMBackground"], "0");
    EXPECT_EQ(p.files.text(folder + "BACK.JPG"), "windows 7 picture");
}

// A backup of one PC's lock screen, restored after a change: the picture and the
// policy are back.
TEST_F(LockScreenBackup, ABackupRestoresTheLockScreenAfterAChange) {
    setLockScreen(p, kElsewhere, 1);
    p.files.addFile(kElsewhere, "first picture");
    Backup_OEM(w);

    p.files.addFile("C:\\Profiles\\B\\BACK.JPG", "second picture");
    w.Back_Path = "C:\\Profiles\\B\\BACK.JPG";
    w.C_CLogonUI.setValue(1);
    Save_OEM(w);
    ASSERT_EQ(p.files.text(kTarget), "second picture");
    // With the first picture gone from its old place, the restore can take it from the backup
    // folder and nowhere else.
    p.files.files.erase(fake::foldCase(kElsewhere));

    // The profile-string stand-in keeps its files apart from the file system's.
    p.files.addFile(folder + "OEMINFO.INI", "");
    Input_INI(w, folder + "OEMINFO.INI");
    // The saved ChangeBack "1" ticks the change box, and OEMBackground "1" leaves restore clear.
    // With both ticked the next Save_OEM would delete the policy instead of setting it.
    ASSERT_EQ(w.C_CLogonUI.value(), 1);
    ASSERT_EQ(w.C_MLogonUI.value(), 0);
    Save_OEM(w);
    EXPECT_EQ(p.files.text(kTarget), "first picture");
    // The picture is back but its path is not the old one: the policy now names kTarget, where
    // applying puts its pictures, and not kElsewhere.
    EXPECT_EQ(lockScreenValues(p), kApplied);
}

// --------------------------------------------------------- unattended mode

TEST(LockScreenUnattended, WriteSetsItOnEnterpriseAndSkipsItOnPro) {
    for (const auto& [host, enterprise] : {std::pair{kEnterprise, true}, std::pair{kPro, false}}) {
        fake::Platform p;
        seed(p, host);
        p.system.arguments = "/AUTO -WRITE";
        p.files.addFile("C:\\Tarvik\\Instal.INI", "[General]");
        p.files.addFile("C:\\Tarvik\\Back.jpg", "install picture");
        auto& keys = p.profiles.files[fake::foldCase("C:\\Tarvik\\Instal.INI")]["General"];
        // Each profile key is "1", so the lock screen is asked for on both hosts and the edition
        // alone makes the difference.
        for (const char* key : support::profileKeys()) keys[key] = "1";
        support::WiredForm w{p.services};
        startSequence(w);
        // The write run ends the program by throwing ProgramEnded, so the checks stand after it.
        // The -DEL run in the next test returns normally.
        EXPECT_THROW(runUnattended(w, readSwitches(p.services)), ProgramEnded);
        SCOPED_TRACE(host.edition);
        EXPECT_EQ(p.files.text(kTarget), enterprise ? "install picture" : "");
        EXPECT_EQ(lockScreenValues(p), enterprise ? kApplied : kGone);
        // Leaving the lock screen out on Pro is not an error, so nothing is logged there either.
        EXPECT_EQ(p.files.text(kErrorLogName), "");
    }
}

TEST(LockScreenUnattended, TheLogNamesTheHostAsItIs) {
    fake::Platform p;
    seed(p, kPro);
    p.system.arguments = "/AUTO -DEL";
    support::WiredForm w{p.services};
    startSequence(w);
    runUnattended(w, readSwitches(p.services));
    // The line breaks on both sides make this a match of the whole line. The name is the one the
    // start worked out, Windows 11, and not the registry's "Windows 10 Pro".
    EXPECT_NE(p.files.text(kErrorLogName).find("\r\n系统：Windows 11 Pro 64bit [10.0.22631]\r\n"),
              std::string::npos);
}

}  // namespace
}  // namespace tarvik
