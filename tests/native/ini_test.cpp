/*
 * Checks how profile values are read, written and recognised, first through the ProfileFile and
 * Write_INI calls and then through profileText and profileValue alone. The fixture's fake platform
 * holds everything the calls touch: decoded keys in p.profiles.files, raw file bytes in
 * p.profiles.bytes, and shown messages and program ends in p.system. A test fills one of the two
 * profile stores, calls the code, then compares the returned text and what p.system recorded. A
 * value that can't be had shows as ProgramEnded plus one recorded message, while a caller's
 * mistake shows as Failure with a number.
 */
#include <gtest/gtest.h>

#include "fakes/fake_platform.hpp"
#include "support/forwarding.hpp"
#include "support/test_steps.hpp"
#include "sysaccess/ini.hpp"

namespace tarvik {
namespace {

// The default path for put and read. put folds its case to form the map key, while read hands it
// over as written.
const std::string kFile = "C:\\Tarvik\\OEM\\Preset\\A\\OEMINFO.INI";

// Knows one character, so that a missing conversion at the boundary shows:
// UTF-8 "中" is GBK D6 D0.
class GbkAnsi : public fake::Ansi {
public:
    // Three UTF-8 bytes become two, so byte counts differ on the two sides: "中中" is 6 bytes in
    // UTF-8 and 4 here. Text without the character passes unchanged.
    std::string toAnsi(std::string_view utf8) const override {
        return replace(std::string(utf8), "\xE4\xB8\xAD", "\xD6\xD0");
    }
    std::string fromAnsi(std::string_view ansi) const override {
        return replace(std::string(ansi), "\xD6\xD0", "\xE4\xB8\xAD");
    }

private:
    static std::string replace(std::string s, const std::string& from, const std::string& to) {
        // The search resumes behind the inserted text, so a replacement is not scanned again. For
        // "中中" the first hit at 0 shrinks to 2 bytes and the next search starts at 2, exactly on
        // the second character.
        for (size_t i = s.find(from); i != std::string::npos; i = s.find(from, i + to.size()))
            s.replace(i, from.size(), to);
        return s;
    }
};

class IniTest : public ::testing::Test {
protected:
    fake::Platform p;

    // Stores the value straight into the fake's table and so bypasses Write_INI and its
    // conversion; value must already be in the code page's bytes. A second put for the same key
    // overwrites the first.
    void put(const std::string& section, const std::string& key, const std::string& value,
             const std::string& path = kFile) {
        p.profiles.files[fake::foldCase(path)][section][key] = value;
    }
    std::string read(const std::string& key, int32_t length = 50, const std::string& section = "General",
                     const std::string& path = kFile) {
        // A new ProfileFile for each read, so nothing kept in the object can carry over from one
        // read to the next.
        return ProfileFile(p.services, path).read(section, key, length);
    }
};

// The length includes room for a terminating NUL, as with the Windows profile functions. Length 3
// therefore gives "ab" from "abc", and the 49-byte value is the longest that comes back whole at
// length 50.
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
        // The same key is overwritten on each turn, so the read that follows can only see this
        // case's value.
        put("General", "Model", c.value);
        EXPECT_EQ(read("Model", c.length), c.expected) << c.value << " / " << c.length;
    }
    EXPECT_TRUE(p.system.messages.empty());
}

// The cut is counted in bytes but must not leave half a character, because a lone lead byte would
// take the next byte as its partner when converted.
TEST_F(IniTest, CutInsideADoubleByteCharacterDropsItsLeadByte) {
    std::string thirty;
    for (int i = 0; i < 30; ++i) thirty += "\xD6\xD0";
    put("General", "Model", thirty);
    // 49 bytes hold 24 whole characters and the lead byte of the 25th.
    EXPECT_EQ(read("Model"), thirty.substr(0, 48));
    // A single-byte character in front moves the cut onto a character boundary.
    put("General", "Model", "x" + thirty);
    // 1 + 24 * 2 = 49 bytes fill the room exactly, so nothing has to be dropped here.
    EXPECT_EQ(read("Model"), "x" + thirty.substr(0, 48));
}

