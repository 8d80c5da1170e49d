// The real ANSI code page (936 in the test prefixes) under the registry's encoding.
#include <gtest/gtest.h>

#include "platform/win32/win32.hpp"
#include "sysaccess/registry.hpp"

namespace tarvik {
namespace {

// Checks the codec between UTF-8 and the ANSI code page, and how encodeValue cuts a value that is
// too long. The expected bytes hold only under code page 936, so the first test makes sure of that
// before it converts.
TEST(RegistryAnsi, ConvertsThroughCodePage936AndKeepsNuls) {
    ASSERT_EQ(::GetACP(), 936u);
    auto ansi = win32::makeAnsiCodec();
    EXPECT_EQ(ansi->toAnsi("联想 PC"), "\xC1\xAA\xCF\xEB PC");
    EXPECT_EQ(ansi->fromAnsi("\xC1\xAA\xCF\xEB PC"), "联想 PC");
    EXPECT_EQ(ansi->toAnsi("ก"), "?");  // Thai has no place in 936
    EXPECT_EQ(ansi->toAnsi(std::string("a\0b", 3)), std::string("a\0b", 3));
    EXPECT_EQ(ansi->fromAnsi(std::string("a\0\xC1\xAA", 4)), std::string("a\0联", 5));
    EXPECT_EQ(ansi->toAnsi(""), "");
    EXPECT_TRUE(ansi->isLeadByte(0xC1));
    EXPECT_FALSE(ansi->isLeadByte('a'));
    EXPECT_FALSE(ansi->isLeadByte(0));
}

TEST(RegistryAnsi, LongDoubleByteTextIsCutBetweenCharacters) {
    auto ansi = win32::makeAnsiCodec();
    std::string odd = "a";
    for (int i = 0; i < 200; ++i) odd += "联";
    EncodedValue e = encodeValue(*ansi, odd, 0);
    // The 126 double-byte characters kept take 1 + 126 * 2 = 253 bytes and the NUL makes 254. In
    // UTF-8 each takes three bytes, hence 126 * 3 below.
    ASSERT_EQ(e.data.size(), 254u);
    EXPECT_EQ(e.data.back(), 0);
    std::string stored(e.data.begin(), e.data.end() - 1);
    EXPECT_EQ(ansi->fromAnsi(stored), odd.substr(0, 1 + 126 * 3));
}

}  // namespace
}  // namespace tarvik
