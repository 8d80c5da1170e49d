#include <gtest/gtest.h>

#include <cstring>

#include "fakes/fake_platform.hpp"
#include "platform/rules.hpp"
#include "sysaccess/ini.hpp"
#include "sysaccess/registry.hpp"

namespace tarvik {
namespace {

TEST(CodePage, Utf8TakesNoDefaultCharacterAndNoFlagsOthersTakeTheQuestionMark) {
    struct Case { uint32_t page; const char* defaultCharacter; };
    for (const Case c : {Case{936, "?"}, Case{1252, "?"}, Case{932, "?"}, Case{65001, nullptr},
                         Case{65000, nullptr}}) {
        const NarrowArguments call = narrowArguments(c.page);
        EXPECT_EQ(call.flags, 0u) << c.page;
        if (c.defaultCharacter)
            EXPECT_STREQ(call.defaultCharacter, c.defaultCharacter) << c.page;
        else
            EXPECT_EQ(call.defaultCharacter, nullptr) << c.page;
    }
}

TEST(CodePage, CharacterLengthsFollowTheCodePage) {
    struct Case { uint32_t page; unsigned char lead; bool dbcsLead; size_t bytes; };
    const Case cases[] = {
        {936, 0xC1, true, 2},    {936, 'A', false, 1},   {1252, 0xE9, false, 1},
        // IsDBCSLeadByte says no for every byte of UTF-8; its own lead bytes count.
        {65001, 'A', false, 1},  {65001, 0xC3, false, 2}, {65001, 0xE8, false, 3},
        {65001, 0xF0, false, 4}, {65001, 0x80, false, 1}, {65001, 0xFF, false, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(characterBytes(c.page, c.lead, c.dbcsLead), c.bytes) << c.page << " " << int(c.lead);
}

// The conversion of one code page as the real codec makes it, for text that is
// already in that code page's bytes (UTF-8 for 65001).
class CodePageAnsi : public fake::Ansi {
public:
    explicit CodePageAnsi(uint32_t page) : page_(page) {}
    bool isLeadByte(unsigned char b) const override {
        return page_ == 936 && b >= 0x81 && b <= 0xFE;
    }
    size_t characterBytes(unsigned char lead) const override {
        return tarvik::characterBytes(page_, lead, isLeadByte(lead));
    }

private:
    uint32_t page_;
};

// A profile value of 60 bytes read through the 50-byte buffer: 49 bytes at most,
// and never part of a character.
TEST(CodePage, TheProfileCapCountsTheCodePagesBytesAndKeepsWholeCharacters) {
    struct Case { uint32_t page; std::string value; std::string kept; };
    const std::string gbk = "\xC1\xAA";             // 联 in 936
    const std::string utf8 = "\xE8\x81\x94";        // 联 in UTF-8
    std::string gbkValue, utf8Value;
    for (int i = 0; i < 30; ++i) gbkValue += gbk;   // 60 bytes
    for (int i = 0; i < 20; ++i) utf8Value += utf8; // 60 bytes
    const Case cases[] = {
        {936, "A" + gbkValue, "A" + gbkValue.substr(0, 48)},
        {936, gbkValue, gbkValue.substr(0, 48)},
        {1252, std::string(60, '\xE9'), std::string(49, '\xE9')},
        {65001, utf8Value, utf8Value.substr(0, 48)},
        {65001, "A" + utf8Value, "A" + utf8Value.substr(0, 48)},
        {65001, "AB" + utf8Value, "AB" + utf8Value.substr(0, 45)},
    };
    for (const auto& c : cases) {
        fake::Platform p;
        CodePageAnsi ansi(c.page);
        Session os{Services{ansi, p.registry, p.profiles, p.files, p.pictures, p.system, p.host, p.dialogs}, 64, 0};
        p.profiles.files[fake::foldCase("C:\\Tarvik\\OEMINFO.INI")]["General"]["Model"] = c.value;
        EXPECT_EQ(ProfileFile(os, "C:\\Tarvik\\OEMINFO.INI").read("General", "Model", 50), c.kept)
            << c.page << " " << c.value.size();
    }
}

TEST(Machine, IsWow64Process2sMachinesAreArchitectures) {
    struct Case { uint16_t machine; std::optional<uint16_t> architecture; bool sixtyFour; };
    const Case cases[] = {{0x014C, 0, false}, {0x8664, 9, true}, {0xAA64, 12, true},
                          {0x01C4, 5, false}, {0x0200, std::nullopt, false}, {0, std::nullopt, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(architectureOfMachine(c.machine), c.architecture) << c.machine;
        if (c.architecture) {
            EXPECT_EQ(isSixtyFourBitArchitecture(*c.architecture), c.sixtyFour);
        }
    }
}

// ReplaceFileW as SMB redirectors and NAS servers refuse it: the file is moved
// into place instead; a refusal that is about the file itself counts.
TEST(PutInPlace, ARefusedReplacementOfAShareIsMadeAsAMove) {
    struct Case { bool plain; uint32_t replaceError; uint32_t moveError; uint32_t result; bool moved; };
    const Case cases[] = {
        {true, 0, 0, 0, false},
        {true, 50, 0, 0, true},   // ERROR_NOT_SUPPORTED
        {true, 1, 0, 0, true},    // ERROR_INVALID_FUNCTION
        {true, 87, 0, 0, true},   // ERROR_INVALID_PARAMETER
        {true, 2, 0, 0, true},    // gone meanwhile
        {true, 50, 5, 5, true},   // the move's own refusal is what counts then
        {true, 5, 0, 5, false},   // access denied: no move around it
        {true, 32, 0, 32, false}, // sharing violation: tried again by the caller
        {true, 1176, 0, 1176, false},  // ERROR_UNABLE_TO_REMOVE_REPLACED
        {false, 0, 0, 0, true},   // nothing there, or a link: a move from the start
        {false, 0, 112, 112, true},
    };
    for (const auto& c : cases) {
        int replaced = 0, moved = 0;
        uint32_t result = replaceOrMove(
            c.plain, [&] { ++replaced; return c.replaceError; }, [&] { ++moved; return c.moveError; });
        EXPECT_EQ(result, c.result) << c.replaceError;
        EXPECT_EQ(replaced, c.plain ? 1 : 0) << c.replaceError;
        EXPECT_EQ(moved, c.moved ? 1 : 0) << c.replaceError;
    }
}

}  // namespace
}  // namespace tarvik
