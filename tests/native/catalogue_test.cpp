/*
 * Exercises the profile list of the form against a fake platform: which folders become entries,
 * and what selecting an entry loads. Each test lays out folders and files in the fake, refills the
 * list through C_BACKUP_Click or by changing the box, then selects an index and looks at the
 * form's fields. Entry zero stands for the running system, and a refill selects it, which loads
 * the system's values again; fields that a test wants to see kept are therefore set after the
 * refill.
 */
#include <gtest/gtest.h>

#include "fakes/fake_platform.hpp"
#include "form/form.hpp"
#include "profile/catalogue.hpp"
#include "profile/profile.hpp"
#include "support/profile_keys.hpp"
#include "support/wired_form.hpp"

namespace tarvik {
namespace {

using fake::Pictures;

class Catalogue : public ::testing::Test {
protected:
    fake::Platform p;
    support::WiredForm w{p.services};

    // The fixture fills REG_Path itself, because these tests call the click handler directly and
    // never run startSequence.
    Catalogue() { w.REG_Path = {kOemInformationKey, kWindowsNtCurrentVersionKey, kLogonBackgroundKey}; }

    // A profile folder whose OEMINFO.INI holds all keys, Manufacturer = maker.
    void profileIn(const std::string& folder, const std::string& maker) {
        // The profile is entered twice: as a file, so that it exists on the fake disk, and as
        // parsed keys under the case-folded path, where its values are looked up. Every key first
        // gets "1"; Manufacturer comes last so that the loop cannot overwrite it.
        std::string path = folder + "\\OEMINFO.INI";
        p.files.addFile(path, "[General]");
        auto& keys = p.profiles.files[fake::foldCase(path)]["General"];
        for (const char* key : support::profileKeys()) keys[key] = "1";
        keys["Manufacturer"] = maker;
    }

    void preset(const std::string& name) { p.files.addFolder("C:\\Tarvik\\OEM\\Preset\\" + name); }
    void backup(const std::string& stamp) { p.files.addFolder("C:\\Tarvik\\OEM\\Backup\\" + stamp); }

    // What the start sequence and a click on the box do: a cleared list, then the refill.
    void refill() { C_BACKUP_Click(w); }

