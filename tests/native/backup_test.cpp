/*
 * Runs Backup_OEM on a fake platform whose clock, registry, files and profiles are filled by hand,
 * then compares what those stores hold afterwards. A backup loads the system's values into the
 * form, makes a hidden folder named after the clock's second, puts the logo in place before
 * OEMINFO.INI, and shows the folder last. The order is checked through the file log, where the
 * fake notes each step as text. Failures must arrive as a Failure with a number and leave neither
 * the folder nor anything held. Tests that go through a table of system states build a fresh
 * platform per case, so that one case's files cannot affect the next.
 */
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
// Where the system's own logon picture lies. A test that puts a file here gets a BACK.JPG in its
// backup; with nothing here the backup is still whole, just without that file.
const std::string kBackTarget = "C:\\Windows\\System32\\oobe\\INFO\\backgrounds\\backgroundDefault.JPG";

// A value counts only if it fits a signed 16-bit number: 32767 comes back as it is, while 32768
// gives 0 instead of wrapping to -32768. Text is read as a number first, so blanks around 12 do no
// harm and 2.5 gives 2, but letters, an embedded null or binary data give 0. An unsigned byte of
// 200 stays 200 and is not taken as negative.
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
    // Must stay declared before the form: members are built in order of declaration, and the form
    // is constructed from this platform's services.
    fake::Platform p;
    support::WiredForm w{p.services};
    // The stamp is the fake clock's preset moment, 5 March 2026 at 09:07:02. The closing backslash
    // lets a test append a file name directly; a check on the folder itself has to cut it off
    // first.
    const std::string folder = "C:\\Tarvik\\OEM\\Backup\\20260305-090702\\";

    void SetUp() override {
        // The order is fixed: OEM information, Windows NT version, logon background. Each form
        // that a test here builds for itself gets the same three paths before its first backup.
        w.REG_Path = {kOem, kNt, kLogon};
        p.registry.setText(kOem, "Manufacturer", "厂商");
        p.registry.setText(kOem, "Model", "M-1");
        p.registry.setText(kOem, "SupportHours", "9-18");
        p.registry.setText(kOem, "SupportPhone", "400");
        p.registry.setText(kOem, "SupportURL", "http://x");
        p.registry.setText(kOem, "logo", "OEMLOGO.BMP");
        p.registry.setText(kNt, "RegisteredOwner", "Owner");
        // Deliberately empty: an empty value must still appear in the profile as a key with
        // nothing after the equals sign, not be left out.
        p.registry.setText(kNt, "RegisteredOrganization", "");
        // The fake's notation for a picture file: width, height and a tag that survives
        // conversion. The backup copy is expected to start with BMP and to carry the same size and
        // tag, which proves that the picture was loaded and saved again, not copied byte for byte.
        p.files.addFile("C:\\Windows\\System32\\OEMLOGO.BMP", "PIC 120 120 system-logo");
    }

    // Reads from the General section of the backup under the default stamp. The path is
    // case-folded first because the fake files its profiles under folded names. Backups with
    // another stamp have to be looked up directly.
    std::string key(const std::string& name) {
        return p.profiles.files[fake::foldCase(folder + "OEMINFO.INI")]["General"][name];
    }
};

TEST_F(BackupOem, WritesTheSystemsProfileNotTheWindows) {
    // Text that was typed but not saved must not reach the backup. Backup_OEM reloads the form
    // from the registry first, so this text is gone afterwards and the field shows M-1.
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
    // After a backup the form holds the bare file name, not the full path of the picture in the
    // stamp folder.
    EXPECT_EQ(w.Back_Path, "BACK.JPG");
    EXPECT_EQ(p.files.text(folder + "OEMLOGO.BMP"), "BMP 120 120 16777215 system-logo");
    EXPECT_EQ(p.files.text(folder + "BACK.JPG"), "system picture");
}

