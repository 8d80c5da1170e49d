// /AUTO -CHECK: what -WRITE would write, compared with the system, and nothing written.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>

#include "auto/unattended.hpp"
#include "fakes/fake_platform.hpp"
#include "form/form.hpp"
#include "profile/apply.hpp"
#include "profile/check.hpp"
#include "profile/loaders.hpp"
#include "profile/profile.hpp"
#include "startup/start.hpp"
#include "support/test_steps.hpp"
#include "support/wired_form.hpp"
#include "sysaccess/registry.hpp"

namespace tarvik {
namespace {

const std::string kOem = kOemInformationKey;
const std::string kNt = kWindowsNtCurrentVersionKey;
const std::string kPolicy = kSystemPolicyKey;
const std::string kLogo = "C:\\Windows\\SYSTEM32\\OEMLOGO.BMP";
// Ends with a backslash, so file names are appended directly. It must stay above kBackground,
// which is built from it: objects like these are initialised in the order of their definitions.
const std::string kFolder = "C:\\Windows\\System32\\oobe\\INFO\\backgrounds\\";
const std::string kBackground = kFolder + "backgroundDefault.JPG";
const std::string kInstal = "C:\\Tarvik\\Instal.INI";

// The three systems differ in what branding may touch: windows7 takes the logon background,
// enterprise the lock-screen policy, and pro is expected to match even without that policy.
enum class HostKind { windows7, enterprise, pro };

void seedHost(fake::Platform& p, HostKind host) {
    if (host == HostKind::windows7) return;  // the fakes' own host
    const bool enterprise = host == HostKind::enterprise;
    // Windows 10 still reports 6.3 in CurrentVersion; its real major version is in the
    // CurrentMajorVersionNumber value set below. Both are seeded, as on a real system.
    p.registry.setText(kNt, "CurrentVersion", "6.3");
    p.registry.setText(kNt, "ProductName", enterprise ? "Windows 10 Enterprise" : "Windows 10 Pro");
    p.registry.setDword(kNt, "CurrentMajorVersionNumber", 10);
    p.registry.setDword(kNt, "CurrentMinorVersionNumber", 0);
    p.registry.setText(kNt, "CurrentBuild", "22631");
    p.registry.setText(kNt, "EditionID", enterprise ? "Enterprise" : "Professional");
    p.files.addFolder("C:\\Windows\\System32\\oobe");
}

// Everything the program could have changed, as text: every key's values and
// every file's bytes and marks; the error log is looked at by itself.
std::string state(const fake::Platform& p) {
    std::ostringstream out;
    for (const auto& [key, values] : p.registry.keys) {
        out << "key " << key << "\n";
        for (const auto& [name, v] : values)
            out << "  " << name << " " << v.type << " " << std::string(v.data.begin(), v.data.end()) << "\n";
    }
    // Marks count as well as bytes, so a file that merely became hidden or read-only shows up as a
    // change. The log is left out because a failing run is expected to add to it.
    for (const auto& [path, f] : p.files.files)
        if (path != fake::foldCase(kErrorLogName)) out << "file " << path << " " << f.hidden << f.system << f.readOnly << " "
            << std::string(f.bytes.begin(), f.bytes.end()) << "\n";
    for (const std::string& folder : p.files.folders) out << "folder " << folder << "\n";
    return out.str();
}

struct Ended {
    int code = -1;  // -1: the mode returned, the window would open
    std::string out, log;
};

// One system, its installation files and the runs of the program on it.
struct Bench {
    fake::Platform p;

