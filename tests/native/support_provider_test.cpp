// SupportProvider and SupportAppURL on Windows 10 and later: carried from the
// profile file or the system to Save, written by applying and by backups; older
// hosts and older profile files exactly as before.
#include <gtest/gtest.h>

#include "fakes/fake_platform.hpp"
#include "form/form.hpp"
#include "profile/apply.hpp"
#include "profile/backup.hpp"
#include "profile/loaders.hpp"
#include "profile/profile.hpp"
#include "startup/start.hpp"
#include "support/profile_keys.hpp"
#include "support/wired_form.hpp"

namespace tarvik {
namespace {

const std::string kOem = kOemInformationKey;
const std::string kNt = kWindowsNtCurrentVersionKey;
const std::string kPreset = "C:\\Tarvik\\OEM\\Preset\\A\\OEMINFO.INI";
const std::string kBackup = "C:\\Tarvik\\OEM\\Backup\\20260305-090702\\OEMINFO.INI";

// A missing value gives "<missing>", so it can't be taken for one that was written empty. The text
// is cut at the first zero byte, which drops the terminator stored with it.
std::string textOf(const fake::Platform& p, const char* name) {
    const fake::RegValue* v = p.registry.find(kOem, name);
    if (!v) return "<missing>";
    std::string text(v->data.begin(), v->data.end());
    return text.substr(0, text.find('\0'));
}

class SupportProvider : public ::testing::TestWithParam<bool> {
protected:
    fake::Platform p;
    support::WiredForm w{p.services};
    bool windows10() const { return GetParam(); }

    // The registry has to be complete before startSequence, because the form takes the host's
    // version and the system's support values from it there. The final assertion stops a test
    // whose host was not recognised as intended.
    void SetUp() override {
        if (windows10()) {
            p.registry.setText(kNt, "CurrentVersion", "6.3");
            p.registry.setText(kNt, "ProductName", "Windows 10 Pro");
            p.registry.setDword(kNt, "CurrentMajorVersionNumber", 10);
            p.registry.setDword(kNt, "CurrentMinorVersionNumber", 0);
            p.registry.setText(kNt, "CurrentBuild", "22631");
            p.registry.setText(kNt, "EditionID", "Professional");
        }
        p.registry.setText(kOem, "Manufacturer", "系统厂商");
        p.registry.setText(kOem, "SupportProvider", "系统售后");
        p.registry.setText(kOem, "SupportAppURL", "system-help:");
        startSequence(w);
        ASSERT_EQ(readsSupportProvider(w), windows10());
    }

    void preset(std::map<std::string, std::string> extra) {
        p.files.addFile(kPreset, "[General]");
        auto& keys = p.profiles.files[fake::foldCase(kPreset)]["General"];
        for (const char* key : support::profileKeys()) keys[key] = "0";
        keys["Manufacturer"] = "预设厂商";
        for (const auto& [k, v] : extra) keys[k] = v;
    }