TEST_F(BackupOem, TheProfileFileIsOneWriteReadBackWholeAfterAFlushThenPutInPlace) {
    Backup_OEM(w);
    // No key-by-key writes: the whole file in one write into a pending file of our own.
    EXPECT_TRUE(p.profiles.keyOrder.empty());
    const auto& log = p.files.log;
    // The pending file's name is chosen by the code under test, so it is taken from the log
    // instead of being spelled out here.
    auto pendingAt = std::find_if(log.begin(), log.end(), [](auto& e) { return e.rfind("pending ", 0) == 0; });
    // Has to be an ASSERT: the next line dereferences the iterator, which must not be the end of
    // the log.
    ASSERT_NE(pendingAt, log.end());
    // Skips the eight characters of the word "pending" and its blank, which leaves the path alone.
    const std::string pending = pendingAt->substr(8);
    // The pending file has to lie in the stamp folder itself, so that putting it in place is a
    // rename within one folder and removing the folder takes it along.
    EXPECT_EQ(pending.rfind(folder, 0), 0u) << pending;
    EXPECT_EQ(std::count(log.begin(), log.end(), "write pending " + pending), 1);
    EXPECT_EQ(p.files.text(folder + "OEMINFO.INI"),
              "[General]\r\nManufacturer=厂商\r\nModel=M-1\r\nSupportHours=9-18\r\nSupportPhone=400\r\n"
              "SupportURL=http://x\r\nOwner=Owner\r\nOrganization=\r\nChangeBack=1\r\nOEMBackground=0\r\n");
    // Flushed, then read back whole from the pending file, before it takes its place.
    const std::vector<std::string> reads = {"flush " + pending, "bytes " + pending};
    // Only the last two reads are compared, since loading the system may have read other things
    // before. The flush has to come first: reading back proves little while the data may still
    // wait in a buffer.
    const std::vector<std::string> tail(p.profiles.reads.end() - static_cast<long>(reads.size()),
                                        p.profiles.reads.end());
    EXPECT_EQ(tail, reads);
    // Gives an entry's position in the log. An entry that is not there gets the log's length, so
    // it counts as later than all that happened.
    auto at = [&](const std::string& entry) { return std::find(log.begin(), log.end(), entry) - log.begin(); };
    // The profile is put in place after the logo, so a folder with a finished OEMINFO.INI already
    // has its logo.
    EXPECT_LT(at("write " + folder + "OEMLOGO.BMP"), at("commit " + pending + " -> " + folder + "OEMINFO.INI"));
    EXPECT_FALSE(p.files.exists(pending));
}

// Whatever fails, the stamp folder goes and the failure reaches the caller with
// its number; a backup is shown only when every file the system has is whole.
TEST_F(BackupOem, ABackupThatIsNotWholeIsRemovedAndFailsWithItsNumber) {
    struct Case {
        const char* name;
        std::function<void(fake::Platform&)> setUp;
        int32_t number;
    };
    // 112 and 5 are the Windows codes for a full disk and for denied access. The amounts of room
    // make the writing stop at different points: 0 at the very start, 200 and 260 after part of
    // the backup may already be written. All three are too little, while the 400 bytes used after
    // the loop are enough.
    const Case cases[] = {
        {"no room at all", [](fake::Platform& q) { q.files.spaceLeft = 0; }, 112},
        {"room for 200 bytes", [](fake::Platform& q) { q.files.spaceLeft = 200; }, 112},
        {"room for 260 bytes", [](fake::Platform& q) { q.files.spaceLeft = 260; }, 112},
        {"profile not read back", [](fake::Platform& q) { q.profiles.readsNothing = true; }, 1003},
        {"profile read back short", [](fake::Platform& q) { q.profiles.bytesCut = true; }, 1003},
        {"logo refused", [](fake::Platform& q) {
             q.files.refuseWrites.insert(fake::foldCase("C:\\Tarvik\\OEM\\Backup\\20260305-090702\\OEMLOGO.BMP"));
         }, 5},
        {"system picture a link", [](fake::Platform& q) { q.files.links.insert(fake::foldCase(kBackTarget)); },
         kLinkRefused},
        {"system logo not a picture", [](fake::Platform& q) {
             q.files.addFile("C:\\Windows\\System32\\OEMLOGO.BMP", "not a picture");
         }, 481},
    };
    for (const auto& c : cases) {
        fake::Platform q;
        support::WiredForm v{q.services};
        v.REG_Path = {kOem, kNt, kLogon};
        q.registry.setText(kOem, "logo", "OEMLOGO.BMP");
        q.files.addFile("C:\\Windows\\System32\\OEMLOGO.BMP", "PIC 120 120 system-logo");
        // A hundred bytes of picture make the backup large enough for 260 bytes of room to run
        // out.
        q.files.addFile(kBackTarget, std::string(100, 'j'));
        // Runs last so that a case can overwrite what was just set up, as the one with the
        // unreadable logo does with OEMLOGO.BMP.
        c.setUp(q);
        try {
            Backup_OEM(v);
            // Reached only when the backup reports success although the case should have failed.
            ADD_FAILURE() << c.name;
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.number(), c.number) << c.name;
        }
        // Backup_OEM shows no box of its own on failure. It throws, and the Backup button's
        // handler turns that into the hint for the user.
        EXPECT_TRUE(q.system.messages.empty()) << c.name;
        // The closing backslash is cut off, as the fake stores folders without one; with it the
        // count would be zero whatever happened.
        EXPECT_FALSE(q.files.folders.count(fake::foldCase(folder.substr(0, folder.size() - 1)))) << c.name;
        // No file may be left whose path begins with the stamp folder. A search backwards from
        // position 0 can match only at the start, so any result other than 0 means that the path
        // lies elsewhere.
        for (const auto& [path, entry] : q.files.files)
            EXPECT_NE(path.rfind(fake::foldCase(folder), 0), 0u) << c.name << ": " << path;
        EXPECT_TRUE(q.files.held.empty()) << c.name;
    }
    // With room enough the same system gives a whole backup of all three.
    fake::Platform q;
    support::WiredForm v{q.services};
    v.REG_Path = {kOem, kNt, kLogon};
    q.registry.setText(kOem, "logo", "OEMLOGO.BMP");
    q.files.addFile("C:\\Windows\\System32\\OEMLOGO.BMP", "PIC 120 120 system-logo");
    q.files.addFile(kBackTarget, std::string(100, 'j'));
    q.files.spaceLeft = 400;
    Backup_OEM(v);
    EXPECT_EQ(q.files.subFolders("C:\\Tarvik\\OEM\\Backup"), std::vector<std::string>{"20260305-090702"});
    for (const char* name : {"OEMINFO.INI", "OEMLOGO.BMP", "BACK.JPG"}) EXPECT_TRUE(q.files.exists(folder + name)) << name;
}