    // The defaults describe a profile that brings its own background. changeBack and oemBackground
    // are the texts of the two INI keys; "1" and "0" together ask for the system's default
    // background. The default picture starts with the JPEG marker FF D8 and is 15 bytes long, the
    // size that the expected lines name.
    void install(HostKind host, const char* changeBack = "1", const char* oemBackground = "1",
                 const std::string& back = "\xFF\xD8 install-back") {
        seedHost(p, host);
        p.files.addFile(kInstal, "[General]");
        p.files.addFile("C:\\Tarvik\\OEMLogo.bmp", "PIC 120 120 install-logo");
        p.files.addFile("C:\\Tarvik\\Back.jpg", back);
        // Values are read from the fake's parsed profiles, not from the text of the file added
        // above, so both entries are needed for one INI.
        auto& keys = p.profiles.files[fake::foldCase(kInstal)]["General"];
        keys = {{"Manufacturer", "联想电脑"}, {"Model", "MX-2000"}, {"SupportHours", "9-18"},
                {"SupportPhone", "400-800"}, {"SupportURL", "http://example.cn"}, {"Owner", "装机用户"},
                {"Organization", "某某科技"}, {"ChangeBack", changeBack}, {"OEMBackground", oemBackground},
                {"SupportProvider", "联想服务"}};
    }

    // One whole start of the program with the given command line. The arguments must be in place
    // before startSequence and readSwitches look at them. A mode that finishes throws ProgramEnded
    // with its exit code; a plain return leaves the code at -1. The platform lives on in the
    // bench, so successive runs see what earlier ones left behind.
    Ended run(const std::string& arguments) {
        p.system.arguments = arguments;
        p.system.standardOutput = "";
        // Kept so that only this run's part of the log is returned; the cut by length relies on
        // the log growing at its end.
        const std::string logBefore = p.files.text(kErrorLogName);
        support::WiredForm w{p.services};
        startSequence(w);
        Ended ended;
        try {
            runUnattended(w, readSwitches(p.services));
        } catch (const ProgramEnded& end) {
            ended.code = end.exitCode;
        }
        ended.out = *p.system.standardOutput;
        ended.log = p.files.text(kErrorLogName).substr(logBefore.size());
        return ended;
    }

    // -CHECK, required to have changed nothing and to have opened no key for writing.
    Ended check(const std::string& arguments = "/AUTO -QUIET -CHECK") {
        const std::string before = state(p);
        // The fake's records go on growing over all runs, including an earlier write(), so the
        // counts are taken first and just the entries behind them are judged.
        const size_t opened = p.registry.openedWith.size(), logged = p.files.log.size();
        const size_t written = p.registry.writeLog.size();
        Ended ended = run(arguments);
        EXPECT_EQ(state(p), before);
        // Holding a target's folders is all it may do to files.
        for (size_t i = logged; i < p.files.log.size(); ++i)
            EXPECT_EQ(p.files.log[i].rfind("hold ", 0), 0u) << p.files.log[i];
        // Comparing the state alone would miss a write that puts back the same bytes; the write
        // record catches it.
        EXPECT_EQ(p.registry.writeLog.size(), written);
        // Bits 0x2 and 0x4 are the Windows registry rights to set a value and to create a subkey;
        // neither may be asked for.
        for (size_t i = opened; i < p.registry.openedWith.size(); ++i)
            EXPECT_EQ(p.registry.openedWith[i] & 0x6u, 0u) << "opened for writing: " << i;
        return ended;
    }

