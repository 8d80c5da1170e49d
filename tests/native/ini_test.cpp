#include <gtest/gtest.h>

#include "fakes/fake_platform.hpp"
#include "support/forwarding.hpp"
#include "sysaccess/ini.hpp"

namespace tarvik {
namespace {

const std::string kFile = "C:\\Tarvik\\OEM\\Preset\\A\\OEMINFO.INI";

// Knows one character, so that a missing conversion at the boundary shows:
// UTF-8 "中" is GBK D6 D0.
class GbkAnsi : public fake::Ansi {
public:
    std::string toAnsi(std::string_view utf8) const override {
        return replace(std::string(utf8), "\xE4\xB8\xAD", "\xD6\xD0");
    }
    std::string fromAnsi(std::string_view ansi) const override {
        return replace(std::string(ansi), "\xD6\xD0", "\xE4\xB8\xAD");
    }

private:
    static std::string replace(std::string s, const std::string& from, const std::string& to) {
        for (size_t i = s.find(from); i != std::string::npos; i = s.find(from, i + to.size()))
            s.replace(i, from.size(), to);
        return s;
    }
};

class IniTest : public ::testing::Test {
protected:
    fake::Platform p;

    void put(const std::string& section, const std::string& key, const std::string& value,
             const std::string& path = kFile) {
        p.profiles.files[fake::foldCase(path)][section][key] = value;
    }
    std::string read(const std::string& key, int32_t length = 50, const std::string& section = "General",
                     const std::string& path = kFile) {
        return Read_INI(p.services, section, key, length, path);
    }
};

TEST_F(IniTest, ReadsAtMostLengthMinusOneBytes) {
    struct Case { std::string value; int32_t length; std::string expected; };
    const std::string sixty(60, 'a'), fortyNine(49, 'b');
    const Case cases[] = {
        {"Tarvik", 50, "Tarvik"},
        {sixty, 50, std::string(49, 'a')},
        {fortyNine, 50, fortyNine},
        {"abc", 3, "ab"},
        {"abc", 2, "a"},
    };
    for (const auto& c : cases) {
        put("General", "Model", c.value);
        EXPECT_EQ(read("Model", c.length), c.expected) << c.value << " / " << c.length;
    }
    EXPECT_TRUE(p.system.messages.empty());
}

TEST_F(IniTest, CutInsideADoubleByteCharacterDropsItsLeadByte) {
    std::string thirty;
    for (int i = 0; i < 30; ++i) thirty += "\xD6\xD0";
    put("General", "Model", thirty);
    // 49 bytes hold 24 whole characters and the lead byte of the 25th.
    EXPECT_EQ(read("Model"), thirty.substr(0, 48));
    // A single-byte character in front moves the cut onto a character boundary.
    put("General", "Model", "x" + thirty);
    EXPECT_EQ(read("Model"), "x" + thirty.substr(0, 48));
}

TEST_F(IniTest, MissingKeySectionOrFileEndsTheProgramNamingSectionAndKey) {
    put("General", "Model", "M");
    put("General", "Owner", "");
    struct Case { std::string section, key, path; };
    const Case cases[] = {
        {"General", "Organization", kFile},
        {"Other", "Model", kFile},
        {"General", "Model", "C:\\nowhere\\OEMINFO.INI"},
    };
    for (const auto& c : cases) {
        p.system.messages.clear();
        p.system.ends = 0;
        EXPECT_THROW(Read_INI(p.services, c.section, c.key, 50, c.path), ProgramEnded) << c.key;
        ASSERT_EQ(p.system.messages.size(), 1u);
        EXPECT_EQ(p.system.messages[0].text,
                  "分析配置文件时错误！\n\n区域：" + c.section + "\n键：" + c.key);
        EXPECT_EQ(p.system.messages[0].icon, 16);
        EXPECT_EQ(p.system.messages[0].title, "警告");
        EXPECT_EQ(p.system.ends, 1);
    }
}

TEST_F(IniTest, EmptyValueReadsAsEmptyTextAtEveryLength) {
    put("General", "Organization", "");
    for (int32_t length : {50, 3, 2, 1, 0}) {
        EXPECT_EQ(read("Organization", length), "") << length;
        // The same lengths still tell a missing key apart.
        EXPECT_THROW(read("Missing", length), ProgramEnded) << length;
    }
    EXPECT_EQ(p.system.ends, 5);
}

TEST_F(IniTest, NegativeLengthIsTheCallersErrorAndNoMessage) {
    put("General", "Model", "M");
    try {
        read("Model", -1);
        FAIL() << "no failure";
    } catch (const Failure& f) {
        EXPECT_EQ(f.number(), 5);
    }
    EXPECT_TRUE(p.system.messages.empty());
    EXPECT_EQ(p.system.ends, 0);
}

TEST_F(IniTest, WritesStoreTheValueAndAFailedWriteEndsTheProgram) {
    Write_INI(p.services, "General", "Organization", "", kFile);
    Write_INI(p.services, "General", "Model", "M1", kFile);
    EXPECT_EQ(read("Organization"), "");
    EXPECT_EQ(read("Model"), "M1");
    EXPECT_TRUE(p.system.messages.empty());

    p.profiles.refuseWrites = true;
    EXPECT_THROW(Write_INI(p.services, "General", "Owner", "O", kFile), ProgramEnded);
    ASSERT_EQ(p.system.messages.size(), 1u);
    EXPECT_EQ(p.system.messages[0].text, "写入失败");
    EXPECT_EQ(p.system.messages[0].icon, 48);
    EXPECT_EQ(p.system.messages[0].title, "消息");
    EXPECT_EQ(p.system.ends, 1);
}

TEST_F(IniTest, TextsCrossTheServiceInTheAnsiCodePageAndThePathInUtf8) {
    GbkAnsi gbk;
    Services os = support::replaced(p.services, {.ansi = &gbk});
    // The path as it is, even with a letter that the code page has not.
    const std::string path = "C:\\中_한\\OEMINFO.INI";
    Write_INI(os, "中", "中", "中中", path);
    auto& stored = p.profiles.files.at(fake::foldCase(path));
    EXPECT_EQ(stored.at("\xD6\xD0").at("\xD6\xD0"), "\xD6\xD0\xD6\xD0");
    EXPECT_EQ(Read_INI(os, "中", "中", 50, path), "中中");
    // The message shows the caller's texts, not the code page's bytes.
    EXPECT_THROW(Read_INI(os, "中", "无", 50, path), ProgramEnded);
    EXPECT_EQ(p.system.messages.back().text, "分析配置文件时错误！\n\n区域：中\n键：无");
}

}  // namespace
}  // namespace tarvik