TEST_F(BackupOem, FoldersAreHeldBeforeAnythingIsMadeInThemAndShownWhenComplete) {
    const std::string stampFolder = "C:\\Tarvik\\OEM\\Backup\\20260305-090702";
    Backup_OEM(w);
    // Each level is held right after it is made and before the next one is made inside it, so that
    // it cannot be exchanged for a link in between. The stamp folder is made hidden, which marks
    // it as unfinished until the end.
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
    // The link is tried at both levels above the stamp folder. Either one would lead the whole
    // backup somewhere else.
    const char* const cases[] = {"C:\\Tarvik\\OEM", "C:\\Tarvik\\OEM\\Backup"};
    for (const char* linked : cases) {
        fake::Platform q;
        // The button handlers play no part here, as Backup_OEM is called directly, so a plain form
        // will do.
        Tarvik v{q.services};
        v.REG_Path = {kOem, kNt, kLogon};
        q.files.addFolder(linked);
        q.files.links.insert(fake::foldCase(linked));
        try {
            Backup_OEM(v);
            ADD_FAILURE() << linked;
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.number(), kLinkRefused) << linked;
        }
        EXPECT_TRUE(q.system.messages.empty()) << linked;
        EXPECT_TRUE(q.profiles.files.empty()) << linked;
        // The linked folder itself may appear in the log, as it has to be looked at. What must not
        // appear is a path below it: with OEM linked, even making OEM\Backup would count as
        // writing through the link.
        for (const std::string& entry : q.files.log)
            EXPECT_EQ(entry.find(std::string(linked) + "\\"), std::string::npos) << linked << ": " << entry;
        EXPECT_TRUE(q.files.held.empty()) << linked;
    }
}

TEST_F(BackupOem, SwitchKeyIsZeroWhenMissingOrUnfit) {
    struct Case { const char* name; std::function<void(fake::Registry&)> setUp; const char* text; };
    // The type numbers given to set are the registry's own: 3 is binary data and 1 is text.
    // Whatever the value looks like, the backup still succeeds and writes a plain 0.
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
        // ChangeBack is 1 in every case, even with the switch at 0 and no picture to save.
        EXPECT_EQ(q.profiles.files[fake::foldCase(folder + "OEMINFO.INI")]["General"]["ChangeBack"],
                  "1") << c.name;
        // No system picture: the folder holds the profile and the logo only.
        EXPECT_FALSE(q.files.exists(folder + "BACK.JPG")) << c.name;
        EXPECT_TRUE(q.files.exists(folder + "OEMLOGO.BMP")) << c.name;
    }
}