// A missing file, section or key is reported alike: one message with the names asked for, then the
// end of the program. The caller gets no value to go on with.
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
        // The fake collects over its whole life, so both records are reset to let the counts below
        // belong to this case alone.
        p.system.messages.clear();
        p.system.ends = 0;
        EXPECT_THROW(ProfileFile(p.services, c.path).read(c.section, c.key, 50), ProgramEnded) << c.key;
        // An assertion rather than an expectation, since the lines below index element 0 and would
        // read past an empty list.
        ASSERT_EQ(p.system.messages.size(), 1u);
        EXPECT_EQ(p.system.messages[0].text,
                  "分析配置文件时错误！\n\n区域：" + c.section + "\n键：" + c.key);
        EXPECT_EQ(p.system.messages[0].icon, 16);
        EXPECT_EQ(p.system.messages[0].title, "警告");
        EXPECT_EQ(p.system.ends, 1);
    }
}

// Lengths 1 and 0 leave no room for a single byte, so a returned length of zero can't be what
// marks a key as missing. The test fixes that present but empty and absent stay distinct even
// there.
TEST_F(IniTest, EmptyValueReadsAsEmptyTextAtEveryLength) {
    put("General", "Organization", "");
    for (int32_t length : {50, 3, 2, 1, 0}) {
        EXPECT_EQ(read("Organization", length), "") << length;
        // The same lengths still tell a missing key apart.
        EXPECT_THROW(read("Missing", length), ProgramEnded) << length;
    }
    // One end for the missing key at each of the five lengths; the reads of the empty value add
    // none.
    EXPECT_EQ(p.system.ends, 5);
}

// A negative length is refused with error 5 before the profile service's outcome matters, so the
// user sees no message and the program goes on.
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
    // An empty value is written as a value and does not delete the key: the read below returns ""
    // where a missing key would end the program.
    Write_INI(p.services, "General", "Organization", "", kFile);
    Write_INI(p.services, "General", "Model", "M1", kFile);
    EXPECT_EQ(read("Organization"), "");
    EXPECT_EQ(read("Model"), "M1");
    EXPECT_TRUE(p.system.messages.empty());

    // Switched on only after the successful writes, so the single message and the single end below
    // come from the refused write.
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
    // Only the code page conversion is swapped. The other services stay those of p, which is why
    // writes through os can be inspected in p.profiles and p.system.
    Session os = support::replaced(p.services, {.ansi = &gbk});
    // The path as it is, even with a letter that the code page has not.
    const std::string path = "C:\\中_한\\OEMINFO.INI";
    Write_INI(os, "中", "中", "中中", path);
    // at() throws when the path is absent, where operator[] would quietly add an empty entry.
    // Finding it also proves that the path reached the service unconverted.
    auto& stored = p.profiles.files.at(fake::foldCase(path));
    EXPECT_EQ(stored.at("\xD6\xD0").at("\xD6\xD0"), "\xD6\xD0\xD6\xD0");
    EXPECT_EQ(ProfileFile(os, path).read("中", "中", 50), "中中");
    // The message shows the caller's texts, not the code page's bytes.
    EXPECT_THROW(ProfileFile(os, path).read("中", "无", 50), ProgramEnded);
    EXPECT_EQ(p.system.messages.back().text, "分析配置文件时错误！\n\n区域：中\n键：无");
}

