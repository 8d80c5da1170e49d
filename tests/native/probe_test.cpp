/*
 * Runs the host probe against a fake platform: whether a library has an entry, the host's bitness,
 * version, release and edition, and what the program then shows, offers or refuses. The tests set
 * registry values, exports or the architecture on the fake, call the probe, and read back texts,
 * messages and the log of host calls. startUp fills services.OS_Bit, on which the registry reads
 * depend: while it is 0 the values stay unread. The last tests run the start steps on a window, to
 * check where they stop and that the version key is opened once.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "fakes/fake_platform.hpp"
#include "form/form.hpp"
#include "profile/profile.hpp"
#include "startup/start.hpp"
#include "sysaccess/probe.hpp"
#include "sysaccess/registry.hpp"

namespace tarvik {
namespace {

// The log has to pair each load with a free, and show neither for a library that was loaded before
// the call.
TEST(HasApi, LoadsAnUnloadedLibraryUnresolvedAndReleasesOnlyWhatItLoaded) {
    fake::Platform p;
    p.host.exports["version"] = {"GetFileVersionInfoA"};
    EXPECT_TRUE(Has_API(p.services, "GetFileVersionInfoA", "version"));
    EXPECT_EQ(p.host.log, (std::vector<std::string>{"load version 1", "free version"}));

    p.host.log.clear();
    // A library that lacks the entry still has to be freed.
    EXPECT_FALSE(Has_API(p.services, "NoSuchEntry", "version"));
    EXPECT_EQ(p.host.log, (std::vector<std::string>{"load version 1", "free version"}));

    p.host.log.clear();
    // kernel32 is already in the process; a free here would give up a reference the call had not
    // taken.
    EXPECT_TRUE(Has_API(p.services, "GetNativeSystemInfo", "kernel32"));
    EXPECT_FALSE(Has_API(p.services, "NoSuchEntry", "kernel32"));
    EXPECT_TRUE(p.host.log.empty());

    // A library that cannot be loaded gives false and leaves nothing to free.
    EXPECT_FALSE(Has_API(p.services, "Anything", "nosuchlib"));
    EXPECT_TRUE(p.host.log.empty());
}

TEST(Bitness, Amd64AndArm64Are64AndAnyOtherIs32) {
    struct Case { uint16_t architecture; const char* text; int16_t bits; };
    // Of the codes tried, 9 and 12 give 64, while 0, 5 and 6 fall to 32.
    for (const Case c : {Case{9, "64", 64}, Case{12, "64", 64}, Case{0, "32", 32}, Case{6, "32", 32},
                         Case{5, "32", 32}}) {
        fake::Platform p;
        p.host.architecture = c.architecture;
        // -1 is no result expected here, so the check below shows that startUp wrote the field.
        p.services.OS_Bit = -1;
        EXPECT_EQ(Get_OSBIT(p.services), c.text);
        startUp(p.services);
        EXPECT_EQ(p.services.OS_Bit, c.bits) << c.architecture;
    }
}

TEST(Bitness, AnArm64HostIsA64BitHostInEveryStep) {
    fake::Platform p;
    p.host.architecture = 12;  // what IsWow64Process2 reports there, mapped
    p.services.OS_Bit = 0;
    startUp(p.services);
    ASSERT_EQ(p.services.OS_Bit, 64);
    p.registry.setText(kWindowsNtCurrentVersionKey, "CurrentVersion", "6.3");
    p.registry.setText(kWindowsNtCurrentVersionKey, "ProductName", "Windows 10 Pro");
    p.registry.setDword(kWindowsNtCurrentVersionKey, "CurrentMajorVersionNumber", 10);
    p.registry.setText(kWindowsNtCurrentVersionKey, "CurrentBuild", "22631");
    const float v = probeVersion(p.services, kWindowsNtCurrentVersionKey);
    // The major number 10 puts 10.0.22631 in place of 6.3, and the build turns the product name's
    // 10 into 11. No minor number was set, so it counts as 0.
    EXPECT_EQ(probeDescription(p.services, kWindowsNtCurrentVersionKey, v),
              "Windows 11 Pro 64bit [10.0.22631]");
    // The native registry view, and the native System32 for the program's own files.
    ASSERT_FALSE(p.registry.openedWith.empty());
    // 0x100 asks for the 64-bit view and 0x200 for the 32-bit one. Masking both shows that each
    // opening asked for the first and not the second.
    for (uint32_t access : p.registry.openedWith) EXPECT_EQ(access & 0x300u, 0x100u);
    // Emptied so that calls logged by the earlier steps do not mix with the one checked here.
    p.host.log.clear();
    disableRedirection(p.services);
    EXPECT_EQ(p.host.log, std::vector<std::string>{"redirection off"});
}

TEST(Bitness, StartUpPreparesControlsAndGivesZeroWithoutNativeSystemInfo) {
    fake::Platform p;
    p.host.exports["kernel32"].erase("GetNativeSystemInfo");
    // A stale 64 shows that startUp overwrites the field and does not keep what was there.
    p.services.OS_Bit = 64;
    // No answer is an empty text, which keeps an unknown host apart from a 32-bit one.
    EXPECT_EQ(Get_OSBIT(p.services), "");
    startUp(p.services);
    EXPECT_EQ(p.services.OS_Bit, 0);
    ASSERT_FALSE(p.host.log.empty());
    // Control setup has to be the first host call logged, and has to happen even though the
    // bitness stays unknown.
    EXPECT_EQ(p.host.log.front(), "init 8 512");
}

TEST(OsText, NumbersHaveSevenSignificantDigitsAndNoTrailingZeros) {
    struct Case { double value; const char* text; };
    // 6.1f widened to double is about 6.0999999; seven digits round that to 6.1, where more would
    // show the difference. 1234567 uses all seven.
    const Case cases[] = {{6.1f, "6.1"}, {6.0f, "6"},       {0.0, "0"},         {819.2, "819.2"},
                          {1024, "1024"}, {6.3f, "6.3"}, {1234567, "1234567"}, {0.5, "0.5"}};
    for (const auto& c : cases) EXPECT_EQ(formatNumber(c.value), c.text) << c.value;

    EXPECT_EQ(formatOsText("Windows 7 Ultimate", 64, 6.1f), "Windows 7 Ultimate 64bit [6.1]");
    EXPECT_EQ(formatOsText("Windows 8", 32, 6.2f), "Windows 8 32bit [6.2]");
    EXPECT_EQ(formatOsText("Windows Vista", 32, 6.0f), "Windows Vista 32bit [6]");
    // With no product name the text starts at the bitness, without a blank in front.
    EXPECT_EQ(formatOsText("", 64, 0), "64bit [0]");
}

TEST(OsText, VersionTextParsesWithADotOrGivesZero) {
    struct Case { const char* text; float value; };
    // Once outer blanks are gone, the whole text has to be one number: 6.1x gives 0 and not 6.1,
    // and so do a comma and nan. Results are compared exactly, so parsing has to round as a float
    // literal does.
    const Case cases[] = {{"6.1", 6.1f}, {"6.0", 6.0f}, {" 5.1 ", 5.1f}, {"10", 10.0f},
                          {"", 0},       {"six", 0},    {"6,1", 0},      {"6.1x", 0},  {"nan", 0}};
    for (const auto& c : cases) EXPECT_EQ(parseVersion(c.text), c.value) << c.text;
}

// Each test gets a fresh platform. Its defaults describe Windows 7 Ultimate, 64-bit, version 6.1,
// which is why a test can probe before it sets anything.
class ProbeTest : public ::testing::Test {
protected:
    ProbeTest() : key(kWindowsNtCurrentVersionKey) {}
    void setVersion(const std::string& v) {
        p.registry.setText(kWindowsNtCurrentVersionKey, "CurrentVersion", v);
    }
    fake::Platform p;
    std::string key;
};

TEST_F(ProbeTest, VersionGatesRefuseOldHostsAndOfferTheLogonPartOnlyOn61) {
    struct Case { const char* version; bool refused; bool logonOff; };
    // 6.0 is the lowest version let in, and 6.1 alone is offered the logon part. Versions are
    // compared as numbers, so 6.10 is 6.1; junk reads as 0 and is refused like an old host.
    const Case cases[] = {{"5.1", true, true},  {"5.2", true, true},  {"6.0", false, true},
                          {"6.1", false, false}, {"6.2", false, true}, {"6.3", false, true},
                          {"6.10", false, false}, {"junk", true, true}};
    for (const auto& c : cases) {
        setVersion(c.version);
        // The platform is shared by all cases of this test, so its messages and the count of
        // endings start again for each.
        p.system.messages.clear();
        p.system.ends = 0;
        float v = probeVersion(p.services, key);
        bool ended = false;
        try {
            // A refusal leaves by exception; it is caught here so that the messages can be checked
            // and the next case can run.
            refuseOldHost(p.services, v);
        } catch (const ProgramEnded&) {
            ended = true;
        }
        EXPECT_EQ(ended, c.refused) << c.version;
        EXPECT_EQ(p.system.ends, c.refused ? 1 : 0) << c.version;
        if (c.refused) {
            // Asserted, since the lines below index the first message.
            ASSERT_EQ(p.system.messages.size(), 1u) << c.version;
            EXPECT_EQ(p.system.messages[0].text, "不支持您的操作系统！");
            EXPECT_EQ(p.system.messages[0].icon, 64);
            EXPECT_EQ(p.system.messages[0].title, "Tarvik");
        } else {
            EXPECT_TRUE(p.system.messages.empty()) << c.version;
        }
        EXPECT_EQ(probeLogonScreenOff(v), c.logonOff) << c.version;
    }
}

TEST_F(ProbeTest, DescriptionNamesProductBitnessAndVersion) {
    EXPECT_EQ(probeDescription(p.services, key, probeVersion(p.services, key)), "Windows 7 Ultimate 64bit [6.1]");

    // The bitness is taken from services at each call, so changing the field is enough.
    p.services.OS_Bit = 32;
    setVersion("6.2");
    p.registry.setText(kWindowsNtCurrentVersionKey, "ProductName", "Windows 8 Pro");
    EXPECT_EQ(probeDescription(p.services, key, probeVersion(p.services, key)), "Windows 8 Pro 32bit [6.2]");

    // The fake keeps key paths folded and value names in lower case, so both must be given that
    // way for the value to go.
    p.registry.keys[fake::foldCase(kWindowsNtCurrentVersionKey)].erase("productname");
    p.registry.keys[fake::foldCase(kWindowsNtCurrentVersionKey)].erase("currentversion");
    // Missing values do not throw: the name is left out and the version counts as 0.
    EXPECT_EQ(probeDescription(p.services, key, probeVersion(p.services, key)), "32bit [0]");
}

TEST_F(ProbeTest, UnknownBitnessLeavesTheVersionUnreadAndTheHostRefused) {
    p.services.OS_Bit = 0;
    // probeVersion lets the failure out, while probeDescription leaves out the name it could not
    // read and still gives a text. A caller that goes on with version 0 meets the refusal.
    EXPECT_THROW(probeVersion(p.services, key), Failure);
    EXPECT_EQ(probeDescription(p.services, key, 0), "0bit [0]");
    EXPECT_THROW(refuseOldHost(p.services, 0), ProgramEnded);
}

TEST_F(ProbeTest, RedirectionGoesOffOnlyOn64BitHosts) {
    // An unknown bitness of 0 is treated like 32: redirection is left as it is.
    for (int16_t bits : {int16_t{64}, int16_t{32}, int16_t{0}}) {
        p.host.log.clear();
        p.services.OS_Bit = bits;
        disableRedirection(p.services);
        EXPECT_EQ(p.host.log, bits == 64 ? std::vector<std::string>{"redirection off"}
                                         : std::vector<std::string>{})
            << bits;
    }
}

// What real hosts write under CurrentVersion; Windows 10 and 11 keep "6.3" there.
struct RealHost {
    const char* name;
    const char* product;
    // Empty where the host has no such value. It is then not written to the registry at all, which
    // is not the same as writing 0.
    std::optional<uint32_t> major, minor;
    const char* build;
    const char* edition;
    int16_t bits;
    const char* description;
    // The part and whether it is honoured are separate answers: Windows 10 Pro has the lock screen
    // part, yet its edition does not honour the picture.
    LogonPart part;
    bool honoured;
};
// ProductName says Windows 10 on the Windows 11 hosts too, so the build decides: 21999 stays 10
// and 22000 becomes 11. Both 8.1 hosts keep [6.3], with a major number of 6 or with none.
const RealHost kRealHosts[] = {
    {"Windows 10 22H2 Pro", "Windows 10 Pro", 10, 0, "19045", "Professional", 64,
     "Windows 10 Pro 64bit [10.0.19045]", LogonPart::LockScreen, false},
    {"Windows 11 23H2 Pro", "Windows 10 Pro", 10, 0, "22631", "Professional", 64,
     "Windows 11 Pro 64bit [10.0.22631]", LogonPart::LockScreen, false},
    {"Windows 11 Enterprise", "Windows 10 Enterprise", 10, 0, "22631", "Enterprise", 64,
     "Windows 11 Enterprise 64bit [10.0.22631]", LogonPart::LockScreen, true},
    {"Windows 11 Home", "Windows 10 Home", 10, 0, "26100", "Core", 64,
     "Windows 11 Home 64bit [10.0.26100]", LogonPart::LockScreen, false},
    {"Windows 10 Pro, 32-bit", "Windows 10 Pro", 10, 0, "19045", "Professional", 32,
     "Windows 10 Pro 32bit [10.0.19045]", LogonPart::LockScreen, false},
    {"Windows 10 21H2 first build of 11", "Windows 10 Education", 10, 0, "22000", "Education", 64,
     "Windows 11 Education 64bit [10.0.22000]", LogonPart::LockScreen, true},
    {"Windows 10 last build before 11", "Windows 10 Enterprise LTSC 2021", 10, 0, "21999",
     "EnterpriseS", 64, "Windows 10 Enterprise LTSC 2021 64bit [10.0.21999]", LogonPart::LockScreen,
     true},
    {"Windows 8.1", "Windows 8.1 Pro", std::nullopt, std::nullopt, "9600", "Professional", 64,
     "Windows 8.1 Pro 64bit [6.3]", LogonPart::None, false},
    // Wine's own 8.1 writes the numbers 6 and 3, which real 8.1 hosts do not.
    {"Windows 8.1 with version numbers", "Windows 8.1", 6, 3, "9600", "", 32,
     "Windows 8.1 32bit [6.3]", LogonPart::None, false},
};

TEST_F(ProbeTest, RealHostsAreDescribedAsWhatTheyAre) {
    for (const auto& host : kRealHosts) {
        // One platform per host, so that a value missing from one is not left over from the host
        // before.
        fake::Platform q;
        q.services.OS_Bit = host.bits;
        q.registry.setText(key, "CurrentVersion", "6.3");
        q.registry.setText(key, "ProductName", host.product);
        if (host.major) q.registry.setDword(key, "CurrentMajorVersionNumber", *host.major);
        if (host.minor) q.registry.setDword(key, "CurrentMinorVersionNumber", *host.minor);
        q.registry.setText(key, "CurrentBuild", host.build);
        q.registry.setText(key, "EditionID", host.edition);
        float v = probeVersion(q.services, key);
        HostRelease release = probeRelease(q.services, key);
        // Whether the release is handed in or left for the probe to read, the text has to be the
        // same.
        EXPECT_EQ(probeDescription(q.services, key, v, release), host.description) << host.name;
        EXPECT_EQ(probeDescription(q.services, key, v), host.description) << host.name;
        EXPECT_EQ(logonPartFor(v, release), host.part) << host.name;
        EXPECT_EQ(honoursLockScreen(release.edition), host.honoured) << host.name;
        EXPECT_TRUE(isSupportedVersion(v)) << host.name;
    }
}

TEST(HostRelease, TheLockScreenPictureIsHonouredOnTheseEditionsOnly) {
    for (const char* edition : {"Enterprise", "EnterpriseN", "EnterpriseS", "EnterpriseG",
                                "Education", "EducationN", "IoTEnterprise", "IoTEnterpriseS",
                                "ServerStandard", "ServerDatacenter", "CloudEdition", "CloudEditionN"})
        EXPECT_TRUE(honoursLockScreen(edition)) << edition;
    // The whole name has to match, case included: enterprise, a leading blank and
    // ProfessionalEducation all fail.
    for (const char* edition : {"Core", "CoreN", "CoreSingleLanguage", "CoreCountrySpecific",
                                "Professional", "ProfessionalN", "ProfessionalEducation",
                                "ProfessionalWorkstation", "IoTCore", "", "enterprise", " Enterprise"})
        EXPECT_FALSE(honoursLockScreen(edition)) << edition;
}

TEST(HostRelease, OnlyAMajorNumberOfTenOrMoreMakesANewHost) {
    struct Case { std::optional<int32_t> major; int32_t build; bool ten, eleven; const char* text; };
    // Build 22631 alone makes no Windows 11: with no major number, or with 6, the text keeps its
    // name and 6.3. A major of 10 with build 0 still counts as Windows 10.
    const Case cases[] = {
        {std::nullopt, 22631, false, false, "Windows 10 Pro 64bit [6.3]"},
        {6, 22631, false, false, "Windows 10 Pro 64bit [6.3]"},
        {10, 0, true, false, "Windows 10 Pro 64bit [10.0.0]"},   // no readable build
        {10, 22631, true, true, "Windows 11 Pro 64bit [10.0.22631]"},
        {11, 30000, true, true, "Windows 11 Pro 64bit [11.0.30000]"},
    };
    for (const auto& c : cases) {
        HostRelease release{c.major, 0, c.build, "Professional"};
        EXPECT_EQ(isWindows10OrLater(release), c.ten) << c.text;
        EXPECT_EQ(isWindows11(release), c.eleven) << c.text;
        // 6.3 is passed for each case but shows up only where the major number is missing or below
        // 10.
        EXPECT_EQ(formatHostText("Windows 10 Pro", 64, 6.3f, release), c.text);
    }
    // A product name that is right already, or names no Windows 10, stays as it is.
    HostRelease eleven{10, 0, 22631, "Enterprise"};
    EXPECT_EQ(formatHostText("Windows 11 Enterprise", 64, 6.3f, eleven),
              "Windows 11 Enterprise 64bit [10.0.22631]");
    EXPECT_EQ(formatHostText("", 64, 6.3f, eleven), "64bit [10.0.22631]");
}

// The build from CurrentBuildNumber when CurrentBuild says none; no product name
// leaves no blank in front.
TEST(ProbeFallbacks, BuildNumberAndMissingProductName) {
    struct Case {
        const char* what;
        // nullopt leaves the value out of the registry, while a text is written as it stands, an
        // empty one included.
        std::optional<std::string> product, build, buildNumber;
        const char* description;
    };
    // CurrentBuild counts when its whole text is a number. 22631.1 is not, so CurrentBuildNumber
    // is taken; with x and y neither counts and the build is 0, which leaves the name at Windows
    // 10.
    const Case cases[] = {
        {"both builds", "Windows 10 Pro", "22631", "22631", "Windows 11 Pro 64bit [10.0.22631]"},
        {"no CurrentBuild", "Windows 10 Pro", std::nullopt, "22631", "Windows 11 Pro 64bit [10.0.22631]"},
        {"CurrentBuild no number", "Windows 10 Pro", "22631.1", "22631", "Windows 11 Pro 64bit [10.0.22631]"},
        {"CurrentBuild empty", "Windows 10 Pro", "", "19045", "Windows 10 Pro 64bit [10.0.19045]"},
        {"CurrentBuild wins", "Windows 10 Pro", "19045", "22631", "Windows 10 Pro 64bit [10.0.19045]"},
        {"neither a number", "Windows 10 Pro", "x", "y", "Windows 10 Pro 64bit [10.0.0]"},
        {"no ProductName", std::nullopt, "22631", std::nullopt, "64bit [10.0.22631]"},
        {"empty ProductName", "", std::nullopt, "19045", "64bit [10.0.19045]"},
    };
    const std::string key = kWindowsNtCurrentVersionKey;
    for (const auto& c : cases) {
        fake::Platform q;
        q.registry.setText(key, "CurrentVersion", "6.3");
        q.registry.setDword(key, "CurrentMajorVersionNumber", 10);
        // The fake starts with a product name of its own, which would otherwise stand in for the
        // missing one.
        q.registry.keys[fake::foldCase(key)].erase("productname");
        if (c.product) q.registry.setText(key, "ProductName", *c.product);
        if (c.build) q.registry.setText(key, "CurrentBuild", *c.build);
        if (c.buildNumber) q.registry.setText(key, "CurrentBuildNumber", *c.buildNumber);
        EXPECT_EQ(probeDescription(q.services, key, probeVersion(q.services, key)), c.description) << c.what;
    }
    // Before Windows 10 as well.
    fake::Platform q;
    q.registry.keys[fake::foldCase(key)].erase("productname");
    q.registry.setText(key, "CurrentVersion", "6.1");
    EXPECT_EQ(probeDescription(q.services, key, probeVersion(q.services, key)), "64bit [6.1]");
}

TEST_F(ProbeTest, UnreadableReleaseValuesKeepTheirDefaults) {
    p.registry.setText(key, "CurrentMajorVersionNumber", "10");  // a text, not the DWORD
    p.registry.setDword(key, "CurrentMinorVersionNumber", 0);
    p.registry.setText(key, "CurrentBuild", "22631.1");
    p.registry.setText(key, "EditionID", "Enterprise");
    // Each value fails by itself: an unusable major number or build does not keep the edition from
    // being read.
    HostRelease release = probeRelease(p.services, key);
    EXPECT_FALSE(release.major);
    EXPECT_EQ(release.build, 0);
    EXPECT_EQ(release.edition, "Enterprise");
    // Without a major number the version passed in decides, so 6.1 gives the Windows 7 part.
    EXPECT_EQ(logonPartFor(6.1f, release), LogonPart::Windows7Logon);

    // Without a bitness no read can be made; the probe still gives a release.
    p.registry.setDword(key, "CurrentMajorVersionNumber", 10);
    p.services.OS_Bit = 0;
    release = probeRelease(p.services, key);
    EXPECT_FALSE(release.major);
    EXPECT_EQ(release.edition, "");
}

// The whole start sequence stops at the refusal: nothing after it runs.
TEST(StartSequence, OldHostIsRefusedBeforeTheWindowIsFilled) {
    fake::Platform p;
    p.registry.setText(kWindowsNtCurrentVersionKey, "CurrentVersion", "5.1");
    p.registry.setText(kWindowsNtCurrentVersionKey, "ProductName", "Windows XP");
    p.services.OS_Bit = 32;
    Tarvik w(p.services);
    EXPECT_THROW(startSequence(w), ProgramEnded);
    // The caption is set before the refusal, so the description has to come first. The empty list
    // and log below show that the later steps did not run.
    EXPECT_EQ(w.L_OS.caption, "Windows XP 32bit [5.1]");
    ASSERT_EQ(p.system.messages.size(), 1u);
    EXPECT_EQ(p.system.messages[0].text, "不支持您的操作系统！");
    EXPECT_EQ(w.Combo1.count(), 0);
    EXPECT_TRUE(p.host.log.empty());
}

// Every value the probe takes (version, numbers, build, edition, product) comes
// from one opening of the version key, whichever of them the host has.
TEST(StartSequence, TheProbeOpensTheVersionKeyOnce) {
    struct Case { const char* build; const char* buildNumber; const char* caption; };
    for (const Case c : {Case{"22631", nullptr, "Windows 11 Enterprise 64bit [10.0.22631]"},
                         Case{nullptr, "19045", "Windows 10 Enterprise 64bit [10.0.19045]"}}) {
        fake::Platform p;
        const std::string key = kWindowsNtCurrentVersionKey;
        p.registry.setText(key, "CurrentVersion", "6.3");
        p.registry.setText(key, "ProductName", "Windows 10 Enterprise");
        p.registry.setDword(key, "CurrentMajorVersionNumber", 10);
        p.registry.setDword(key, "CurrentMinorVersionNumber", 0);
        // A null pointer leaves that value out, so the second host has to fall back to
        // CurrentBuildNumber.
        if (c.build) p.registry.setText(key, "CurrentBuild", c.build);
        if (c.buildNumber) p.registry.setText(key, "CurrentBuildNumber", c.buildNumber);
        p.registry.setText(key, "EditionID", "Enterprise");
        Tarvik w(p.services);
        hostSteps(w);
        EXPECT_EQ(w.L_OS.caption, c.caption);
        EXPECT_EQ(w.logonPart, LogonPart::LockScreen);
        EXPECT_TRUE(w.lockScreenEdition);
        // The fake records openings under the folded name. Opening the key again, for instance for
        // the fallback build, would make this 2.
        EXPECT_EQ(std::count(p.registry.opened.begin(), p.registry.opened.end(), fake::foldCase(key)), 1)
            << c.caption;
    }
}

}  // namespace
}  // namespace tarvik