// A stamp that is taken (an earlier backup, folders made in advance, a link)
// gives way to the next free second's; the calendar carries over.
TEST_F(BackupOem, ATakenStampGivesWayToTheNextFreeSecond) {
    Backup_OEM(w);
    p.registry.setText(kOem, "Model", "M-2");
    // The fake clock has not moved, so the second backup finds 090702 taken and has to use 090703.
    // The first backup must keep its old Model value.
    Backup_OEM(w);
    EXPECT_EQ(p.files.subFolders("C:\\Tarvik\\OEM\\Backup"),
              (std::vector<std::string>{"20260305-090703", "20260305-090702"}));
    EXPECT_EQ(p.profiles.files[fake::foldCase("C:\\Tarvik\\OEM\\Backup\\20260305-090703\\OEMINFO.INI")]["General"]["Model"], "M-2");
    EXPECT_EQ(key("Model"), "M-1");

    fake::Platform q;
    Tarvik v{q.services};
    v.REG_Path = {kOem, kNt, kLogon};
    // 2028 is a leap year. With seconds 58 and 59 both taken, the next free stamp carries through
    // minute, hour and day to 29 February at 00:00:00, not to 1 March.
    q.system.now = {2028, 2, 28, 23, 59, 58};
    q.files.addFolder("C:\\Tarvik\\OEM\\Backup\\20280228-235958");
    q.files.addFolder("C:\\Tarvik\\OEM\\Backup\\20280228-235959");
    // A link at a stamp's name merely counts as taken. It does not end the backup, unlike a link
    // at OEM or Backup.
    q.files.links.insert(fake::foldCase("C:\\Tarvik\\OEM\\Backup\\20280228-235959"));
    Backup_OEM(v);
    EXPECT_TRUE(q.files.exists("C:\\Tarvik\\OEM\\Backup\\20280229-000000\\OEMINFO.INI"));
}

// Hidden stamp folders that a run which is gone left half-way are removed with
// what it wrote; a run still at work, other names and shown folders stay.
TEST_F(BackupOem, FoldersLeftHalfWayByAGoneRunAreRemoved) {
    const std::string root = "C:\\Tarvik\\OEM\\Backup\\";
    // Makes a folder as an interrupted run leaves it: still hidden, holding the given files.
    auto hidden = [&](const std::string& name, std::vector<std::string> files) {
        p.files.addFolder(root + name);
        p.files.hiddenFolders.insert(fake::foldCase(root + name));
        for (auto& f : files) p.files.addFile(root + name + "\\" + f, "x");
    };
    // The pending file's name tells which run made it: the gone ones have ended, fake-99 is still
    // at work. So the first folder goes, and so does the second, which is empty. The third stays
    // because its run is alive, the fourth because it holds a file but no pending one, the fifth
    // because its name is no stamp, and the last because it is not hidden.
    hidden("20260101-000001", {"~tarvik.gone-1.tmp", "OEMLOGO.BMP"});
    hidden("20260101-000002", {});
    hidden("20260101-000003", {"~tarvik.fake-99.tmp"});
    hidden("20260101-000004", {"notes.txt"});
    hidden("elsewhere", {"~tarvik.gone-2.tmp"});
    p.files.addFile(root + "20260101-000005\\~tarvik.gone-3.tmp", "x");
    Backup_OEM(w);
    for (const char* gone : {"20260101-000001", "20260101-000002"})
        EXPECT_FALSE(p.files.folders.count(fake::foldCase(root + gone))) << gone;
    for (const char* kept : {"20260101-000003", "20260101-000004", "elsewhere", "20260101-000005"})
        EXPECT_TRUE(p.files.folders.count(fake::foldCase(root + kept))) << kept;
    EXPECT_TRUE(p.files.exists(root + "20260101-000004\\notes.txt"));
    EXPECT_TRUE(p.files.exists(root + "20260101-000003\\~tarvik.fake-99.tmp"));
}

TEST_F(BackupOem, StampTakesAllSixPartsFromOneMoment) {
    // At this moment one second more would change all six parts. Reading date and time separately
    // could therefore give a stamp that mixes two years.
    p.system.now = {2026, 12, 31, 23, 59, 59};
    Backup_OEM(w);
    EXPECT_TRUE(p.files.folders.count(fake::foldCase("C:\\Tarvik\\OEM\\Backup\\20261231-235959")));
    EXPECT_TRUE(p.profiles.files.count(fake::foldCase("C:\\Tarvik\\OEM\\Backup\\20261231-235959\\OEMINFO.INI")));
}

TEST_F(BackupOem, ProgramAtADriveRootGetsSingleBackslashes) {
    // A drive root already ends with a backslash, so joining it to OEM must not add a second one.
    p.system.directory = "D:\\";
    p.files.addFolder("D:");
    Backup_OEM(w);
    EXPECT_TRUE(p.profiles.files.count(fake::foldCase("D:\\OEM\\Backup\\20260305-090702\\OEMINFO.INI")));
    EXPECT_TRUE(p.files.exists("D:\\OEM\\Backup\\20260305-090702\\OEMLOGO.BMP"));
}

}  // namespace
}  // namespace tarvik