// Code page 936 for "中" only; every other character beyond ASCII becomes "?",
// as WideCharToMultiByte's default character does.
class OneCharacterGbk : public GbkAnsi {
public:
    // Runs on the base class's output, where the known character is already D6 D0, and replaces
    // what is still UTF-8. "Zoë" ends as "Zo?", because C3 AB counts as one character.
    std::string toAnsi(std::string_view utf8) const override {
        std::string known = GbkAnsi::toAnsi(utf8), out;
        for (size_t i = 0; i < known.size();) {
            const auto c = static_cast<unsigned char>(known[i]);
            // This test has to come before the general one, since D6 is also a valid lead byte of
            // a two-byte UTF-8 sequence. No confusion is possible: D0 can't be a continuation
            // byte, which lies in 80 to BF.
            if (c == 0xD6 && i + 1 < known.size() && static_cast<unsigned char>(known[i + 1]) == 0xD0) {
                out += known.substr(i, 2);
                i += 2;
            } else if (c >= 0x80) {
                out += '?';
                // The lead byte tells how long the sequence is, and skipping it whole gives one
                // "?" per character instead of one per byte.
                i += c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            } else {
                out += known[i++];
            }
        }
        return out;
    }
};

// Builds a UTF-16 LE file with its signature from ASCII text, putting the units of extra where a
// "*" stands. The units are written unchecked, so a NUL or half of a surrogate pair can be placed
// on purpose.
std::string utf16(std::string_view ascii, std::initializer_list<uint16_t> extra = {}) {
    std::string out = "\xFF\xFE";
    auto unit = [&](uint16_t u) { out += static_cast<char>(u & 0xFF), out += static_cast<char>(u >> 8); };
    for (char c : ascii) {
        if (c == '*') {
            for (uint16_t u : extra) unit(u);
        } else {
            unit(static_cast<uint8_t>(c));
        }
    }
    return out;
}

// The same profile saved by Notepad in each of its encodings reads alike, cut at
// 49 bytes of the code page, not of the file.
TEST_F(IniTest, UnicodeFilesReadAsTheSameValuesInTheCodePage) {
    GbkAnsi gbk;
    Session os = support::replaced(p.services, {.ansi = &gbk});
    std::string thirty;
    for (int i = 0; i < 30; ++i) thirty += "中";
    const std::string body = "[General]\r\nManufacturer=中中\r\nModel=" + thirty + "\r\nOwner=\r\n";
    std::string wide = "\xFF\xFE";
    // "中" is U+4E2D.
    for (char c : body) {
        // The loop goes byte by byte, so the first byte of "中" writes the whole unit, low byte
        // first, and its other two bytes are skipped below. This holds only while body has no
        // other character beyond ASCII.
        if (c == '\xE4') { wide += "\x2D\x4E"; continue; }
        if (c == '\xB8' || c == '\xAD') continue;
        wide += c;
        wide += '\0';
    }
    const std::pair<const char*, std::string> files[] = {
        {"UTF-8", body}, {"UTF-8 with a signature", "\xEF\xBB\xBF" + body}, {"UTF-16 LE", wide}};
    for (const auto& [name, bytes] : files) {
        // Goes into the raw bytes and not into the key table, so the program has to recognise the
        // encoding and find the key itself.
        p.profiles.bytes[fake::foldCase(kFile)] = bytes;
        EXPECT_EQ(ProfileFile(os, kFile).read("General", "Manufacturer", 50), "中中") << name;
        // The 30 characters take 60 bytes in the code page, and 49 bytes hold 24 whole ones. Back
        // in UTF-8 these are 24 * 3 = 72 bytes. The changed case of section and key must not
        // matter.
        EXPECT_EQ(ProfileFile(os, kFile).read("GENERAL", "model", 50), thirty.substr(0, 24 * 3)) << name;
        EXPECT_EQ(ProfileFile(os, kFile).read("General", "Owner", 50), "") << name;
        EXPECT_EQ(ProfileFile(os, kFile).readOptional("General", "SupportProvider", 50), std::nullopt) << name;
        EXPECT_THROW(ProfileFile(os, kFile).read("General", "Organization", 50), ProgramEnded) << name;
        EXPECT_EQ(p.system.messages.back().text, "分析配置文件时错误！\n\n区域：General\n键：Organization");
    }
    // Only the read of Organization ends the program, once per encoding; readOptional reports a
    // missing key as nullopt instead.
    EXPECT_EQ(p.system.ends, 3);
}

