/*
 * Checks the bounds-checked readers over a byte span: fixed-width reads in both byte orders, the
 * holds test, and the slice and after cuts. The same six bytes serve both tests, so each expected
 * number can be read off kSix. The second test ties the readers to holds: wherever holds denies a
 * width, the reads of that width must give 0.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "platform/bytes.hpp"

namespace tarvik {
namespace {

const std::array<uint8_t, 6> kSix = {0x01, 0x02, 0x03, 0x04, 0xFE, 0xFF};

TEST(Bytes, ReadsLittleAndBigEndianInside) {
    const ByteSpan b(kSix);
    EXPECT_EQ(u8(b, 5), 0xFFu);
    EXPECT_EQ(le16(b, 0), 0x0201u);
    EXPECT_EQ(be16(b, 0), 0x0102u);
    EXPECT_EQ(le32(b, 0), 0x04030201u);
    EXPECT_EQ(be32(b, 0), 0x01020304u);
    // Offset 2 covers 03 04 FE FF, the last four bytes, so this read ends exactly at the end of
    // the span.
    EXPECT_EQ(le32(b, 2), 0xFFFE0403u);
    EXPECT_EQ(s16(b, 4), -2);
    EXPECT_EQ(s32(b, 2), static_cast<int32_t>(0xFFFE0403u));
}

// A read or a part that does not lie wholly inside gives 0 or nothing, however
// far its offset is, and an offset near the top cannot wrap back inside.
TEST(Bytes, NothingPastTheEnd) {
    const ByteSpan b(kSix);
    const struct {
        uint64_t at;
        bool u8, le16, le32;
    } cases[] = {
        {2, true, true, true},     {3, true, true, false},    {4, true, true, false},
        {5, true, false, false},   {6, false, false, false},  {UINT64_MAX - 1, false, false, false},
        {UINT64_MAX, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(holds(b, c.at, 1), c.u8) << c.at;
        EXPECT_EQ(holds(b, c.at, 2), c.le16) << c.at;
        EXPECT_EQ(holds(b, c.at, 4), c.le32) << c.at;
        if (!c.u8) {
            EXPECT_EQ(u8(b, c.at), 0u) << c.at;
        }
        if (!c.le16) {
            // The OR is 0 only when all three reads are 0.
            EXPECT_EQ(le16(b, c.at) | be16(b, c.at) | static_cast<uint32_t>(s16(b, c.at)), 0u) << c.at;
        }
        if (!c.le32) {
            EXPECT_EQ(le32(b, c.at) | be32(b, c.at) | static_cast<uint32_t>(s32(b, c.at)), 0u) << c.at;
        }
    }
    // Added in 64 bits, 2 + UINT64_MAX would wrap to 1 and seem to fit.
    EXPECT_FALSE(holds(b, 2, UINT64_MAX));
    EXPECT_TRUE(holds(b, 6, 0));
    EXPECT_EQ(slice(b, 4, 2).size(), 2u);
    EXPECT_TRUE(slice(b, 5, 2).empty());
    EXPECT_TRUE(slice(b, 1, UINT64_MAX).empty());
    EXPECT_EQ(after(b, 6).size(), 0u);
    EXPECT_EQ(after(b, 4).size(), 2u);
    EXPECT_TRUE(after(b, UINT64_MAX).empty());
}

}  // namespace
}  // namespace tarvik
