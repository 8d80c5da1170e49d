#include <gtest/gtest.h>

#include "fakes/fake_platform.hpp"
#include "form/form.hpp"
#include "profile/profile.hpp"
#include "startup/start.hpp"
#include "sysaccess/probe.hpp"

namespace tarvik {
namespace {

TEST(HasApi, LoadsAnUnloadedLibraryUnresolvedAndReleasesOnlyWhatItLoaded) {
    fake::Platform p;
    p.host.exports["version"] = {"GetFileVersionInfoA"};
    EXPECT_TRUE(Has_API(p.services, "GetFileVersionInfoA", "version"));
    EXPECT_EQ(p.host.log, (std::vector<std::string>{"load version 1", "free version"}));

    p.host.log.clear();
    EXPECT_FALSE(Has_API(p.services, "NoSuchEntry", "version"));
    EXPECT_EQ(p.host.log, (std::vector<std::string>{"load version 1", "free version"}));

    p.host.log.clear();
    EXPECT_TRUE(Has_API(p.services, "GetNativeSystemInfo", "kernel32"));
    EXPECT_FALSE(Has_API(p.services, "NoSuchEntry", "kernel32"));
    EXPECT_TRUE(p.host.log.empty());

    EXPECT_FALSE(Has_API(p.services, "Anything", "nosuchlib"));
    EXPECT_TRUE(p.host.log.empty());
}

TEST(Bitness, ArchitectureNineIs64AndAnyOtherIs32) {
    struct Case { uint16_t architecture; const char* text; int16_t bits; };
    for (const Case c : {Case{9, "64", 64}, Case{0, "32", 32}, Case{6, "32", 32}, Case{12, "32", 32}}) {
        fake::Platform p;
        p.host.architecture = c.architecture;
        p.services.OS_Bit = -1;
        EXPECT_EQ(Get_OSBIT(p.services), c.text);
        startUp(p.services);
        EXPECT_EQ(p.services.OS_Bit, c.bits) << c.architecture;
    }
}

TEST(Bitness, StartUpPreparesControlsAndGivesZeroWithoutNativeSystemInfo) {
    fake::Platform p;
    p.host.exports["kernel32"].erase("GetNativeSystemInfo");
    p.services.OS_Bit = 64;
    EXPECT_EQ(Get_OSBIT(p.services), "");
    startUp(p.services);
    EXPECT_EQ(p.services.OS_Bit, 0);
    ASSERT_FALSE(p.host.log.empty());
    EXPECT_EQ(p.host.log.front(), "init 8 512");
}

TEST(OsText, NumbersHaveSevenSignificantDigitsAndNoTrailingZeros) {
    struct Case { double value; const char* text; };
    const Case cases[] = {{6.1f, "6.1"}, {6.0f, "6"},       {0.0, "0"},         {819.2, "819.2"},
                          {1024, "1024"}, {6.3f, "6.3"}, {1234567, "1234567"}, {0.5, "0.5"}};
    for (const auto& c : cases) EXPECT_EQ(formatNumber(c.value), c.text) << c.value;

    EXPECT_EQ(formatOsText("Windows 7 Ultimate", 64, 6.1f), "Windows 7 Ultimate 64bit [6.1]");
    EXPECT_EQ(formatOsText("Windows 8", 32, 6.2f), "Windows 8 32bit [6.2]");
    EXPECT_EQ(formatOsText("Windows Vista", 32, 6.0f), "Windows Vista 32bit [6]");
    EXPECT_EQ(formatOsText("", 64, 0), " 64bit [0]");
}

TEST(OsText, VersionTextParsesWithADotOrGivesZero) {
    struct Case { const char* text; float value; };
    const Case cases[] = {{"6.1", 6.1f}, {"6.0", 6.0f}, {" 5.1 ", 5.1f}, {"10", 10.0f},
                          {"", 0},       {"six", 0},    {"6,1", 0},      {"6.1x", 0},  {"nan", 0}};
    for (const auto& c : cases) EXPECT_EQ(parseVersion(c.text), c.value) << c.text;
}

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
    const Case cases[] = {{"5.1", true, true},  {"5.2", true, true},  {"6.0", false, true},
                          {"6.1", false, false}, {"6.2", false, true}, {"6.3", false, true},
                          {"6.10", false, false}, {"junk", true, true}};
    for (const auto& c : cases) {
        setVersion(c.version);
        p.system.messages.clear();
        p.system.ends = 0;
        float v = probeVersion(p.services, key);
        bool ended = false;
        try {
            refuseOldHost(p.services, v);
        } catch (const ProgramEnded&) {
            ended = true;
        }
        EXPECT_EQ(ended, c.refused) << c.version;
        EXPECT_EQ(p.system.ends, c.refused ? 1 : 0) << c.version;
        if (c.refused) {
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

    p.services.OS_Bit = 32;
    setVersion("6.2");
    p.registry.setText(kWindowsNtCurrentVersionKey, "ProductName", "Windows 8 Pro");
    EXPECT_EQ(probeDescription(p.services, key, probeVersion(p.services, key)), "Windows 8 Pro 32bit [6.2]");

    p.registry.keys[fake::foldCase(kWindowsNtCurrentVersionKey)].erase("productname");
    p.registry.keys[fake::foldCase(kWindowsNtCurrentVersionKey)].erase("currentversion");
    EXPECT_EQ(probeDescription(p.services, key, probeVersion(p.services, key)), " 32bit [0]");
}

TEST_F(ProbeTest, UnknownBitnessLeavesTheVersionUnreadAndTheHostRefused) {
    p.services.OS_Bit = 0;
    EXPECT_THROW(probeVersion(p.services, key), Failure);
    EXPECT_EQ(probeDescription(p.services, key, 0), " 0bit [0]");
    EXPECT_THROW(refuseOldHost(p.services, 0), ProgramEnded);
}

TEST_F(ProbeTest, RedirectionGoesOffOnlyOn64BitHosts) {
    for (int16_t bits : {int16_t{64}, int16_t{32}, int16_t{0}}) {
        p.host.log.clear();
        p.services.OS_Bit = bits;
        disableRedirection(p.services);
        EXPECT_EQ(p.host.log, bits == 64 ? std::vector<std::string>{"redirection off"}
                                         : std::vector<std::string>{})
            << bits;
    }
}

// The whole start sequence stops at the refusal: nothing after it runs.
TEST(StartSequence, OldHostIsRefusedBeforeTheWindowIsFilled) {
    fake::Platform p;
    p.registry.setText(kWindowsNtCurrentVersionKey, "CurrentVersion", "5.1");
    p.registry.setText(kWindowsNtCurrentVersionKey, "ProductName", "Windows XP");
    p.services.OS_Bit = 32;
    Tarvik w(p.services);
    EXPECT_THROW(startSequence(w), ProgramEnded);
    EXPECT_EQ(w.L_OS.caption, "Windows XP 32bit [5.1]");
    ASSERT_EQ(p.system.messages.size(), 1u);
    EXPECT_EQ(p.system.messages[0].text, "不支持您的操作系统！");
    EXPECT_EQ(w.Combo1.count(), 0);
    EXPECT_TRUE(p.host.log.empty());
}

}  // namespace
}  // namespace tarvik