TEST_F(IniTest, AUnicodeValueTheCodePageCannotHoldEndsTheProgramNamingTheKey) {
    OneCharacterGbk gbk;
    Session os = support::replaced(p.services, {.ansi = &gbk});
    // The three files hold a letter outside the code page, a full surrogate pair and a lone half
    // of one. Each must end in the same message.
    for (const std::string& bytes : {std::string("[General]\nModel=中\nOwner=Zoë\n"),
                                    utf16("[General]\nModel=ok\nOwner=*\n", {0xD83D, 0xDE00}),
                                    utf16("[General]\nModel=ok\nOwner=*\n", {0xD83D})}) {
        p.profiles.bytes[fake::foldCase(kFile)] = bytes;
        // Only the value asked for is judged, so Model stays readable in a file whose Owner is
        // not.
        EXPECT_NE(ProfileFile(os, kFile).read("General", "Model", 50), "");
        EXPECT_THROW(ProfileFile(os, kFile).read("General", "Owner", 50), ProgramEnded);
        EXPECT_EQ(p.system.messages.back().text,
                  "分析配置文件时错误！\n\n区域：General\n键：Owner\n值含有系统代码页无法表示的字符");
    }
}

// A NUL ends a value in every form, as the service ends one in the code page's;
// a file that is no profile ends the program before any key, naming what it is.
TEST_F(IniTest, ANulEndsAValueAndAFileThatIsNoProfileEndsTheProgramUnread) {
    using namespace std::string_literals;
    // The s suffix keeps the text behind the NUL, which a plain literal would lose. The "中" is
    // needed too: a file of pure ASCII would be left to the service and not be read as UTF-8.
    const std::string utf8 = "[General]\nOwner=ab\0cd\nModel=中\n"s;
    p.profiles.bytes[fake::foldCase(kFile)] = utf8;
    EXPECT_EQ(ProfileFile(p.services, kFile).read("General", "Owner", 50), "ab");
    p.profiles.bytes[fake::foldCase(kFile)] = utf16("[General]\nOwner=A*B\n", {0});
    EXPECT_EQ(ProfileFile(p.services, kFile).read("General", "Owner", 50), "A");

    // 18 bytes of valid profile plus 71680 of padding exceed the limit of 65536. Owner is there to
    // be found, so the failure can only come from the size.
    p.profiles.bytes[fake::foldCase(kFile)] = "[General]\nOwner=x\n" + std::string(70 * 1024, ';');
    p.profiles.reads.clear();
    EXPECT_THROW(ProfileFile(p.services, kFile).read("General", "Owner", 50), ProgramEnded);
    EXPECT_EQ(p.system.messages.back().text, "分析配置文件时错误！\n\n文件大于64KB，不是配置文件");
    EXPECT_EQ(p.profiles.reads, std::vector<std::string>{"bytes " + kFile});  // never the service
}

