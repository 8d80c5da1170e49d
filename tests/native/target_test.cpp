/*
 * Tests servicing an installed Windows other than the running one: its SOFTWARE hive is loaded
 * under a temporary key, the form reads and writes through that key, and the hive is unloaded at
 * the end. Everything runs on fake::Platform, whose registry, files and installations keep maps
 * and logs the tests compare. Whole runs follow the entry: readSwitches parses the arguments,
 * targetSteps opens the target and sets services.target, startSequence fills the form, then
 * runUnattended or Command4_Click acts. targetSteps has to come before startSequence, since
 * captions and registry paths depend on the target. The returned HeldHive must outlive that work,
 * because letting it go unloads the hive and clears services.target.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "auto/unattended.hpp"
#include "fakes/fake_platform.hpp"
#include "form/form.hpp"
#include "profile/backup.hpp"
#include "profile/loaders.hpp"
#include "profile/profile.hpp"
#include "resources/resource_ids.hpp"
#include "startup/start.hpp"
#include "support/test_steps.hpp"
#include "support/wired_form.hpp"
#include "sysaccess/held_hive.hpp"
#include "sysaccess/installations.hpp"
#include "sysaccess/stale_hives.hpp"
#include "sysaccess/target.hpp"
#include "ui/chooser.hpp"
#include "ui/commands.hpp"

namespace tarvik {
namespace {

using Hive = fake::Installations::Hive;

// The fakes store files, links and refused loads under folded case, so wherever this path is used
// as a key into one of their maps it goes through fake::foldCase first.
const std::string kHive = "D:\\Windows\\System32\\config\\SOFTWARE";

// Type 1 is REG_SZ, and the closing zero is part of the data, as the registry stores it: "T-1"
// becomes four bytes. textOf below relies on that zero being there.
fake::RegValue text(const std::string& value) {
    fake::RegValue v{1, {value.begin(), value.end()}};
    v.data.push_back(0);
    return v;
}

std::string textOf(const fake::RegValue* value) {
    if (!value || value->data.empty()) return "<none>";
    return std::string(value->data.begin(), value->data.end() - 1);
}

// An installed Windows's SOFTWARE keys, as a hive has them: relative to its root.
Hive windowsHive(const std::string& version, const std::string& product) {
    // Value names are in lower case, as the fake's maps are searched later, while key names keep
    // their usual spelling. A test that changes an entry must spell both the same way, or it adds
    // a second entry beside the first instead of replacing it. The Background key exists but holds
    // no value yet.
    return {
        {"Microsoft\\Windows NT\\CurrentVersion",
         {{"currentversion", text(version)}, {"productname", text(product)},
          {"registeredowner", text("目标用户")}, {"registeredorganization", text("目标单位")}}},
        {"Microsoft\\Windows\\CurrentVersion\\OEMInformation",
         {{"manufacturer", text("目标厂商")}, {"model", text("T-1")}, {"logo", text("OEMLOGO.BMP")}}},
        {"Microsoft\\Windows\\CurrentVersion\\Authentication\\LogonUI\\Background", {}},
    };
}

// The result is the given folder joined with Windows, its own letter case kept. Anything that is
// not a full path on a drive throws a Failure whose text quotes the argument, so the user can see
// what was refused.
TEST(TargetArguments, TheWindowsFolderOfAFullPathOnlyAndNothingElse) {
    EXPECT_EQ(windowsFolderOf("D:\\"), "D:\\Windows");
    EXPECT_EQ(windowsFolderOf("C:\\mount"), "C:\\mount\\Windows");
    EXPECT_EQ(windowsFolderOf("c:\\mount\\"), "c:\\mount\\Windows");
    // One backslash before Windows, however many the folder ends with.
    EXPECT_EQ(windowsFolderOf("C:\\mnt\\\\"), "C:\\mnt\\Windows");
    EXPECT_EQ(windowsFolderOf("D:\\\\"), "D:\\Windows");
    // None of these begins with a drive letter, a colon and a backslash: "D:" and "D:mount" depend
    // on the drive's current folder, "\Windows" on the current drive, "D:/" has the other slash
    // and "1:\" has no letter.
    for (const char* refused : {"", "D:", "D:mount", "mount", "\\\\server\\share", "D:/", "1:\\", "\\Windows"}) {
        try {
            windowsFolderOf(refused);
            // Without this a call that returns normally would pass unnoticed. It records the
            // failure and lets the loop go on to the next argument.
            ADD_FAILURE() << refused;
        } catch (const Failure& f) {
            EXPECT_EQ(f.number(), kTargetArgumentError) << refused;
            EXPECT_NE(f.description().find(refused), std::string::npos) << f.description();
        }
    }
}

// Base for the tests of a named target: a Windows 10 host and a 64-bit Windows 7 on D:, both
// inside one fake platform. Tests drive it step by step or through start(), which goes through the
// whole run.
class Target : public ::testing::Test {
protected:
    // Has to be declared first: w is built on p.services and machine refers into p, and members
    // are constructed in the order of their declaration and destroyed in reverse.
    fake::Platform p;
    support::WiredForm w{p.services};
    fake::Installations& machine = p.installations;

    // Host and target differ in version, manufacturer and the tag at the end of the logo's text,
    // so a value taken from the wrong Windows shows in the comparison, for example running-logo
    // where target-logo is expected.
    void SetUp() override {
        // The running Windows says it is Windows 10; the target is a Windows 7.
        p.registry.setText(kWindowsNtCurrentVersionKey, "CurrentVersion", "6.3");
        p.registry.setText(kWindowsNtCurrentVersionKey, "ProductName", "Windows 10 Pro");
        p.registry.setText(kOemInformationKey, "Manufacturer", "运行中的厂商");
        p.files.addFile("C:\\Windows\\System32\\OEMLOGO.BMP", "PIC 120 120 running-logo");
        machine.addInstallation("D:\\Windows", true, windowsHive("6.1", "Windows 7 Professional"));
        p.files.addFile("D:\\Windows\\System32\\OEMLOGO.BMP", "PIC 120 120 target-logo");
        p.files.addFolder("D:\\Windows\\System32\\oobe");
    }

    // Registry keys are kept in lower case, hence the lower-case prefix, and rfind with position 0
    // matches at the start of a name only. A stale key planted by a test counts as loaded too, so
    // this is of use only where none was added.
    bool loaded() const {
        return std::any_of(p.registry.keys.begin(), p.registry.keys.end(),
                           [](const auto& k) { return k.first.rfind("tarvik-", 0) == 0; });
    }

    // Holds the entries of the latest call, not one element per call. It stays empty as long as
    // the chooser has not been asked.
    std::vector<std::string> chooserCalls;
    // Zero-based index into the entries offered. Without a value the chooser answers as a user who
    // declines.
    std::optional<size_t> answer;
    InstallationChooser chooser() {
        return [this](const std::vector<std::string>& found) {
            chooserCalls = found;
            return answer;
        };
    }

    // The entry's order: the target, the start sequence, the unattended mode; the
    // hive is let go when the window would close. True when the program ended.
    bool start(const std::string& arguments, bool window = false) {
        p.system.arguments = arguments;
        try {
            const Switches switches = readSwitches(p.services);
            // held belongs to the try block, so it is destroyed, and the hive unloaded, both on
            // the normal return and when ProgramEnded unwinds. That is why tests may check
            // loaded() as soon as start() is back.
            std::unique_ptr<HeldHive> held = targetSteps(w, machine, switches, chooser());
            startSequence(w);
            runUnattended(w, switches);
            if (window) Command4_Click(w);
            return false;
        } catch (const ProgramEnded&) {
            return true;
        }
    }

    // A log that was never written reads as empty text, which the tests take as nothing logged.
    // Runs on the same platform share this file unless the test erases it between them.
    std::string log() const { return p.files.text(kErrorLogName); }
};

// A name is ours when it reads Tarvik-, a process id, a dash and a counter, in upper or lower case
// and with nothing after it. Both numbers are decimal without leading zeros, though 0 itself is
// fine. The id must fit 32 bits: 4294967295 is accepted, 4294967296 is not. Any other name has no
// owner, and so gives no ground to unload it.
TEST(StaleHives, OnlyOurOwnNamesTellAProcess) {
    struct Case { const char* name; std::optional<uint32_t> owner; };
    const Case cases[] = {
        {"Tarvik-4242-0", 4242}, {"tarvik-17-12", 17}, {"Tarvik-4294967295-1", 4294967295u},
        {"Tarvik-4294967296-1", std::nullopt}, {"Tarvik-4242", std::nullopt}, {"Tarvik-4242-", std::nullopt},
        {"Tarvik--1", std::nullopt}, {"Tarvik-42x-1", std::nullopt}, {"Tarvik-42-1x", std::nullopt},
        {"Tarvik-42-1-2", std::nullopt}, {"XTarvik-42-1", std::nullopt}, {"SOFTWARE", std::nullopt},
        {"Tarvik-00000000042-1", std::nullopt}, {"Tarvik-042-1", std::nullopt}, {"Tarvik-42-01", std::nullopt},
        {"Tarvik-0-0", 0u}, {"Tarvik-42-12345678901", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(hiveOwner(c.name), c.owner) << c.name;
}

// Killed runs left their hives; a live run's hive, and names not ours, stay.
TEST_F(Target, StaleHivesOfEndedProcessesAreUnloadedAndTold) {
    // The last entry is a subkey of Tarvik-300-0. Only names directly under the machine root are
    // looked at, so process 300 is told once and not twice.
    for (const char* key : {"Tarvik-100-0", "Tarvik-100-1", "Tarvik-200-0", "Tarvik-4242-3", "Tarvik-x-1",
                            "SOFTWARE", "Tarvik-300-0", "Tarvik-300-0\\Microsoft"})
        p.registry.addKey(key);
    machine.running = {200};  // still runs: its hive is its own
    // Has to run before this process loads a hive of its own: 4242 is its own id here, and a key
    // with that id is unloaded like those of ended processes.
    std::vector<Failure> told = unloadStaleHives(p.services, machine);
    std::vector<std::string> descriptions;
    for (const Failure& f : told) {
        // Number 0 marks a notice about an unload that worked. One that failed carries the
        // system's error number instead, so callers can tell the two apart within the same list.
        EXPECT_EQ(f.number(), 0) << f.description();
        descriptions.push_back(f.description());
    }
    EXPECT_EQ(descriptions, (std::vector<std::string>{
                                "已卸载已结束的进程 100 留下的目标注册表 HKEY_LOCAL_MACHINE\\tarvik-100-0",
                                "已卸载已结束的进程 100 留下的目标注册表 HKEY_LOCAL_MACHINE\\tarvik-100-1",
                                "已卸载已结束的进程 300 留下的目标注册表 HKEY_LOCAL_MACHINE\\tarvik-300-0",
                                // our own id came back: before our load, such a name is a dead run's
                                "已卸载已结束的进程 4242 留下的目标注册表 HKEY_LOCAL_MACHINE\\tarvik-4242-3"}));
    // Windows demands both privileges for unloading a hive. They are enabled once, ahead of the
    // first unload, however many hives follow.
    EXPECT_EQ(machine.log, (std::vector<std::string>{"enable SeBackupPrivilege", "enable SeRestorePrivilege",
                                                     "unload tarvik-100-0", "unload tarvik-100-1",
                                                     "unload tarvik-300-0", "unload tarvik-4242-3"}));
    EXPECT_EQ(machine.machineKeys(), (std::vector<std::string>{"software", "tarvik-200-0", "tarvik-x-1"}));

    // Nothing stale: no privilege is asked for, nothing told.
    machine.log.clear();
    // What remains is software, the hive of the live process 200 and a name without a number, none
    // of which may be unloaded.
    EXPECT_TRUE(unloadStaleHives(p.services, machine).empty());
    EXPECT_TRUE(machine.log.empty());
}

// 1300 is ERROR_NOT_ALL_ASSIGNED, which Windows reports when a token does not hold the privilege
// asked for. The failure comes back in the list and is not thrown, so a leftover that cannot be
// removed does not by itself stop the caller. The key stays where it was.
TEST_F(Target, StaleHivesThatCannotBeUnloadedAreToldWithTheSystemsNumber) {
    p.registry.addKey("Tarvik-100-0");
    machine.privileges.erase("SeRestorePrivilege");
    std::vector<Failure> told = unloadStaleHives(p.services, machine);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].number(), 1300);
    EXPECT_EQ(told[0].description().rfind("无法卸载已结束的进程 100 留下的目标注册表 HKEY_LOCAL_MACHINE\\tarvik-100-0：", 0),
              0u)
        << told[0].description();
    EXPECT_EQ(machine.machineKeys(), (std::vector<std::string>{"software", "tarvik-100-0"}));
}

// Two runs that start together both find a dead run's hive; the one that comes
// second finds it gone, which is no failure.
TEST_F(Target, AStaleHiveThatAnotherRunUnloadedFirstIsNotTold) {
    // Lists the keys first and removes one afterwards, so the caller works from a list that still
    // names Tarvik-100-0 although the registry has lost it. Later listings erase it again, which
    // does nothing to an absent key.
    struct Racing : fake::Installations {
        using fake::Installations::Installations;
        fake::Registry* shared = nullptr;
        std::vector<std::string> machineKeys() override {
            std::vector<std::string> seen = fake::Installations::machineKeys();
            shared->keys.erase("tarvik-100-0");  // the other run's unload
            return seen;
        }
    } racing{p.registry, p.files};
    // Must be set before machineKeys is first called: the inherited constructor leaves the pointer
    // null and the override follows it without a check.
    racing.shared = &p.registry;
    p.registry.addKey("Tarvik-100-0");
    p.registry.addKey("Tarvik-300-0");
    std::vector<Failure> told = unloadStaleHives(p.services, racing);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].number(), 0);
    EXPECT_NE(told[0].description().find("tarvik-300-0"), std::string::npos) << told[0].description();
    EXPECT_EQ(racing.machineKeys(), std::vector<std::string>{"software"});
}

// The entry's first step: each stale hive is one block of the log, the running
// Windows as its system.
TEST_F(Target, StaleHiveStepsLogEachOne) {
    p.registry.addKey("Tarvik-100-0");
    p.registry.setText(kWindowsNtCurrentVersionKey, "CurrentVersion", "6.1");
    p.registry.setText(kWindowsNtCurrentVersionKey, "ProductName", "Windows 7 Ultimate");
    // No target is open at this step, so the bitness in the expected system line is the host's
    // OS_Bit and not that of any hive.
    p.services.OS_Bit = 64;
    staleHiveSteps(w, machine);
    const std::string text = log();
    EXPECT_NE(text.find("系统：Windows 7 Ultimate 64bit [6.1]\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("错误号码：0\r\n错误描述：已卸载已结束的进程 100 留下的目标注册表 "
                        "HKEY_LOCAL_MACHINE\\tarvik-100-0\r\n"),
              std::string::npos)
        << text;
    // The system line for the log is worked out without touching the form, whose label is filled
    // later by startSequence.
    EXPECT_EQ(w.L_OS.caption, "");
}

// The constructor enables the privileges, looks for the first free name with our process id, loads
// the hive there and sets services.target; the destructor unloads it and clears the target. With
// Tarvik-4242-0 occupied, the counter goes on to 1.
TEST_F(Target, HiveIsLoadedUnderAFreeNameOfOurOwnAfterThePrivilegesAndUnloadedAtTheEnd) {
    p.registry.addKey("Tarvik-4242-0");  // left by a process with our number that was killed
    {
        HeldHive held(p.services, machine, "D:\\Windows");
        EXPECT_EQ(held.name(), "Tarvik-4242-1");
        // The whole log is compared, so the order counts: Windows refuses to load a hive unless
        // both privileges are already enabled.
        EXPECT_EQ(machine.log, (std::vector<std::string>{"enable SeBackupPrivilege",
                                                         "enable SeRestorePrivilege",
                                                         "load Tarvik-4242-1 " + kHive}));
        ASSERT_TRUE(p.services.target);
        EXPECT_EQ(p.services.target->windowsDirectory, "D:\\Windows");
        EXPECT_EQ(p.services.target->hiveName, "Tarvik-4242-1");
        EXPECT_EQ(p.services.target->bits, 64);
        EXPECT_EQ(textOf(p.registry.find("Tarvik-4242-1\\Microsoft\\Windows NT\\CurrentVersion", "ProductName")),
                  "Windows 7 Professional");
    }
    EXPECT_EQ(machine.log.back(), "unload Tarvik-4242-1");
    EXPECT_FALSE(p.services.target);
    EXPECT_TRUE(machine.loaded.empty());
    // The stale key is someone else's business.
    EXPECT_TRUE(p.registry.keys.count("tarvik-4242-0"));
}

// takenAtLoad lets the look at the registry find the name free and the load then find it occupied,
// as when another process gets in between. The constructor has to try the next number and not give
// up.
TEST_F(Target, ANameTakenBetweenTheLookAndTheLoadIsLeftToItsOwner) {
    machine.takenAtLoad = {"tarvik-4242-0"};
    HeldHive held(p.services, machine, "D:\\Windows");
    EXPECT_EQ(held.name(), "Tarvik-4242-1");
    // Tidying up after the failed attempt must not touch this key: it holds the other process's
    // hive, and unloading it would take that hive away while it is in use.
    EXPECT_EQ(std::count(machine.log.begin(), machine.log.end(), "unload Tarvik-4242-0"), 0);
    EXPECT_TRUE(p.registry.keys.count("tarvik-4242-0"));
}

// The second argument of addInstallation says whether the folder has a SysWOW64, which a 64-bit
// Windows has and a 32-bit one lacks. The installation on D: was added with true and gives 64,
// this one with false gives 32.
TEST_F(Target, BitnessIsTheTargetsSysWow64) {
    machine.addInstallation("E:\\Windows", false, windowsHive("6.1", "Windows 7 Home Basic"));
    HeldHive held(p.services, machine, "E:\\Windows");
    EXPECT_EQ(p.services.target->bits, 32);
}

// A constructor that throws gets no destructor call, so it has to undo its own work: after each
// refusal there is no tarvik- key left and services.target is unset. The cases run from faults
// seen before the load to those the load itself reports.
TEST(HeldHive, RefusalsLoadNothingAndLeaveNoName) {
    struct Case {
        const char* what;
        // Changes one thing on a platform that already has a good installation on D:, so that the
        // change alone accounts for the refusal.
        std::function<void(fake::Platform&)> arrange;
        int32_t number;
        const char* says;
        bool loadTried;
    };
    const Case cases[] = {
        {"no hive", [](fake::Platform& q) { q.files.files.erase(fake::foldCase(kHive)); }, 2,
         "没有已安装的 Windows", false},
        {"hive is a folder", [](fake::Platform& q) {
             // The hive file is swapped for a folder of the same path, so a check that merely asks
             // whether something exists there would let it through.
             q.files.files.erase(fake::foldCase(kHive));
             q.files.addFolder(kHive);
         }, 2, "没有已安装的 Windows", false},
        {"hive is a link", [](fake::Platform& q) { q.installations.links.insert(fake::foldCase(kHive)); },
         kHiveLinkError, "链接", false},
        {"drive not ready", [](fake::Platform& q) { q.installations.unreadable["d:\\"] = 21; }, 21, "设备未就绪",
         false},
        {"privilege not held", [](fake::Platform& q) { q.installations.privileges.erase("SeRestorePrivilege"); },
         1300, "SeRestorePrivilege", false},
        {"loaded by someone else",
         [](fake::Platform& q) { q.installations.refuseLoads[fake::foldCase(kHive)] = 32; }, 32,
         "已被其他程序加载或打开", true},
        {"not a hive, and the failed load leaves a key", [](fake::Platform& q) {
             // 1017 is ERROR_NOT_REGISTRY_FILE. Together with failedLoadLeavesKey the refused load
             // still leaves an empty key behind, which the constructor must remove; otherwise the
             // check for tarvik- names below finds it.
             q.installations.refuseLoads[fake::foldCase(kHive)] = 1017;
             q.installations.failedLoadLeavesKey = true;
         }, 1017, "无法加载目标的注册表", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake::Platform q;
        q.installations.addInstallation("D:\\Windows", true, windowsHive("6.1", "Windows 7 Professional"));
        c.arrange(q);
        try {
            HeldHive held(q.services, q.installations, "D:\\Windows");
            ADD_FAILURE() << "loaded";
        } catch (const Failure& f) {
            EXPECT_EQ(f.number(), c.number);
            EXPECT_NE(f.description().find(c.says), std::string::npos) << f.description();
        }
        const auto& log = q.installations.log;
        // The fake logs an attempt even when it refuses it, so this separates refusals made before
        // the load from those that came out of it.
        bool tried = std::any_of(log.begin(), log.end(), [](const std::string& s) { return s.rfind("load ", 0) == 0; });
        EXPECT_EQ(tried, c.loadTried);
        EXPECT_TRUE(std::none_of(q.registry.keys.begin(), q.registry.keys.end(),
                                 [](const auto& k) { return k.first.rfind("tarvik-", 0) == 0; }));
        EXPECT_FALSE(q.services.target);
    }
}

// The caption and the system line name the target's Windows folder with one
// backslash before Windows, as the folder was typed with one or more.
TEST_F(Target, TheCaptionJoinsTheTargetsFolderWithOneBackslash) {
    machine.addInstallation("C:\\mnt\\Windows", true, windowsHive("6.1", "Windows 7 Professional"));
    // One folder typed with no, one and two backslashes at its end has to give the same caption
    // and system line each time.
    for (const char* typed : {"-TARGET:C:\\mnt", "-TARGET:C:\\mnt\\", "-TARGET:C:\\mnt\\\\"}) {
        support::WiredForm form{p.services};
        p.system.arguments = typed;
        std::unique_ptr<HeldHive> held = targetSteps(form, machine, readSwitches(p.services), chooser());
        ASSERT_TRUE(held) << typed;
        startSequence(form);
        EXPECT_EQ(form.caption, "Tarvik 2.0.17 - C:\\mnt\\Windows") << typed;
        EXPECT_EQ(form.L_OS.caption, "Windows 7 Professional 64bit [6.1] - C:\\mnt\\Windows") << typed;
        // The hive is let go here, before the next round opens the same installation again.
        held->release();
    }
}

TEST_F(Target, WindowsSevenTargetOnAWindowsTenHostShowsAndLoadsTheTarget) {
    p.services.OS_Bit = 32;  // a 32-bit PE: the hive is still read in the 64-bit view
    p.system.arguments = "-TARGET:D:\\";
    std::unique_ptr<HeldHive> held = targetSteps(w, machine, readSwitches(p.services), chooser());
    ASSERT_TRUE(held);
    // Marks where the opens made by startSequence begin, so that those made before it are left out
    // of the check on the registry view.
    size_t before = p.registry.openedWith.size();
    startSequence(w);

    EXPECT_EQ(w.caption, "Tarvik 2.0.17 - D:\\Windows");
    EXPECT_EQ(w.L_OS.caption, "Windows 7 Professional 64bit [6.1] - D:\\Windows");
    // The target's 6.1 decides whether there is a logon part; judged by the host's 6.3 it would be
    // switched off here.
    EXPECT_FALSE(w.LogonUI_Off);
    // A hive's keys are relative to its root, so the name it is loaded under takes the place that
    // SOFTWARE has for the running Windows.
    EXPECT_EQ(w.REG_Path[0], "Tarvik-4242-0\\Microsoft\\Windows\\CurrentVersion\\OEMInformation");
    EXPECT_EQ(w.REG_Path[1], "Tarvik-4242-0\\Microsoft\\Windows NT\\CurrentVersion");
    EXPECT_EQ(w.REG_Path[2],
              "Tarvik-4242-0\\Microsoft\\Windows\\CurrentVersion\\Authentication\\LogonUI\\Background");
    EXPECT_EQ(w.T_Manufacturer.text, "目标厂商");
    EXPECT_EQ(w.T_Owner.text, "目标用户");
    EXPECT_EQ(fake::Pictures::tagOf(w.P_LOGO[0].picture), "target-logo");
    // Without at least one recorded open the loop below would pass with nothing checked.
    ASSERT_GT(p.registry.openedWith.size(), before);
    // 0x100 is KEY_WOW64_64KEY and 0x200 is KEY_WOW64_32KEY; the mask keeps these two bits. Each
    // open has to ask for the 64-bit view and not for the other one, or a 32-bit host could be
    // redirected to other keys.
    for (size_t i = before; i < p.registry.openedWith.size(); ++i)
        EXPECT_EQ(p.registry.openedWith[i] & 0x300u, 0x100u) << i;
    // Redirection is the running host's business, and this one is 32-bit.
    EXPECT_EQ(std::count(p.host.log.begin(), p.host.log.end(), "redirection off"), 0);
}

// The reverse of the test above: a 6.1 host that has the logon part and a 6.3 target. Its hive
// gives neither build nor edition, unlike the Enterprise hive further down that gets the lock
// screen, so the part is off altogether.
TEST_F(Target, WindowsTenTargetOnAWindowsSevenHostLosesTheLogonPart) {
    p.registry.setText(kWindowsNtCurrentVersionKey, "CurrentVersion", "6.1");
    p.registry.setText(kWindowsNtCurrentVersionKey, "ProductName", "Windows 7 Ultimate");
    machine.addInstallation("E:\\Windows", false, windowsHive("6.3", "Windows 10 Pro"));
    p.system.arguments = "-TARGET:E:\\";
    std::unique_ptr<HeldHive> held = targetSteps(w, machine, readSwitches(p.services), chooser());
    startSequence(w);
    EXPECT_EQ(w.L_OS.caption, "Windows 10 Pro 32bit [6.3] - E:\\Windows");
    EXPECT_TRUE(w.LogonUI_Off);
    EXPECT_FALSE(w.C_CLogonUI.enabled);
}

TEST_F(Target, SaveWritesTheHiveAndTheTargetsWindowsFolderOnly) {
    p.system.arguments = "-TARGET:D:\\";
    {
        // The key lookups have to stay inside this scope, because REG_Path leads through the
        // loaded hive. The checks after it look at files and at the hive once it has been
        // unloaded.
        std::unique_ptr<HeldHive> held = targetSteps(w, machine, readSwitches(p.services), chooser());
        startSequence(w);
        w.T_Model.text = "T-2";
        w.C_CLogonUI.setValue(1);
        // Drops what the start sequence did, so that the later search for C:\Windows sees just
        // what happened from Save on.
        p.files.log.clear();
        Command4_Click(w);
        ASSERT_EQ(p.system.messages.size(), 1u);
        EXPECT_EQ(p.system.messages[0].text, "OEM保存成功！");
        EXPECT_EQ(textOf(p.registry.find(w.REG_Path[0], "Model")), "T-2");
        EXPECT_EQ(textOf(p.registry.find(w.REG_Path[0], "Manufacturer")), "目标厂商");
        EXPECT_EQ(p.registry.find(w.REG_Path[2], "OEMBackground")->data[0], 1);
    }
    for (const std::string& line : p.files.log) EXPECT_EQ(line.find("C:\\Windows"), std::string::npos) << line;
    // The fake's text for a written bitmap ends with the tag of the picture it was made from.
    // target-logo therefore shows which picture was saved, and the file on C: below still has the
    // text it was given in SetUp.
    EXPECT_EQ(p.files.text("D:\\Windows\\SYSTEM32\\OEMLOGO.BMP"), "BMP 120 120 16777215 target-logo");
    EXPECT_TRUE(p.files.exists("D:\\Windows\\System32\\oobe\\INFO\\backgrounds\\backgroundDefault.JPG"));
    EXPECT_EQ(p.files.text("C:\\Windows\\System32\\OEMLOGO.BMP"), "PIC 120 120 running-logo");
    EXPECT_EQ(textOf(p.registry.find(kOemInformationKey, "Manufacturer")), "运行中的厂商");
    // SetUp gave the running Windows no Model, so a value found here could have come from nothing
    // but this Save.
    EXPECT_EQ(p.registry.find(kOemInformationKey, "Model"), nullptr);
    // Unloaded, and what was written is in the hive file.
    EXPECT_FALSE(loaded());
    EXPECT_EQ(textOf(&machine.hives[fake::foldCase(kHive)]["microsoft\\windows\\currentversion\\oeminformation"]["model"]),
              "T-2");
}

// A target's screen is not the servicing machine's: a picture to fit keeps its own
// shape, and without one the largest built-in picture is written.
TEST_F(Target, ATargetsLogonPictureIsFittedBySizeAloneNeverToThisScreen) {
    p.pictures.logonPictures[TARVIK_LOGON_4X3] = {'4', ':', '3'};
    p.pictures.logonPictures[TARVIK_LOGON_16X9] = {'1', '6', ':', '9'};
    const std::string written = "D:\\Windows\\System32\\oobe\\INFO\\backgrounds\\backgroundDefault.JPG";
    struct Case { const char* back; const char* expected; };
    // The first case's bytes begin as a PNG does although the file is called Back.jpg, and they
    // come out as a JPEG. The second gives no picture and gets the built-in one of 16:9 rather
    // than the one of 4:3.
    for (const Case c : {Case{"\x89PNG a picture to fit", "JPEG shape 1920 255999"}, Case{nullptr, "16:9"}}) {
        // A platform of its own for each case, so the picture written by the first cannot be
        // mistaken for the result of the second. Only the built-in pictures are carried over from
        // p.
        fake::Platform q;
        support::WiredForm v{q.services};
        q.registry.setText(kWindowsNtCurrentVersionKey, "CurrentVersion", "6.3");
        q.registry.setText(kWindowsNtCurrentVersionKey, "ProductName", "Windows 10 Pro");
        q.installations.addInstallation("D:\\Windows", true, windowsHive("6.1", "Windows 7 Professional"));
        q.files.addFolder("D:\\Windows\\System32\\oobe");
        q.pictures.logonPictures = p.pictures.logonPictures;
        q.system.arguments = "-TARGET:D:\\";
        if (c.back) q.files.addFile("C:\\Tarvik\\Back.jpg", c.back);
        std::unique_ptr<HeldHive> held = targetSteps(v, q.installations, readSwitches(q.services), chooser());
        startSequence(v);
        v.C_CLogonUI.setValue(1);
        if (c.back) v.Back_Path = "C:\\Tarvik\\Back.jpg";
        Command4_Click(v);
        ASSERT_EQ(q.system.messages.at(0).text, "OEM保存成功！") << c.expected;
        EXPECT_EQ(q.files.text(written), c.expected);
    }
}

// The lock-screen values of a Windows 11 target name the picture as that Windows
// will see it once it runs, and a backup reads them back to the target's file.
TEST_F(Target, LockScreenOfAWindowsElevenTargetSpeaksInTheTargetsOwnPaths) {
    Hive hive = windowsHive("6.3", "Windows 10 Enterprise");
    auto& version = hive["Microsoft\\Windows NT\\CurrentVersion"];
    // Type 4 is REG_DWORD, stored with the low byte first, so these four bytes are the number 10.
    version["currentmajorversionnumber"] = fake::RegValue{4, {10, 0, 0, 0}};
    // Windows 11 still keeps Windows 10 in its product name and 6.3 as its version. The build
    // tells them apart: Windows 11 begins at 22000.
    version["currentbuild"] = text("22631");
    version["editionid"] = text("Enterprise");
    // What the target calls its own folder once it runs, as against E:\Windows, where it can be
    // reached now. The two have to differ for this test to see which of them a path was made from.
    version["systemroot"] = text("C:\\WINDOWS");
    machine.addInstallation("E:\\Windows", true, hive);
    p.files.addFolder("E:\\Windows\\System32\\oobe");
    p.files.addFile("C:\\Tarvik\\Back.jpg", "lock picture");
    p.system.arguments = "-TARGET:E:\\";
    const std::string csp = "\\Microsoft\\Windows\\CurrentVersion\\PersonalizationCSP";
    {
        std::unique_ptr<HeldHive> held = targetSteps(w, machine, readSwitches(p.services), chooser());
        startSequence(w);
        ASSERT_EQ(w.logonPart, LogonPart::LockScreen);
        w.C_CLogonUI.setValue(1);
        w.Back_Path = "C:\\Tarvik\\Back.jpg";
        Command4_Click(w);
        ASSERT_EQ(p.system.messages.at(0).text, "OEM保存成功！");
        // Has to be taken while held is alive, since services.target is cleared when the hive
        // goes.
        const std::string key = p.services.target->hiveName + csp;
        // The file is written below E:\Windows, but the value starts with the target's SystemRoot:
        // E:\Windows\System32\oobe and the rest becomes C:\WINDOWS\System32\oobe and the rest. The
        // E: path would mean nothing to that Windows after it has started.
        EXPECT_EQ(textOf(p.registry.find(key, "LockScreenImagePath")),
                  "C:\\WINDOWS\\System32\\oobe\\INFO\\backgrounds\\backgroundDefault.jpg");
        EXPECT_EQ(p.registry.find("SOFTWARE" + csp, "LockScreenImagePath"), nullptr);
        // Read back for a backup: the file is found under the target's folder.
        EXPECT_EQ(lockScreenPicture(p.services),
                  "E:\\Windows\\System32\\oobe\\INFO\\backgrounds\\backgroundDefault.jpg");
    }
    EXPECT_EQ(p.files.text("E:\\Windows\\System32\\oobe\\INFO\\backgrounds\\backgroundDefault.jpg"),
              "lock picture");
    // This is where the stored value points when it is read on the servicing machine. A file here
    // would mean that the value had been used as a path without being mapped to the target.
    EXPECT_FALSE(p.files.exists("C:\\Windows\\System32\\oobe\\INFO\\backgrounds\\backgroundDefault.jpg"));
}

TEST_F(Target, BackupTakesTheTargetsProfileIntoTheProgramsFolder) {
    p.files.addFile("D:\\Windows\\System32\\oobe\\INFO\\backgrounds\\backgroundDefault.JPG", "PIC 1 1 target-back");
    // True, because a backup that has been made ends the program by itself.
    EXPECT_TRUE(start("/AUTO -BACKUP -TARGET:D:\\"));
    // at() throws when the file or section is missing and so fails the test, where the index
    // operator would quietly create an empty one.
    auto& backup = p.profiles.files.at("c:\\tarvik\\oem\\backup\\20260305-090702\\oeminfo.ini").at("General");
    EXPECT_EQ(backup.at("Manufacturer"), "目标厂商");
    EXPECT_EQ(backup.at("Owner"), "目标用户");
    // The background picture arrives with its text unchanged, while the logo is written anew as a
    // bitmap.
    EXPECT_EQ(p.files.text("C:\\Tarvik\\OEM\\Backup\\20260305-090702\\BACK.JPG"), "PIC 1 1 target-back");
    EXPECT_EQ(p.files.text("C:\\Tarvik\\OEM\\Backup\\20260305-090702\\OEMLOGO.BMP"),
              "BMP 120 120 16777215 target-logo");
    EXPECT_FALSE(loaded());
}

TEST_F(Target, FailedUnattendedWriteIsLoggedWithTheTargetAndTheHiveStillGoes) {
    p.files.addFile("C:\\Tarvik\\Instal.INI", "[General]");
    p.profiles.files["c:\\tarvik\\instal.ini"]["General"] = {
        {"Manufacturer", "New Maker"}, {"Model", "N-1"}, {"SupportHours", ""}, {"SupportPhone", ""},
        {"SupportURL", ""}, {"Owner", ""}, {"Organization", ""}, {"ChangeBack", "0"}, {"OEMBackground", "0"}};
    // Refusing SupportURL and not the first value lets the manufacturer through beforehand, so
    // there is something that has to be put back.
    p.registry.refuseWrites = {"supporturl"};
    // A failed write returns from runUnattended without ending the program, unlike the finished
    // backup above. The hive is let go all the same, when held leaves the scope in start().
    EXPECT_FALSE(start("/AUTO -WRITE -TARGET:D:\\"));
    EXPECT_NE(log().find("系统：Windows 7 Professional 64bit [6.1] - D:\\Windows\r\n"), std::string::npos) << log();
    EXPECT_NE(log().find("错误号码：70\r\n"), std::string::npos);
    EXPECT_FALSE(loaded());
    auto& written = machine.hives[fake::foldCase(kHive)]["microsoft\\windows\\currentversion\\oeminformation"];
    EXPECT_EQ(textOf(&written["manufacturer"]), "目标厂商");  // what was written before it is put back
}

TEST_F(Target, ATargetThatCannotBeOpenedEndsTheProgramAfterSayingSo) {
    // The log's system line: the target asked for, or the running Windows before any.
    struct Case { const char* arguments; bool unattended; int32_t number; const char* says; const char* system; };
    const Case cases[] = {
        {"-TARGET:E:\\", false, 2, "E:\\Windows\\System32\\config\\SOFTWARE", ""},
        {"/AUTO -WRITE -TARGET:E:\\", true, 2, "E:\\Windows\\System32\\config\\SOFTWARE", "E:\\Windows"},
        {"/AUTO -WRITE -TARGET:mount", true, kTargetArgumentError, "mount", "Windows 10 Pro 64bit [6.3]"},
        {"-TARGET:D:\\ -TARGET:C:\\", false, kTargetArgumentError, "只能给出一个", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        support::WiredForm fresh(p.services);
        // The rounds share one platform. A message or log left from the round before would spoil
        // the checks for emptiness, or let a search succeed on old text.
        p.system.messages.clear();
        p.files.files.erase(fake::foldCase(kErrorLogName));
        p.registry.writeLog.clear();
        p.system.arguments = c.arguments;
        EXPECT_THROW(targetSteps(fresh, machine, readSwitches(p.services), chooser()), ProgramEnded);
        EXPECT_FALSE(loaded());
        if (c.unattended) {
            EXPECT_TRUE(p.system.messages.empty());
            EXPECT_NE(log().find("系统：" + std::string(c.system) + "\r\n"), std::string::npos) << log();
            EXPECT_NE(log().find("错误号码：" + std::to_string(c.number) + "\r\n"), std::string::npos) << log();
            EXPECT_NE(log().find(c.says), std::string::npos) << log();
        } else {
            ASSERT_EQ(p.system.messages.size(), 1u);
            EXPECT_NE(p.system.messages[0].text.find(c.says), std::string::npos) << p.system.messages[0].text;
            EXPECT_EQ(log(), "");
        }
    }
}

// The same machine running Windows PE from X:. Without -TARGET the fixed drives are then searched:
// D: and E: hold a Windows to service, X: holds the running one, and C: is listed but has no
// SOFTWARE hive.
class Pe : public Target {
protected:
    void SetUp() override {
        Target::SetUp();
        p.registry.addKey(kMiniNtKey);
        // Spelled in lower case against X:\Windows below. The running Windows has to be recognised
        // whatever the letter case, or the search would offer PE itself as a target.
        p.system.windowsFolder = "X:\\windows";
        machine.drives = {"C:\\", "D:\\", "E:\\", "X:\\"};
        machine.addInstallation("E:\\Windows", false, windowsHive("6.2", "Windows 8"));
        machine.addInstallation("X:\\Windows", false, windowsHive("6.3", "Windows PE"));  // the running one
    }
};

// Puts folder and description into one text, so a single comparison covers both of them and the
// order of the finds.
std::vector<std::string> described(const std::vector<FoundInstallation>& found) {
    std::vector<std::string> out;
    for (const auto& one : found) out.push_back(one.windowsFolder + " | " + one.description);
    return out;
}

TEST_F(Pe, FixedDrivesWithAnInstallationOtherThanTheRunningOneEachDescribedFromItsHive) {
    EXPECT_TRUE(runsInPe(p.services));
    // The finds follow the order of the drives. Product, version and bitness can be known only by
    // opening each installation, so the search loads every hive for a moment.
    EXPECT_EQ(described(findInstallations(p.services, machine)),
              (std::vector<std::string>{"D:\\Windows | D:\\Windows — Windows 7 Professional 64bit [6.1]",
                                        "E:\\Windows | E:\\Windows — Windows 8 32bit [6.2]"}));
    // Each hive was let go again, and the target is no longer set.
    EXPECT_FALSE(loaded());
    EXPECT_FALSE(p.services.target);
    // 21 is ERROR_NOT_READY, as from a drive with no medium. Such a drive is passed over and the
    // search goes on to the next one.
    machine.unreadable["d:\\"] = 21;
    EXPECT_EQ(described(findInstallations(p.services, machine)),
              (std::vector<std::string>{"E:\\Windows | E:\\Windows — Windows 8 32bit [6.2]"}));
}

// Only a hive that loads is an installation; a locked volume is named as locked.
TEST_F(Pe, ADecoyHiveIsNoInstallationAndALockedVolumeIsNamed) {
    machine.addInstallation("F:\\Windows", false, windowsHive("6.1", "Windows 7"));
    // 1009 is ERROR_BADDB: the file is in the right place but does not load as a registry. Its
    // presence alone must not make F: an installation.
    machine.refuseLoads[fake::foldCase("F:\\Windows\\System32\\config\\SOFTWARE")] = 1009;
    // E: is left out, so its installation is not found although it is still there: the search goes
    // by this list of drives.
    machine.drives = {"C:\\", "D:\\", "F:\\", "G:\\", "X:\\"};
    machine.unreadable["g:\\"] = kLockedVolume;
    EXPECT_EQ(described(findInstallations(p.services, machine)),
              (std::vector<std::string>{"D:\\Windows | D:\\Windows — Windows 7 Professional 64bit [6.1]",
                                        "G:\\Windows | G:\\ — 已被 BitLocker 锁定"}));
    EXPECT_FALSE(loaded());

    // Unattended, the decoy does not make two; the locked volume does, and is named.
    machine.unreadable.clear();
    // With the lock removed G: has no hive, and F: does not load, so D: is the single installation
    // and is taken without a choice.
    EXPECT_TRUE(start("/AUTO -BACKUP"));
    // Also makes sure that the log holds no error yet. It is not erased before the second run, so
    // the numbers found after that one are its own.
    EXPECT_EQ(log().find("错误号码"), std::string::npos) << log();
    EXPECT_EQ(p.profiles.files.begin()->second.at("General").at("Manufacturer"), "目标厂商");
    machine.unreadable["g:\\"] = kLockedVolume;
    // True again, but this time because targetSteps ended the program: a locked volume may hold
    // the wanted Windows, so it counts as a second candidate.
    EXPECT_TRUE(start("/AUTO -BACKUP"));
    EXPECT_NE(log().find("错误号码：1104\r\n"), std::string::npos) << log();
    EXPECT_NE(log().find("D:\\Windows、G:\\ — 已被 BitLocker 锁定"), std::string::npos) << log();
}

// A search that cannot load hives at all says why, rather than that there are none.
TEST_F(Pe, ASearchWithoutThePrivilegesSaysSo) {
    machine.privileges.clear();
    EXPECT_TRUE(start("/AUTO -BACKUP"));
    // When no hive can be loaded, every drive would look empty. The log has to give 1300, the
    // refused privilege, and not 1103, the number for a search that found nothing.
    EXPECT_NE(log().find("错误号码：1300\r\n"), std::string::npos) << log();
    EXPECT_NE(log().find("SeBackupPrivilege"), std::string::npos) << log();
}

TEST_F(Target, ATargetOnALockedVolumeIsNamedAsLocked) {
    machine.unreadable["d:\\"] = kLockedVolume;
    EXPECT_TRUE(start("/AUTO -BACKUP -TARGET:D:\\"));
    EXPECT_NE(log().find("错误号码：" + std::to_string(kLockedVolume) + "\r\n"), std::string::npos) << log();
    // The text names the locked drive itself and not the hive's path below it, since the drive is
    // what has to be unlocked.
    EXPECT_NE(log().find("D:\\ 已被 BitLocker 锁定"), std::string::npos) << log();
}

TEST_F(Pe, SeveralInTheWindowAreChosenFromAndTheChoiceIsTaken) {
    // Counted from 0, so this picks E:, the second entry.
    answer = 1;
    EXPECT_FALSE(start(""));
    EXPECT_EQ(chooserCalls, (std::vector<std::string>{"D:\\Windows — Windows 7 Professional 64bit [6.1]",
                                                      "E:\\Windows — Windows 8 32bit [6.2]"}));
    EXPECT_EQ(w.caption, "Tarvik 2.0.17 - E:\\Windows");
    EXPECT_EQ(w.L_OS.caption, "Windows 8 32bit [6.2] - E:\\Windows");
}

TEST_F(Pe, DecliningTheChoiceEndsWithNothingLeftLoaded) {
    answer = std::nullopt;
    EXPECT_TRUE(start(""));
    // Counts the entries offered, one for each installation, and not how often the chooser was
    // called.
    EXPECT_EQ(chooserCalls.size(), 2u);
    EXPECT_FALSE(loaded());
    // Both loads belong to the search, which opened each hive once to describe it. Declining must
    // not load anything further.
    EXPECT_EQ(std::count_if(machine.log.begin(), machine.log.end(),
                            [](const std::string& s) { return s.rfind("load ", 0) == 0; }),
              2);
    // Declining is an answer and not a failure, so no box follows it.
    EXPECT_TRUE(p.system.messages.empty());
}

TEST_F(Pe, SeveralUnattendedIsALoggedFailureNamingThem) {
    // Nobody can answer in unattended mode, so two installations end the run as a failure and
    // neither of them is taken by default.
    EXPECT_TRUE(start("/AUTO -BACKUP"));
    EXPECT_TRUE(chooserCalls.empty());
    EXPECT_FALSE(loaded());
    EXPECT_TRUE(p.profiles.files.empty());
    EXPECT_NE(log().find("错误号码：1104\r\n"), std::string::npos) << log();
    EXPECT_NE(log().find("D:\\Windows、E:\\Windows"), std::string::npos) << log();
}

TEST_F(Pe, OneIsTakenWithoutAsking) {
    // Removing the hive file is enough for E: to stop counting as an installation, even though the
    // drive is still searched.
    p.files.files.erase(fake::foldCase("E:\\Windows\\System32\\config\\SOFTWARE"));
    EXPECT_TRUE(start("/AUTO -BACKUP"));
    EXPECT_TRUE(chooserCalls.empty());
    EXPECT_EQ(p.profiles.files.begin()->second.at("General").at("Manufacturer"), "目标厂商");
    EXPECT_FALSE(loaded());
}

TEST_F(Pe, NoneIsSaidAndEnds) {
    p.files.files.erase(fake::foldCase(kHive));
    p.files.files.erase(fake::foldCase("E:\\Windows\\System32\\config\\SOFTWARE"));
    EXPECT_TRUE(start(""));
    ASSERT_EQ(p.system.messages.size(), 1u);
    EXPECT_NE(p.system.messages[0].text.find("没有已安装的 Windows"), std::string::npos);
    EXPECT_TRUE(start("/AUTO -WRITE"));
    EXPECT_NE(log().find("错误号码：1103\r\n"), std::string::npos) << log();
    // Still the one box from the first run; the unattended run reports in the log alone.
    EXPECT_EQ(p.system.messages.size(), 1u);
    // With no target found, -WRITE must not fall back to the registry of the running PE.
    EXPECT_TRUE(p.registry.writeLog.empty());
}

TEST_F(Pe, AGivenTargetIsTakenAsItIs) {
    // A target given by name settles the matter, so no choice is offered although D: holds an
    // installation as well.
    EXPECT_FALSE(start("-TARGET:E:\\"));
    EXPECT_TRUE(chooserCalls.empty());
    EXPECT_EQ(w.caption, "Tarvik 2.0.17 - E:\\Windows");
}

TEST_F(Target, OutsideAPeWithoutTargetNothingIsLookedAt) {
    machine.unreadable[""] = 21;  // any look at a path would fail
    EXPECT_FALSE(start(""));
    EXPECT_TRUE(machine.log.empty());
    EXPECT_TRUE(chooserCalls.empty());
    EXPECT_EQ(w.caption, "Tarvik 2.0.17");
    EXPECT_EQ(w.L_OS.caption, "Windows 10 Pro 64bit [6.3]");
    EXPECT_EQ(w.REG_Path[0], kOemInformationKey);
}

// The entries keep the order of the search, so the index chosen here can be used directly on the
// list of finds. The prompt says how many there are, 3 in this case.
TEST(InstallationChoice, ListsTheFoldersInOrderWithTheFirstTaken) {
    InstallationChoice choice = installationChoice({"D:\\Windows", "E:\\Windows", "F:\\Windows"});
    EXPECT_EQ(choice.entries, (std::vector<std::string>{"D:\\Windows", "E:\\Windows", "F:\\Windows"}));
    EXPECT_EQ(choice.selected, 0u);
    EXPECT_NE(choice.prompt.find("3"), std::string::npos);
    EXPECT_EQ(choice.title, "Tarvik");
}

}  // namespace
}  // namespace tarvik

namespace tarvik {
namespace {

// insideTarget takes a path stored in the target's registry, the SystemRoot by which the target
// knows itself, and the folder where that Windows lies now. It returns where the file is to be
// found here, or an empty path if it would lie outside the target.
TEST(StoredPaths, AreResolvedInsideTheTargetOrNotAtAll) {
    struct Case { const char* path; const char* systemRoot; const char* windows; const char* here; };
    const Case cases[] = {
        // Under its own Windows folder: under ours for it, whatever it calls it.
        {"C:\\Windows\\System32\\OEMLOGO.BMP", "C:\\Windows", "D:\\Windows", "D:\\Windows\\System32\\OEMLOGO.BMP"},
        {"c:/WINNT/Web/x.jpg", "C:\\WINNT", "D:\\Windows", "D:\\Windows\\Web\\x.jpg"},
        // Elsewhere on its system drive: under the folder that holds its Windows.
        {"C:\\secret\\private.bmp", "C:\\Windows", "C:\\mount\\Windows", "C:\\mount\\secret\\private.bmp"},
        {"C:\\Users\\a\\.\\b\\..\\lock.jpg", "C:\\Windows", "D:\\Windows", "D:\\Users\\a\\lock.jpg"},
        {"E:\\x.jpg", "E:\\Windows", "D:\\Windows", "D:\\x.jpg"},
        {"C:\\x.jpg", "not a path", "D:\\Windows", "D:\\x.jpg"},
        // Not inside: another drive, no drive, a way up, a share, a device.
        {"E:\\secret\\private.bmp", "C:\\Windows", "D:\\Windows", ""},
        {"\\secret\\private.bmp", "C:\\Windows", "D:\\Windows", ""},
        {"C:secret.bmp", "C:\\Windows", "D:\\Windows", ""},
        {"secret.bmp", "C:\\Windows", "D:\\Windows", ""},
        {"C:\\Windows\\System32\\..\\..\\..\\secret\\x.bmp", "C:\\Windows", "C:\\mount\\Windows", ""},
        {"C:\\..\\secret\\x.bmp", "C:\\Windows", "D:\\Windows", ""},
        {"C:\\a\\...\\x.bmp", "C:\\Windows", "D:\\Windows", ""},
        {"C:\\a\\. .\\x.bmp", "C:\\Windows", "D:\\Windows", ""},
        {"C:\\a\\x.bmp:stream", "C:\\Windows", "D:\\Windows", ""},
        {"\\\\host\\share\\lock.jpg", "C:\\Windows", "D:\\Windows", ""},
        {"//host/share/lock.jpg", "C:\\Windows", "D:\\Windows", ""},
        {"\\\\?\\C:\\secret\\x.bmp", "C:\\Windows", "D:\\Windows", ""},
        {"\\\\.\\PhysicalDrive0", "C:\\Windows", "D:\\Windows", ""},
        {"\\??\\C:\\secret\\x.bmp", "C:\\Windows", "D:\\Windows", ""},
        {"C:\\Windows\\NUL.bmp", "C:\\Windows", "D:\\Windows", ""},
        {"C:\\com1", "C:\\Windows", "D:\\Windows", ""},
        {"", "C:\\Windows", "D:\\Windows", ""},
    };
    // A step up is worked out within the path: in C:\Users\a\.\b\..\lock.jpg it only cancels b.
    // C:\Windows\System32\..\..\.. has three steps up for two folders, would leave the drive's
    // root and gives the empty path.
    for (const auto& c : cases) EXPECT_EQ(insideTarget(c.path, c.systemRoot, c.windows), c.here) << c.path;
}

TEST(StoredPaths, OfTheRunningWindowsAreTakenAsTheyAreButNeverAShareOrADevice) {
    struct Case { const char* path; bool refused; };
    // Windows takes a name for a device by the part before its extension, trailing spaces ignored,
    // so aux.jpg and "lpt1 .txt" are refused. console.bmp and com10 merely begin like one and
    // pass.
    const Case cases[] = {
        {"C:\\Windows\\System32\\OEMLOGO.BMP", false}, {"D:\\pictures\\..\\x.jpg", false},
        {"C:\\Windows\\System32\\\\OEMLOGO.BMP", false}, {"C:\\console.bmp", false}, {"C:\\com10", false},
        {"\\\\host\\share\\lock.jpg", true}, {"/\\host\\share", true}, {"\\\\?\\UNC\\host\\share\\x", true},
        {"\\\\.\\COM1", true}, {"\\??\\UNC\\host\\x", true}, {"C:\\Windows\\CON", true},
        {"D:\\aux.jpg", true}, {"lpt1 .txt", true}, {"C:\\conin$", true},
    };
    fake::Platform p;
    for (const auto& c : cases) {
        EXPECT_EQ(namesShareOrDevice(c.path), c.refused) << c.path;
        // With no target set an accepted path comes back exactly as stored, doubled backslashes
        // and steps up included. A refused one turns into the empty path, the same answer
        // insideTarget gives.
        EXPECT_EQ(storedPath(p.services, c.path), c.refused ? "" : c.path) << c.path;
    }
}

// A backup of a target never takes a file that the target's values name outside
// it: the logo becomes the blank one, the lock-screen picture is absent.
TEST(StoredPaths, ABackupRecordsWhatLiesOutsideTheTargetAsAbsent) {
    // target tells whether the values sit in the hive of a mounted Windows or in the registry of
    // the running one. The last row shows that a share is refused there as well.
    struct Case { const char* what; const char* logo; const char* lockScreen; bool target; };
    const Case cases[] = {
        {"this machine's file", "C:\\secret\\private.bmp", "C:\\secret\\admin-only.txt", true},
        {"another drive", "E:\\private.bmp", "E:\\admin-only.txt", true},
        {"a share", "\\\\host\\share\\private.bmp", "\\\\host\\share\\lock.jpg", true},
        {"a way up", "..\\..\\..\\secret\\private.bmp", "C:\\Windows\\..\\..\\secret\\admin-only.txt", true},
        {"a device path", "\\\\?\\C:\\secret\\private.bmp", "\\\\.\\C:\\secret\\admin-only.txt", true},
        {"a share of the running Windows", "\\\\host\\share\\private.bmp", "\\\\host\\share\\lock.jpg", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake::Platform p;
        support::WiredForm w{p.services};
        Hive hive = windowsHive("6.3", "Windows 10 Enterprise");
        auto& version = hive["Microsoft\\Windows NT\\CurrentVersion"];
        version["currentmajorversionnumber"] = fake::RegValue{4, {10, 0, 0, 0}};
        version["currentbuild"] = text("22631");
        version["editionid"] = text("Enterprise");
        hive["Microsoft\\Windows\\CurrentVersion\\OEMInformation"]["logo"] = text(c.logo);
        hive["Microsoft\\Windows\\CurrentVersion\\PersonalizationCSP"] = {
            {"lockscreenimagepath", text(c.lockScreen)}, {"lockscreenimagestatus", fake::RegValue{4, {1, 0, 0, 0}}}};
        if (c.target) {
            p.installations.addInstallation("C:\\mount\\Windows", true, hive);
            p.system.arguments = "/AUTO -BACKUP -TARGET:C:\\mount";
        } else {
            // The hive's keys are relative to its root, so as keys of the running Windows they get
            // SOFTWARE in front, and the folded case under which the fake stores them.
            for (auto& [key, values] : hive)
                for (auto& [name, value] : values) p.registry.keys[fake::foldCase("SOFTWARE\\" + key)][name] = value;
            p.system.arguments = "/AUTO -BACKUP";
        }
        // What the values would name, read the way they were before.
        for (const char* planted : {"C:\\secret\\private.bmp", "E:\\private.bmp", "\\\\host\\share\\private.bmp",
                                    "\\\\?\\C:\\secret\\private.bmp",
                                    "C:\\mount\\Windows\\SYSTEM32\\..\\..\\..\\secret\\private.bmp"})
            p.files.addFile(planted, "PIC 120 120 outside");
        // These files exist at the very places the values name. If BACK.JPG is absent afterwards,
        // that is because the path was refused and not because there was nothing to copy.
        for (const char* planted : {"C:\\secret\\admin-only.txt", "E:\\admin-only.txt", "\\\\host\\share\\lock.jpg",
                                    "\\\\.\\C:\\secret\\admin-only.txt",
                                    "C:\\mount\\Windows\\..\\..\\secret\\admin-only.txt"})
            p.files.addFile(planted, "secret");
        try {
            // An empty chooser will do, since either a target is given or the host is no PE, and
            // so nothing has to be chosen.
            std::unique_ptr<HeldHive> held = targetSteps(w, p.installations, readSwitches(p.services), {});
            startSequence(w);
            runUnattended(w, readSwitches(p.services));
        } catch (const ProgramEnded& end) {
            // A picture that lies outside is recorded as absent and does not make the backup fail.
            EXPECT_EQ(end.exitCode, 0);
        }
        const std::string backup = "C:\\Tarvik\\OEM\\Backup\\20260305-090702\\";
        // The dash stands where the tag of a source picture would be. The word outside in its
        // place would mean that a planted file had been read.
        EXPECT_EQ(p.files.text(backup + "OEMLOGO.BMP"), "BMP 120 120 16777215 -");
        EXPECT_FALSE(p.files.exists(backup + "BACK.JPG"));
        // The profile has to agree with the missing BACK.JPG and record no background.
        EXPECT_EQ(p.profiles.files.at(fake::foldCase(backup + "OEMINFO.INI")).at("General").at("OEMBackground"), "0");
    }
}

// Inside the target its own files are found where its values say.
TEST(StoredPaths, ATargetsOwnFilesAreReadFromTheTarget) {
    fake::Platform p;
    support::WiredForm w{p.services};
    Hive hive = windowsHive("6.1", "Windows 7 Professional");
    hive["Microsoft\\Windows\\CurrentVersion\\OEMInformation"]["logo"] = text("C:\\Brand\\logo.bmp");
    p.installations.addInstallation("C:\\mount\\Windows", true, hive);
    p.files.addFile("C:\\mount\\Brand\\logo.bmp", "PIC 120 120 inside");
    // The same path exists on the servicing machine with another tag. The stored C:\Brand\logo.bmp
    // has to be read as C:\mount\Brand\logo.bmp; taken literally it would show this-machine.
    p.files.addFile("C:\\Brand\\logo.bmp", "PIC 120 120 this-machine");
    p.system.arguments = "-TARGET:C:\\mount";
    std::unique_ptr<HeldHive> held = targetSteps(w, p.installations, readSwitches(p.services), {});
    startSequence(w);
    EXPECT_EQ(fake::Pictures::tagOf(w.P_LOGO[0].picture), "inside");
}

}  // namespace
}  // namespace tarvik

namespace tarvik {
namespace {

// A link at any level of the target's path is refused before anything is read or
// written through it: the hive's folders when it is opened, the logon picture's
// folders when it is written, the lock-screen picture's folders when it is read.
TEST(TargetSystemRoot, OnlyAPlainFolderOnADriveIsTaken) {
    // value is the SystemRoot found in the hive, taken is what the target ends up with. A share, a
    // bare drive root, a path with steps up, a device prefix or a relative name is replaced by
    // C:\Windows, so stored paths are always mapped from a plain folder on a drive.
    struct Case { const char* value; const char* taken; };
    const Case cases[] = {
        {"D:\\WINNT", "D:\\WINNT"}, {"C:\\WINDOWS", "C:\\WINDOWS"},
        {"\\\\host\\share\\Windows", "C:\\Windows"}, {"C:\\", "C:\\Windows"},
        {"C:\\Windows\\..\\..", "C:\\Windows"}, {"\\\\?\\C:\\Windows", "C:\\Windows"}, {"Windows", "C:\\Windows"},
    };
    for (const auto& c : cases) {
        fake::Platform p;
        Hive hive = windowsHive("6.1", "Windows 7 Professional");
        hive["Microsoft\\Windows NT\\CurrentVersion"]["systemroot"] = text(c.value);
        p.installations.addInstallation("D:\\Windows", true, hive);
        HeldHive held(p.services, p.installations, "D:\\Windows");
        EXPECT_EQ(p.services.target->systemRoot, c.taken) << c.value;
    }
}

TEST(TargetLinks, AtEachLevelAreRefusedWith1005) {
    struct Case { const char* link; const char* arguments; bool loads; };
    // The first three links lie on the way to the hive and are refused before it is loaded. The
    // last three lie on the way to the logon picture, which is written much later, so there the
    // load has already taken place.
    const Case cases[] = {
        {"D:\\Windows", "/AUTO -QUIET -WRITE -TARGET:D:\\", false},
        {"D:\\Windows\\System32", "/AUTO -QUIET -WRITE -TARGET:D:\\", false},
        {"D:\\Windows\\System32\\config", "/AUTO -QUIET -WRITE -TARGET:D:\\", false},
        {"D:\\Windows\\System32\\oobe", "/AUTO -QUIET -WRITE -TARGET:D:\\", true},
        {"D:\\Windows\\System32\\oobe\\INFO", "/AUTO -QUIET -WRITE -TARGET:D:\\", true},
        {"D:\\Windows\\System32\\oobe\\INFO\\backgrounds", "/AUTO -QUIET -WRITE -TARGET:D:\\", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        fake::Platform p;
        support::WiredForm w{p.services};
        p.installations.addInstallation("D:\\Windows", true, windowsHive("6.1", "Windows 7 Professional"));
        // The folders are all there, so the link mark set below is what makes the run fail, and
        // not a missing folder.
        p.files.addFolder("D:\\Windows\\System32\\oobe\\INFO\\backgrounds");
        p.files.addFolder("D:\\Windows\\System32\\config");
        p.files.addFile("C:\\Tarvik\\Instal.INI", "[General]");
        p.files.addFile("C:\\Tarvik\\Back.jpg", "PIC 1 1 back");
        // ChangeBack and OEMBackground are 1 here, unlike in the failed write further up. They ask
        // for the logon picture, and that leads the run through the oobe folders at all.
        p.profiles.files["c:\\tarvik\\instal.ini"]["General"] = {
            {"Manufacturer", "New Maker"}, {"Model", "N-1"}, {"SupportHours", ""}, {"SupportPhone", ""},
            {"SupportURL", ""}, {"Owner", ""}, {"Organization", ""}, {"ChangeBack", "1"}, {"OEMBackground", "1"}};
        // Both views of one link: what a look at the path says, and what a hold finds.
        p.installations.links.insert(fake::foldCase(c.link));
        p.files.links.insert(fake::foldCase(c.link));
        p.system.arguments = c.arguments;
        // Stays 0 if ProgramEnded never comes, so the comparison with 1005 also catches a run that
        // simply goes on.
        int code = 0;
        try {
            std::unique_ptr<HeldHive> held = targetSteps(w, p.installations, readSwitches(p.services), {});
            startSequence(w);
            runUnattended(w, readSwitches(p.services));
        } catch (const ProgramEnded& end) {
            code = end.exitCode;
        }
        const std::string log = p.files.text(kErrorLogName);
        EXPECT_NE(log.find("错误号码：1005\r\n"), std::string::npos) << log;
        if (!c.loads) {
            EXPECT_NE(log.find(c.link), std::string::npos) << log;
        }
        EXPECT_EQ(code, 1005);
        const auto& log2 = p.installations.log;
        EXPECT_EQ(std::any_of(log2.begin(), log2.end(), [](const std::string& s) { return s.rfind("load ", 0) == 0; }),
                  c.loads);
        // Searched by file name and not by full path, because a write that went through the link
        // could have ended up under any folder.
        for (const std::string& line : p.files.log)
            EXPECT_EQ(line.find("backgroundDefault"), std::string::npos) << line;
    }
}

TEST(TargetLinks, AFolderLinkOnTheWayToALockScreenPictureIsNotReadThrough) {
    fake::Platform p;
    support::WiredForm w{p.services};
    Hive hive = windowsHive("6.3", "Windows 10 Enterprise");
    auto& version = hive["Microsoft\\Windows NT\\CurrentVersion"];
    version["currentmajorversionnumber"] = fake::RegValue{4, {10, 0, 0, 0}};
    version["currentbuild"] = text("22631");
    version["editionid"] = text("Enterprise");
    hive["Microsoft\\Windows\\CurrentVersion\\PersonalizationCSP"] = {
        {"lockscreenimagepath", text("C:\\Users\\Public\\link\\lock.jpg")},
        {"lockscreenimagestatus", fake::RegValue{4, {1, 0, 0, 0}}}};
    p.installations.addInstallation("D:\\Windows", true, hive);
    // The stored C:\Users\Public\link\lock.jpg maps to this path, which by its text lies inside
    // the target. Only a look at the folders on the way shows that it may lead elsewhere.
    p.files.addFile("D:\\Users\\Public\\link\\lock.jpg", "secret behind the link");
    // Just the links that the file access meets are set, not those of p.installations, so the
    // target itself opens normally and the refusal comes from reading the picture.
    p.files.links.insert(fake::foldCase("D:\\Users\\Public\\link"));
    p.system.arguments = "/AUTO -BACKUP -TARGET:D:\\";
    try {
        std::unique_ptr<HeldHive> held = targetSteps(w, p.installations, readSwitches(p.services), {});
        startSequence(w);
        runUnattended(w, readSwitches(p.services));
    } catch (const ProgramEnded&) {
    }
    // The backup is refused whole rather than made without the picture.
    EXPECT_EQ(w.exitCode, kLinkRefused);
    EXPECT_FALSE(p.files.exists("C:\\Tarvik\\OEM\\Backup\\20260305-090702\\BACK.JPG"));
    // The profile is missing as well as the picture, so no half-made backup is left that could
    // later be restored.
    EXPECT_FALSE(p.files.exists("C:\\Tarvik\\OEM\\Backup\\20260305-090702\\OEMINFO.INI"));
}

}  // namespace
}  // namespace tarvik

namespace tarvik {
namespace {

// A hive that another process keeps open cannot be unloaded: the end of the run
// says so in the log, names the key left behind, and the exit code tells it.
TEST(TargetRelease, AFailedUnloadIsLoggedAndGivesTheExitCode) {
    // exitCode is what the run had come to before the release. A failed unload turns 0 into 5,
    // while an earlier failure such as 70 is kept and the unload is only logged.
    struct Case { int exitCode; bool refused; int expected; };
    const Case cases[] = {{0, true, 5}, {70, true, 70}, {0, false, 0}};
    for (const auto& c : cases) {
        fake::Platform p;
        support::WiredForm w{p.services};
        p.installations.addInstallation("D:\\Windows", true, windowsHive("6.1", "Windows 7 Professional"));
        // 5 is ERROR_ACCESS_DENIED. tarvik-4242-0 is the folded form of the first name this
        // process tries, and so the one its hive gets here.
        if (c.refused) p.installations.refuseUnloads["tarvik-4242-0"] = 5;
        p.system.arguments = "-TARGET:D:\\";
        std::unique_ptr<HeldHive> held = targetSteps(w, p.installations, readSwitches(p.services), {});
        startSequence(w);
        EXPECT_EQ(releaseTarget(w, held, c.exitCode), c.expected);
        // releaseTarget empties the caller's pointer and clears services.target even when the
        // unload was refused, so nothing later works with a target that has been given up.
        EXPECT_FALSE(held);
        EXPECT_FALSE(p.services.target);
        const std::string log = p.files.text(kErrorLogName);
        if (!c.refused) {
            EXPECT_EQ(log, "");
            continue;
        }
        // The block still names the target as its system, although services.target is cleared by
        // the time releaseTarget returns.
        EXPECT_NE(log.find("系统：Windows 7 Professional 64bit [6.1] - D:\\Windows\r\n"), std::string::npos) << log;
        EXPECT_NE(log.find("错误号码：5\r\n"), std::string::npos) << log;
        EXPECT_NE(log.find("无法卸载目标的注册表 HKEY_LOCAL_MACHINE\\Tarvik-4242-0"), std::string::npos) << log;
    }
}

TEST(TargetRelease, AHiveThePeSearchCannotLetGoEndsTheSearch) {
    fake::Platform p;
    support::WiredForm w{p.services};
    p.registry.addKey(kMiniNtKey);
    p.system.windowsFolder = "X:\\windows";
    // D: is the only candidate and would be taken without asking, so nothing but the refused
    // unload can end this run.
    p.installations.drives = {"D:\\", "X:\\"};
    p.installations.addInstallation("D:\\Windows", true, windowsHive("6.1", "Windows 7 Professional"));
    p.installations.refuseUnloads["tarvik-4242-0"] = 5;
    p.system.arguments = "/AUTO -QUIET -BACKUP";
    try {
        // The search opens the hive just to describe it and then cannot let it go. That must end
        // the program with the system's number, 5, and not pass over the drive while its hive
        // stays loaded.
        targetSteps(w, p.installations, readSwitches(p.services), {});
        ADD_FAILURE() << "went on";
    } catch (const ProgramEnded& end) {
        EXPECT_EQ(end.exitCode, 5);
    }
    EXPECT_NE(p.files.text(kErrorLogName).find("无法卸载目标的注册表"), std::string::npos);
}

}  // namespace
}  // namespace tarvik