    // A failed ASSERT leaves this function only, so the calling test goes on and its later checks
    // fail too; the log is printed here to show the cause.
    void write() { ASSERT_EQ(run("/AUTO -QUIET -WRITE").code, 0) << p.files.text(kErrorLogName); }
};

TEST(Check, AFreshlyBrandedSystemMatchesAndEachChangeByHandIsItsLine) {
    struct Case {
        const char* name;
        HostKind host;
        std::function<void(fake::Platform&)> change;
        // Compared as the beginning of the output, in the columns name, system, profile, parted by
        // tabs. A line may therefore stop early, for instance before a CRC32 value.
        std::string line;  // "" when it still matches
    };
    // The same path as kBackground but for the case of the extension. The fake folds case, so both
    // reach one file, while the printed line keeps this spelling.
    const std::string lockScreen = "C:\\Windows\\System32\\oobe\\INFO\\backgrounds\\backgroundDefault.jpg";
    // File lines depend on size. The 12-byte picture differs from the expected 15 by size alone,
    // so the system's column has no checksum; the lock-screen picture is also 15 bytes long, and
    // there the CRC32 has to tell the two apart.
    const Case cases[] = {
        {"windows 7 as written", HostKind::windows7, [](auto&) {}, ""},
        {"model", HostKind::windows7, [](auto& p) { p.registry.setText(kOem, "Model", "Old-1"); },
         "Model\tOld-1\tMX-2000"},
        {"organization gone", HostKind::windows7,
         [](auto& p) { p.registry.keys[fake::foldCase(kNt)].erase("registeredorganization"); },
         "RegisteredOrganization\t（无）\t某某科技"},
        {"same text, another type", HostKind::windows7,
         [](auto& p) {
             const std::string text = "联想电脑";
             p.registry.set(kOem, "Manufacturer", REG_EXPAND_SZ_TYPE, {text.begin(), text.end()});
         },
         "Manufacturer\tREG_EXPAND_SZ 联想电脑\t联想电脑"},
        {"same text, bytes after its end", HostKind::windows7,
         [](auto& p) {
             // Seven letters and two zero bytes make 9, where the written value has one zero and 8
             // bytes. Both show the same text, so the line adds the byte counts.
             const std::string text("MX-2000\0\0", 9);
             p.registry.set(kOem, "Model", REG_SZ_TYPE, {text.begin(), text.end()});
         },
         "Model\tMX-2000（9 字节）\tMX-2000（8 字节）"},
        {"logo replaced", HostKind::windows7,
         [](auto& p) { p.files.addFile(kLogo, "BMP 120 120 16777215 another-logo"); },
         kLogo + "\t33 字节，CRC32 "},
        {"logo a link", HostKind::windows7, [](auto& p) { p.files.links.insert(fake::foldCase(kLogo)); },
         kLogo + "\t链接\t"},
        {"picture replaced", HostKind::windows7,
         [](auto& p) { p.files.addFile(kBackground, "\xFF\xD8 someone's"); }, kBackground + "\t12 字节\t15 字节，CRC32 "},
        {"picture gone", HostKind::windows7, [](auto& p) { p.files.files.erase(fake::foldCase(kBackground)); },
         kBackground + "\t（无）\t15 字节，CRC32 "},
        {"switch off", HostKind::windows7,
         [](auto& p) { p.registry.setDword(kLogonBackgroundKey, "OEMBackground", 0); }, "OEMBackground\t0\t1"},
        {"policy removed", HostKind::windows7,
         [](auto& p) { p.registry.keys[fake::foldCase(kPolicy)].clear(); }, "UseOEMBackground\t（无）\t1"},
        {"a sized picture shows first", HostKind::windows7,
         [&](auto& p) { p.files.addFile(kFolder + "background1024x768.jpg", "x"); },
         kFolder + "background1024x768.jpg\t存在\t（无）"},
        {"enterprise as written", HostKind::enterprise, [](auto&) {}, ""},
        {"support provider", HostKind::enterprise,
         [](auto& p) { p.registry.setText(kOem, "SupportProvider", "联想电脑"); },
         "SupportProvider\t联想电脑\t联想服务"},
        {"lock screen picture", HostKind::enterprise,
         [&](auto& p) { p.files.addFile(lockScreen, "\xFF\xD8 other---back"); }, lockScreen + "\t15 字节，CRC32 "},
        {"lock screen off", HostKind::enterprise,
         [](auto& p) { p.registry.keys[fake::foldCase(kLockScreenKey)].erase("lockscreenimagestatus"); },
         "LockScreenImageStatus\t（无）\t1"},
        // Pro shows no lock-screen picture set by policy: -WRITE leaves it, and so does -CHECK.
        {"pro without the policy", HostKind::pro,
         [](auto& p) { p.registry.keys.erase(fake::foldCase(kLockScreenKey)); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        b.install(c.host);
        // The change is made to a system that already matches, so the line found can come only
        // from that change.
        b.write();
        c.change(b.p);
        const Ended ended = b.check();
        EXPECT_EQ(ended.log, "");
        if (c.line.empty()) {
            EXPECT_EQ(ended.code, 0);
            EXPECT_EQ(ended.out, "相同：本机已带有此配置\r\n");
            continue;
        }
        EXPECT_EQ(ended.code, 1);
        EXPECT_EQ(ended.out.rfind(c.line, 0), 0u) << ended.out;
        // A single line break in the whole output proves that the change did not show up as a
        // second difference elsewhere.
        EXPECT_EQ(std::count(ended.out.begin(), ended.out.end(), '\n'), 1) << ended.out;
    }
}

TEST(Check, EveryDifferenceHasItsLineAndNothingIsToldWithoutAStandardOutput) {
    Bench b;
    auto& p = b.p;
    b.install(HostKind::windows7);  // nothing applied yet: the fakes' empty system
    // Taken away before Check_OEM is called directly: the comparison has to work and return its
    // list with no output to print to.
    p.system.standardOutput.reset();
    p.system.arguments = "/AUTO -QUIET -CHECK";
    support::WiredForm w{p.services};
    startSequence(w);
    // Loads the profile into the form, whose fields are the profile's side of the comparison;
    // Check_OEM must come after it.
    Input_INI(w, kInstal);
    const std::vector<Difference> found = Check_OEM(w);
    std::vector<std::string> names;
    for (const Difference& d : found) names.push_back(d.what);
    // In the order -WRITE writes them: the picture before the values that name it.
    EXPECT_EQ(names, (std::vector<std::string>{"logo", "Model", "Manufacturer", "SupportHours", "SupportPhone",
                                               "SupportURL", "RegisteredOwner", "RegisteredOrganization", kLogo,
                                               kBackground, "OEMBackground", "UseOEMBackground"}));
    // run() sets an empty output again, which is why it is taken away once more before the refusal
    // is asserted.
    EXPECT_EQ(b.run("/AUTO -QUIET -CHECK").code, 1);
    p.system.standardOutput.reset();
    EXPECT_FALSE(p.system.writeStandardOutput("x"));
}

// A picture the profile brings that is not a JPEG is compared as the JPEG -WRITE makes of it.
TEST(Check, AFittedPictureIsComparedAsWrittenAndTheDefaultAsRestored) {
    Bench fitted;
    // This picture lacks the FF D8 start, so it is drawn to 1024 by 768 and encoded under the
    // 255999-byte limit. Comparing the source file itself would report a difference after every
    // write.
    fitted.install(HostKind::windows7, "1", "1", "PIC 64 48 not-a-jpeg");
    fitted.write();
    EXPECT_EQ(fitted.check().code, 0);
    EXPECT_EQ(fitted.p.files.text(kBackground), "JPEG 1024 768 255999");

    // Restoring the default: the switch at 0 and no policy.
    Bench restored;
    // With ChangeBack "1" and OEMBackground "0" nothing is branded, but there is still something
    // to compare: a policy value that turns up later must be reported as one that should be
    // absent.
    restored.install(HostKind::windows7, "1", "0");
    restored.write();
    EXPECT_EQ(restored.check().code, 0);
    restored.p.registry.setDword(kPolicy, "UseOEMBackground", 1);
    EXPECT_EQ(restored.check().out, "UseOEMBackground\t1\t（无）\r\n");

    // The lock screen's default: none of its three policy values.
    Bench lockScreen;
    lockScreen.install(HostKind::enterprise, "1", "0");
    lockScreen.write();
    EXPECT_EQ(lockScreen.check().code, 0);
    // One of the three values is enough for a difference, and only that one is printed.
    lockScreen.p.registry.setDword(kLockScreenKey, "LockScreenImageStatus", 1);
    EXPECT_EQ(lockScreen.check().out, "LockScreenImageStatus\t1\t（无）\r\n");
}

// Without Back.jpg the built-in picture is drawn and encoded: -CHECK asks for the
// one -WRITE wrote, under the same byte limit, so the encoder gives the same bytes.
TEST(Check, TheBuiltInPictureIsAskedForAsWriteAskedForIt) {
    for (HostKind host : {HostKind::windows7, HostKind::enterprise}) {
        Bench b;
        b.install(host);
        // Removed after install() and before the write, so that both the write and the check have
        // to ask for the built-in picture.
        b.p.files.deleteFile("C:\\Tarvik\\Back.jpg");
        b.write();
        // A copy, because the check below adds its own request to the same record. The final
        // comparison expects the first request twice, with equal number and limit.
        const auto written = b.p.pictures.logonPicturesAsked;
        ASSERT_EQ(written.size(), 1u);
        // The limit depends on the target: 255999 bytes for the Windows 7 logon background, 16
        // times 2^20 = 16777216 for the lock screen.
        EXPECT_EQ(written[0].second, host == HostKind::windows7 ? 255999u : 16u << 20);
        EXPECT_EQ(b.check().code, 0);
        EXPECT_EQ(b.p.pictures.logonPicturesAsked, (std::vector<std::pair<int, uint64_t>>{written[0], written[0]}));
    }
}

// What the system has in place of one step, changed by hand, and the system's
// column of the line it gives ("" where it is not fixed).
struct HandChange {
    const char* how;
    std::function<void(fake::Platform&)> make;
    std::string system;
};

// Derives the changes from the step itself. A step without a value or bytes means "must be
// absent", so the one possible change is to put something there; a step that sets something can be
// missing, altered or longer, and a value can also have another type. The lambdas capture copies,
// since they run after this function has returned.
std::vector<HandChange> handChangesOf(const PlannedStep& step) {
    std::vector<HandChange> out;
    if (auto* v = std::get_if<PlannedValue>(&step)) {
        const std::string key = v->key, name = v->name;
        if (!v->value) {
            out.push_back({"left there", [=](auto& p) { p.registry.setText(key, name, "旧值"); }, "旧值"});
            return out;
        }
        // Gives the bytes as they are stored, so the changes below work on the exact data. The
        // data must not be empty, because its first byte is flipped.
        const EncodedValue e = encodeValue(fake::Ansi{}, *v->value, 0);
        std::vector<uint8_t> changed = e.data, longer = e.data;
        changed[0] ^= 1;
        longer.push_back(0);
        // A type that differs from the planned one in each case: plain text becomes expandable
        // text, and whatever else was planned, such as a number, becomes binary.
        const uint32_t other = e.type == REG_SZ_TYPE ? REG_EXPAND_SZ_TYPE : REG_BINARY_TYPE;
        out.push_back({"gone", [=](auto& p) { p.registry.keys[fake::foldCase(key)].erase(fake::foldCase(name)); },
                       "（无）"});
        out.push_back({"another type", [=](auto& p) { p.registry.set(key, name, other, e.data); }, ""});
        out.push_back({"a byte changed", [=](auto& p) { p.registry.set(key, name, e.type, changed); }, ""});
        out.push_back({"a byte more", [=](auto& p) { p.registry.set(key, name, e.type, longer); }, ""});
        return out;
    }
    // Throws if a step is neither a value nor a file, so a new kind of step fails here until it
    // gets changes of its own.
    const auto& f = std::get<PlannedFile>(step);
    const std::string path = f.path;
    if (!f.bytes) {
        out.push_back({"left there", [=](auto& p) { p.files.addFile(path, "left"); }, "存在"});
        return out;
    }
    std::string changed(f.bytes->begin(), f.bytes->end()), longer = changed + "x";
    // Flipping one bit in the middle keeps the size and, in a longer file, the start, so only a
    // comparison of the content can notice it.
    changed[changed.size() / 2] ^= 1;
    out.push_back({"gone", [=](auto& p) { p.files.files.erase(fake::foldCase(path)); }, "（无）"});
    out.push_back({"a byte changed", [=](auto& p) { p.files.addFile(path, changed); }, ""});
    out.push_back({"a byte more", [=](auto& p) { p.files.addFile(path, longer); }, ""});
    return out;
}

// -CHECK cannot part from -WRITE: on each kind of host, what -WRITE leaves
// matches, and each step of -WRITE's own plan, changed by hand, is one line. A
// step that the plan gains later is taken here as it is.
TEST(Check, EveryStepOfTheApplyChangedByHandIsOneLine) {
    struct Host {
        const char* name;
        HostKind host;
        const char* changeBack;
        const char* oemBackground;
        // Runs after install(), so it can also take away or extend what that put there.
        std::function<void(fake::Platform&)> before;  // the system as it was, and the installation files
    };
    const auto sized = [](fake::Platform& p) { p.files.addFile(kFolder + "background1024x768.jpg", "x"); };
    const auto noPicture = [](fake::Platform& p) { p.files.files.erase(fake::foldCase("C:\\Tarvik\\Back.jpg")); };
    const Host hosts[] = {
        {"windows 7 branded, a sized picture before", HostKind::windows7, "1", "1", sized},
        {"windows 7, the built-in picture", HostKind::windows7, "1", "1", noPicture},
        {"windows 7, the default restored", HostKind::windows7, "1", "0", [](auto&) {}},
        {"enterprise branded", HostKind::enterprise, "1", "1", [](auto&) {}},
        {"enterprise, its app too", HostKind::enterprise, "1", "1",
         [](auto& p) { p.profiles.files[fake::foldCase(kInstal)]["General"]["SupportAppURL"] = "ms-app:x"; }},
        {"enterprise, the built-in picture", HostKind::enterprise, "1", "1", noPicture},
        {"enterprise, the default restored", HostKind::enterprise, "1", "0", [](auto&) {}},
        {"pro", HostKind::pro, "1", "1", [](auto&) {}},
    };
    // Filled across all hosts, since no host alone has to contain every kind of step.
    std::set<std::string> kinds;  // of the steps met, so that none is left out unseen
    for (const Host& h : hosts) {
        SCOPED_TRACE(h.name);
        // Each bench is built the same way, so a plan made on one fits the systems of all the
        // others of that host.
        auto fresh = [&](Bench& b) {
            b.install(h.host, h.changeBack, h.oemBackground);
            h.before(b.p);
        };
        // Declared outside the block because it outlives the bench it was made on and drives the
        // loop below.
        ApplyPlan plan;
        {
            Bench b;
            fresh(b);
            b.p.system.arguments = "/AUTO -QUIET -WRITE";
            support::WiredForm w{b.p.services};
            startSequence(w);
            Input_INI(w, kInstal);
            // Planned before anything is written, on the state that fresh() also gives the later
            // benches. The same bench is then written and checked, which proves the match that the
            // single changes start from.
            plan = planApply(w);
            b.write();
            const Ended ended = b.check();
            EXPECT_EQ(ended.code, 0) << ended.out;
            EXPECT_EQ(ended.out, "相同：本机已带有此配置\r\n");
        }
        // An empty plan would let the loop below pass without testing anything.
        ASSERT_FALSE(plan.steps.empty());
        for (const PlannedStep& step : plan.steps) {
            const auto* v = std::get_if<PlannedValue>(&step);
            const auto* f = std::get_if<PlannedFile>(&step);
            const std::string what = v ? v->name : f->path;
            kinds.insert(std::string(v ? "value " : "file ") + ((v ? v->value.has_value() : f->bytes.has_value())
                                                                     ? "set" : "gone"));
            for (const HandChange& change : handChangesOf(step)) {
                SCOPED_TRACE(what + ", " + change.how);
                // A new system for every change: left in place, an earlier change would add its
                // own line to the output.
                Bench b;
                fresh(b);
                b.write();
                change.make(b.p);
                const Ended ended = b.check();
                EXPECT_EQ(ended.code, 1) << ended.out;
                // The first column is the value's name or the file's path. Where change.system is
                // empty, the match ends behind the tab and leaves the system's column open.
                EXPECT_EQ(ended.out.rfind(what + "\t" + change.system, 0), 0u) << ended.out;
                EXPECT_EQ(std::count(ended.out.begin(), ended.out.end(), '\n'), 1) << ended.out;
                EXPECT_EQ(ended.log, "");
            }
        }
    }
    // If one of the four were missing, a branch of handChangesOf would have gone untested although
    // every host passed.
    EXPECT_EQ(kinds, (std::set<std::string>{"file gone", "file set", "value gone", "value set"}));
}

// The exit code and the logged number must agree. 87 is the Windows code for an invalid parameter,
// given for each switch that cannot stand beside -CHECK.
TEST(Check, FailuresAreLoggedWithTheirNumbersAndNothingIsWritten) {
    struct Case {
        const char* arguments;
        std::function<void(fake::Platform&)> make;
        int code;
    };
    const Case cases[] = {
        {"/AUTO -QUIET -CHECK -WRITE", [](auto&) {}, 87},
        {"/AUTO -QUIET -BACKUP -CHECK", [](auto&) {}, 87},
        {"/AUTO -QUIET -CHECK -DEL", [](auto&) {}, 87},
        {"/AUTO -QUIET -CHECK -XML", [](auto&) {}, 87},
        // A picture that -WRITE refuses is refused here too.
        {"/AUTO -QUIET -CHECK",
         [](auto& p) { p.files.links.insert(fake::foldCase("C:\\Tarvik\\Back.jpg")); }, kLinkRefused},
        {"/AUTO -QUIET -CHECK", [](auto& p) { p.registry.unreadableKeys[fake::foldCase(kLogonBackgroundKey)] = 5; }, 5},
        {"/AUTO -QUIET -CHECK", [](auto& p) { p.files.unreachable.insert(fake::foldCase(kFolder)); }, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments + std::to_string(c.code));
        Bench b;
        b.install(HostKind::windows7);
        c.make(b.p);
        // The profile has not been applied here, so there are differences to tell. The output must
        // be empty all the same: a comparison that failed part of the way prints none of its
        // lines.
        const Ended ended = b.check(c.arguments);
        EXPECT_EQ(ended.code, c.code);
        EXPECT_EQ(ended.out, "");
        EXPECT_NE(ended.log.find("错误号码：" + std::to_string(c.code) + "\r\n"), std::string::npos) << ended.log;
    }
    // 1 is the answer "differs": a failure of that number (ERROR_INVALID_FUNCTION) ends with 51.
    {
        Bench b;
        b.install(HostKind::windows7);
        b.p.registry.unreadableKeys[fake::foldCase(kLogonBackgroundKey)] = 1;
        const Ended ended = b.check();
        // The exit code is moved to 51 so that a script cannot take the failure for "differs"; the
        // log keeps the real number.
        EXPECT_EQ(ended.code, 51);
        EXPECT_NE(ended.log.find("错误号码：1\r\n"), std::string::npos) << ended.log;
    }
    // Without -QUIET a failure opens the window, as every unattended failure does.
    Bench b;
    b.install(HostKind::windows7);
    // -1 means that runUnattended returned instead of ending the program.
    EXPECT_EQ(b.check("/AUTO -CHECK -DEL").code, -1);
}

}  // namespace
}  // namespace tarvik