// The forms' signatures and UTF-8's validity; which invalid bytes are damage and
// which are GBK is profile_encoding_test's.
TEST(ProfileText, OnlyTheThreeUnicodeFormsAreReadByTheProgram) {
    const fake::Ansi codePage;
    // Turns the result into one comparable value: the decoded text for a Unicode form, nullopt for
    // bytes left to the code page. An empty text and nullopt are thus different answers.
    auto text = [&](const std::string& bytes) -> std::optional<std::string> {
        const ProfileText t = profileText(codePage, std::vector<uint8_t>(bytes.begin(), bytes.end()));
        if (t.form == ProfileText::Form::Unicode) return t.text;
        EXPECT_EQ(t.form, ProfileText::Form::CodePage) << bytes;
        return std::nullopt;
    };
    struct Case { std::string bytes; std::optional<std::string> text; };
    // Rows with a NUL inside give their length explicitly, because construction from a bare
    // literal would stop at it. The signature alone is an empty Unicode text, not a file of the
    // code page.
    const Case cases[] = {
        {std::string("\xFF\xFE[\0A\0]\0", 8), std::string("[A]")},
        {"\xEF\xBB\xBF[A]", std::string("[A]")},
        {"\xEF\xBB\xBF", std::string()},
        {"[A]\nk=\xE4\xB8\xAD", std::string("[A]\nk=\xE4\xB8\xAD")},
        {"[A]\nk=v", std::nullopt},                  // ASCII alone: the code page's as ever
        {"[A]\nk=\xD6\xD0", std::nullopt},           // GBK
        {"k=\xC0\x80", std::nullopt},                // an overlong form
        {"k=\xED\xA0\x80", std::nullopt},            // a surrogate
        {"k=\xF4\x90\x80\x80", std::nullopt},        // beyond U+10FFFF
        {"k=\xE4\xB8", std::nullopt},                // cut short
        {std::string("\xFE\xFF\0[", 4), std::nullopt},               // UTF-16 BE is no form of ours
    };
    for (const Case& c : cases) EXPECT_EQ(text(c.bytes), c.text) << c.bytes;
    // The pair joins to 0x10000 + (0x3D << 10) + 0x200 = U+1F600, four bytes in UTF-8. A lone half
    // has no character of its own and becomes U+FFFD.
    EXPECT_EQ(text(utf16("*", {0xD83D, 0xDE00})), "\xF0\x9F\x98\x80");
    EXPECT_EQ(text(utf16("*", {0xDC00})), "\xEF\xBF\xBD");
}

TEST(ProfileText, KeysAreFoundAsTheProfileStringServiceFindsThem) {
    struct Case { const char* text; const char* section; const char* key; std::optional<std::string> value; };
    // Blanks around names and values are dropped, and one matching pair of quotes is removed while
    // the blanks inside it stay. Names must match whole, without regard to case. The first
    // matching key wins, and a second section of the same name is not searched. A key without "="
    // counts as missing, one with nothing behind it as empty.
    const Case cases[] = {
        {"[General]\r\nModel=M1\r\n", "General", "Model", "M1"},
        {"[general]\nMODEL=M1", "General", "Model", "M1"},
        {"  [ General ]  \n\t Model \t=  M 1 \t\n", "General", "Model", "M 1"},
        {"[General]\rModel=M1\r", "General", "Model", "M1"},
        {"[General]\nModel=\"  quoted  \"", "General", "Model", "  quoted  "},
        {"[General]\nModel='single'", "General", "Model", "single"},
        {"[General]\nModel=\"unmatched'", "General", "Model", "\"unmatched'"},
        {"[General]\nModel=\"", "General", "Model", "\""},
        {"[General]\nModel=a=b;c", "General", "Model", "a=b;c"},
        {"[General]\nModel=", "General", "Model", ""},
        {"[General]\nModel=first\nModel=second", "General", "Model", "first"},
        {"[General]\nModel", "General", "Model", std::nullopt},
        {"[General]\n;Model=x", "General", "Model", std::nullopt},
        {"Model=before\n[General]\n", "General", "Model", std::nullopt},
        {"[Other]\nModel=x\n[General]\nModel=y", "General", "Model", "y"},
        {"[General]\nOwner=x\n[General]\nModel=y", "General", "Model", std::nullopt},
        {"[General]\nModels=x\nModel=y", "General", "Model", "y"},
        {"[Generalist]\nModel=x", "General", "Model", std::nullopt},
        {"", "General", "Model", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(profileValue(c.text, c.section, c.key), c.value) << c.text;
}

}  // namespace
}  // namespace tarvik