    // Removes what SetUp stored, so that a value found after Save_OEM was written by it and is no
    // leftover. The names are in lower case because the fake keeps them folded.
    void eraseSystemValues() {
        p.registry.keys[fake::foldCase(kOem)].erase("supportprovider");
        p.registry.keys[fake::foldCase(kOem)].erase("supportappurl");
    }
};

TEST_P(SupportProvider, AProfileWithoutThemGivesTheManufacturerAndNoApp) {
    preset({});
    Input_INI(w, kPreset);
    EXPECT_TRUE(p.system.messages.empty());  // an older file loads as it always did
    eraseSystemValues();
    Save_OEM(w);
    EXPECT_EQ(textOf(p, "SupportProvider"), windows10() ? "预设厂商" : "<missing>");
    EXPECT_EQ(textOf(p, "SupportAppURL"), "<missing>");
}

// Re-branding leaves nothing of the previous maker in Get Help: a profile (an
// installation's, a preset, a backup) without SupportAppURL removes the system's,
// on Windows 10 and later; older hosts have no Get Help and keep theirs.
TEST_P(SupportProvider, AProfileWithoutTheAppRemovesTheSystemsOne) {
    preset({{"SupportProvider", "预设售后"}});
    Input_INI(w, kPreset);
    Save_OEM(w);
    EXPECT_EQ(textOf(p, "SupportProvider"), windows10() ? "预设售后" : "系统售后");
    EXPECT_EQ(textOf(p, "SupportAppURL"), windows10() ? "<missing>" : "system-help:");

    // Gone already: saving again is no failure.
    Save_OEM(w);
    EXPECT_EQ(textOf(p, "SupportAppURL"), windows10() ? "<missing>" : "system-help:");

    // Restoring a backup gives exactly what it holds.
    p.registry.setText(kOem, "SupportAppURL", "later-maker:");
    p.files.addFile(kBackup, "[General]");
    auto& keys = p.profiles.files[fake::foldCase(kBackup)]["General"];
    for (const char* key : support::profileKeys()) keys[key] = "0";
    keys["SupportProvider"] = "备份售后";
    Input_INI(w, kBackup);
    Save_OEM(w);
    EXPECT_EQ(textOf(p, "SupportAppURL"), windows10() ? "<missing>" : "later-maker:");
    keys["SupportAppURL"] = "backup-help:";
    Input_INI(w, kBackup);
    Save_OEM(w);
    EXPECT_EQ(textOf(p, "SupportAppURL"), windows10() ? "backup-help:" : "later-maker:");
}

TEST_P(SupportProvider, AProfilesOwnAreWritten) {
    preset({{"SupportProvider", "预设售后"}, {"SupportAppURL", "preset-help:"}});
    Input_INI(w, kPreset);
    eraseSystemValues();
    Save_OEM(w);
    EXPECT_EQ(textOf(p, "SupportProvider"), windows10() ? "预设售后" : "<missing>");
    EXPECT_EQ(textOf(p, "SupportAppURL"), windows10() ? "preset-help:" : "<missing>");
}

// The window shows no field for them: the system's, loaded at the start, are
// what Save writes back, and what a backup keeps.
TEST_P(SupportProvider, TheSystemsGoToSaveAndIntoABackup) {
    // The form loaded both values in SetUp, so erasing them here leaves the form as the one place
    // Save can take them from.
    eraseSystemValues();
    Save_OEM(w);
    EXPECT_EQ(textOf(p, "SupportProvider"), windows10() ? "系统售后" : "<missing>");
    EXPECT_EQ(textOf(p, "SupportAppURL"), windows10() ? "system-help:" : "<missing>");

    Backup_OEM(w);
    auto& saved = p.profiles.files[fake::foldCase(kBackup)]["General"];
    EXPECT_EQ(saved.count("SupportProvider"), windows10() ? 1u : 0u);
    EXPECT_EQ(saved.count("SupportAppURL"), windows10() ? 1u : 0u);
    if (windows10()) {
        EXPECT_EQ(saved["SupportProvider"], "系统售后");
        EXPECT_EQ(saved["SupportAppURL"], "system-help:");
    }
    // Nine keys make up the older profile; the two support keys bring it to eleven on Windows 10.
    EXPECT_EQ(saved.size(), windows10() ? 11u : 9u);

    // Loading the backup carries them again; a file without them carries none.
    p.files.addFile(kBackup, "[General]");
    // A marker that loading must overwrite: on the older host the provider has to become empty,
    // not stay as it was.
    w.supportProvider = w.supportAppUrl = "stale";
    Input_INI(w, kBackup);
    EXPECT_EQ(w.supportProvider, windows10() ? "系统售后" : "");
    preset({});
    Input_INI(w, kPreset);
    EXPECT_EQ(w.supportProvider, "");
    EXPECT_EQ(w.supportAppUrl, "");
}

// Runs each test once per host and puts the host's name in place of the parameter's index in the
// test name.
INSTANTIATE_TEST_SUITE_P(Hosts, SupportProvider, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Windows10" : "Windows7"; });

}  // namespace
}  // namespace tarvik