    // Puts entry zero in front, so a test names just the folders it expects, in order.
    std::vector<std::string> entries(std::initializer_list<const char*> names) {
        std::vector<std::string> out{kMyOemEntry};
        out.insert(out.end(), names.begin(), names.end());
        return out;
    }
};

TEST_F(Catalogue, ListsPresetNamesSortedBehindTheSystemsOwnEntry) {
    // The fake lists folders in reverse; the catalogue must not depend on that.
    for (const char* name : {"B", "A", "acer", "联想", "C2"}) preset(name);
    p.files.addFile("C:\\Tarvik\\OEM\\Preset\\readme.txt", "not a profile");
    refill();
    // The order ignores case: comparing plain bytes would put "acer" behind "C2". The readme.txt
    // is missing because only folders become entries.
    EXPECT_EQ(w.Combo1.items(), entries({"A", "acer", "B", "C2", "联想"}));
    EXPECT_EQ(w.Combo1.selectedIndex(), 0);
    EXPECT_EQ(w.Combo1.text(), "--------------我的OEM----------------");
}

TEST_F(Catalogue, TickedBoxListsBackupsOldestFirstAndClearingItGoesBackToPresets) {
    preset("Lenovo");
    backup("20260305-103000");
    backup("20260305-090000");
    backup("20251231-235959");
    w.C_BACKUP.setValue(1);
    // No refill is called here: changing the box's value runs the handler through the wired form.
    // The stamps run from year down to second in fixed width, so sorting them as text is sorting
    // them by age.
    EXPECT_EQ(w.Combo1.items(), entries({"20251231-235959", "20260305-090000", "20260305-103000"}));
    EXPECT_EQ(w.Combo1.selectedIndex(), 0);
    w.C_BACKUP.setValue(0);
    EXPECT_EQ(w.Combo1.items(), entries({"Lenovo"}));
    EXPECT_EQ(w.Combo1.selectedIndex(), 0);
}

TEST_F(Catalogue, MissingFolderLeavesEntryZeroAloneSelectedWithTheBoxClearOrTicked) {
    refill();
    EXPECT_EQ(w.Combo1.items(), entries({}));
    EXPECT_EQ(w.Combo1.selectedIndex(), 0);
    w.C_BACKUP.setValue(1);
    EXPECT_EQ(w.Combo1.items(), entries({}));
    EXPECT_EQ(w.Combo1.selectedIndex(), 0);
}

// "D:\" already ends with a backslash and the share path does not, yet both must lead to one
// well-formed OEM\Preset path.
TEST(CatalogueFolder, DriveRootAndNetworkProgramFoldersListTheirOwnPresets) {
    struct Case { const char* directory; const char* preset; };
    // A network program folder keeps its leading pair of backslashes.
    const Case cases[] = {{"D:\\", "D:\\OEM\\Preset\\Dell"},
                          {"\\\\server\\share\\Tarvik", "\\\\server\\share\\Tarvik\\OEM\\Preset\\Dell"}};
    for (const auto& c : cases) {
        fake::Platform p;
        // The directory has to be set before the form is built and clicked, so each case gets a
        // platform of its own.
        p.system.directory = c.directory;
        p.files.addFolder(c.preset);
        support::WiredForm w{p.services};
        C_BACKUP_Click(w);
        EXPECT_EQ(w.Combo1.items(), (std::vector<std::string>{kMyOemEntry, "Dell"})) << c.directory;
    }
}

TEST_F(Catalogue, EntryZeroLoadsTheSystemAndOtherEntriesTheirFolderOfTheListShown) {
    p.registry.setText(kOemInformationKey, "Manufacturer", "System maker");
    preset("Acer");
    profileIn("C:\\Tarvik\\OEM\\Preset\\Acer", "Acer maker");
    backup("20260305-090702");
    profileIn("C:\\Tarvik\\OEM\\Backup\\20260305-090702", "Backed-up maker");
    // Same entry text in the other folder, to show which folder is read.
    preset("20260305-090702");
    profileIn("C:\\Tarvik\\OEM\\Preset\\20260305-090702", "Wrong folder");

    refill();
    EXPECT_EQ(w.T_Manufacturer.text, "System maker");
    // Index 2, because the preset named "20260305-090702" sorts before "Acer" and takes index 1.
    w.Combo1.setSelectedIndex(2);
    EXPECT_EQ(w.Combo1.text(), "Acer");
    EXPECT_EQ(w.T_Manufacturer.text, "Acer maker");
    EXPECT_EQ(w.Back_Path, "C:\\Tarvik\\OEM\\Preset\\Acer\\BACK.JPG");

    w.C_BACKUP.setValue(1);
    EXPECT_EQ(w.T_Manufacturer.text, "System maker");  // the refill loads the system again
    // With the box ticked, the same entry text must be read from Backup; "Wrong folder" here would
    // mean that Preset was still in use.
    w.Combo1.setSelectedIndex(1);
    EXPECT_EQ(w.T_Manufacturer.text, "Backed-up maker");
    w.Combo1.setSelectedIndex(0);
    EXPECT_EQ(w.T_Manufacturer.text, "System maker");
}

TEST_F(Catalogue, PresetWithoutProfileFileShowsTheDefaultLogoAndKeepsEverythingElse) {
    preset("Empty");
    refill();
    // These values stand in the form before the selection. The preset folder has no OEMINFO.INI,
    // so only the preview picture may change.
    w.T_Manufacturer.text = "System maker";
    w.T_logo.text = "C:\\Windows\\SYSTEM32\\OEMLOGO.BMP";
    w.Back_Path = "C:\\keep.jpg";
    w.P_LOGO[0].picture = Pictures::make(120, 120, "system-logo");
    w.Combo1.setSelectedIndex(1);
    EXPECT_EQ(Pictures::tagOf(w.P_LOGO[0].picture), "default-logo");
    EXPECT_EQ(w.T_Manufacturer.text, "System maker");
    EXPECT_EQ(w.T_logo.text, "C:\\Windows\\SYSTEM32\\OEMLOGO.BMP");
    EXPECT_EQ(w.Back_Path, "C:\\keep.jpg");
}

TEST_F(Catalogue, ExistenceTestThatCannotBeMadeLeavesThePreviewAlone) {
    preset("Gone");
    refill();
    // Made unreachable after the refill, so "Gone" is still in the list. The test for its file
    // then fails instead of answering no, and a failure must not bring up the default logo as a
    // missing file does.
    p.files.unreachable.insert("c:\\tarvik");
    w.P_LOGO[0].picture = Pictures::make(120, 120, "system-logo");
    w.Combo1.setSelectedIndex(1);
    EXPECT_EQ(Pictures::tagOf(w.P_LOGO[0].picture), "system-logo");
}

// A link below the program folder: a linked Preset folder lists nothing, and
// a linked preset is refused with its description while the window stays.
TEST_F(Catalogue, LinksBelowTheProgramFolderAreRefused) {
    preset("LINKED");
    profileIn("C:\\Tarvik\\OEM\\Preset\\LINKED", "behind the link");
    p.files.links.insert(fake::foldCase("C:\\Tarvik\\OEM\\Preset\\LINKED"));
    // The linked preset is still listed, since index 1 can be selected below; the refusal comes
    // when it is loaded.
    refill();
    w.T_Manufacturer.text = "before";
    w.Combo1.setSelectedIndex(1);
    ASSERT_EQ(p.system.messages.size(), 1u);
    EXPECT_EQ(p.system.messages[0].text, kLinkRefusedText);
    EXPECT_EQ(w.T_Manufacturer.text, "before");

    // Once Preset itself is a link, not even the names below it are listed, and entry zero stays
    // alone.
    p.files.links.insert(fake::foldCase("C:\\Tarvik\\OEM\\Preset"));
    refill();
    EXPECT_EQ(w.Combo1.items(), entries({}));
}

}  // namespace
}  // namespace tarvik
