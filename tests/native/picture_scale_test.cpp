/*
 * Checks RowScaler, which takes rows in bands and gives padded 24-bit rows, and rowToBgra, which
 * turns a decoder's row into BGRA. Source pictures come from bgra as a function of x and y; scaled
 * feeds them to a scaler band by band, and at reads one channel of the result. The colours are
 * simple enough to work out the expected averages by hand, and the same picture is fed in
 * different bands or pixel widths where the result must not change.
 */
#include "pictures/picture_scale.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace tarvik {
namespace {

// BGRA rows of w x h, each pixel from colour(x, y) as {b, g, r}.
template <class Colour>
std::vector<uint8_t> bgra(int w, int h, Colour colour) {
    std::vector<uint8_t> rows;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto [b, g, r] = colour(x, y);
            rows.insert(rows.end(), {static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r), 0});
        }
    return rows;
}

std::vector<uint8_t> scaled(const std::vector<uint8_t>& rows, int w, int h, int tw, int th, int band) {
    RowScaler scaler(w, h, tw, th);
    // The last band is cut to what is left: 23 rows in bands of 5 go in as 5, 5, 5, 5 and 3.
    for (int y = 0; y < h; y += band)
        scaler.add(rows.data() + static_cast<size_t>(y) * w * 4, static_cast<size_t>(w) * 4, std::min(band, h - y));
    return scaler.rows();
}

uint8_t at(const std::vector<uint8_t>& out, int tw, int x, int y, int channel) {
    // Output rows are padded to 4 bytes: at a width of 10, 30 becomes 32. Channel 0 is blue, 1
    // green, 2 red.
    return out[((static_cast<size_t>(tw) * 3 + 3) & ~size_t{3}) * y + 3 * x + channel];
}

TEST(RowScaler, AFlatColourStaysItselfAtEverySizeAndBand) {
    struct Case { int w, h, tw, th; };
    for (const Case c : {Case{1, 1, 1024, 768}, Case{10000, 100, 1024, 768}, Case{600, 400, 1024, 768},
                         Case{1031, 777, 37, 11}, Case{3, 5, 3, 5}}) {
        // A flat colour shows up rounding loss: if an output pixel's weights did not add up to the
        // whole, 200 could come out as 199.
        const auto rows = bgra(c.w, c.h, [](int, int) { return std::array{200, 40, 90}; });
        for (int band : {1, 13}) {
            const auto out = scaled(rows, c.w, c.h, c.tw, c.th, band);
            ASSERT_EQ(out.size(), ((static_cast<size_t>(c.tw) * 3 + 3) & ~size_t{3}) * c.th);
            // The max keeps the step above zero: 11 / 13 is 0, and the loop would not end.
            for (int y = 0; y < c.th; y += std::max(1, c.th / 13))
                for (int x = 0; x < c.tw; x += std::max(1, c.tw / 17)) {
                    ASSERT_EQ(at(out, c.tw, x, y, 0), 200) << c.w << "x" << c.h << " band " << band;
                    ASSERT_EQ(at(out, c.tw, x, y, 1), 40);
                    ASSERT_EQ(at(out, c.tw, x, y, 2), 90);
                }
        }
    }
}

TEST(RowScaler, ShrinkingAveragesTheAreaCoveredAndGrowingIsLinear) {
    // 4 x 2 -> 2 x 1: each output is the mean of a 2 x 2 block.
    const auto blocks = bgra(4, 2, [](int x, int y) { return std::array{x < 2 ? 10 + 20 * y : 100 + 40 * y, 0, 0}; });
    const auto half = scaled(blocks, 4, 2, 2, 1, 1);
    // The left block has rows of 10 and 30, mean 20; the right one 100 and 140, mean 120.
    EXPECT_EQ(at(half, 2, 0, 0, 0), 20);
    EXPECT_EQ(at(half, 2, 1, 0, 0), 120);
    // 3 -> 2: output 0 covers pixel 0 and half of pixel 1.
    const auto thirds = scaled(bgra(3, 1, [](int x, int) { return std::array{0, 0, x == 0 ? 0 : x == 1 ? 90 : 210}; }),
                               3, 1, 2, 1, 1);
    // (0 + 90 / 2) / 1.5 = 30. Output 1 takes the other half of pixel 1: (90 / 2 + 210) / 1.5 =
    // 170.
    EXPECT_EQ(at(thirds, 2, 0, 0, 2), 30);
    EXPECT_EQ(at(thirds, 2, 1, 0, 2), 170);
    // 2 -> 4 across and down: the two ends kept, linear between them.
    const auto ramp = bgra(2, 2, [](int x, int y) { return std::array{x ? 255 : 0, y ? 255 : 0, 0}; });
    const auto grown = scaled(ramp, 2, 2, 4, 4, 1);
    // Output centres fall at -0.25, 0.25, 0.75 and 1.25 on the source's pixels 0 and 1. The outer
    // two are held at the ends; the inner ones give 63.75 and 191.25, rounded.
    const int expected[4] = {0, 64, 191, 255};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(at(grown, 4, i, 0, 0), expected[i]) << i;
        // Green varies with y alone, so this checks the downward direction.
        EXPECT_EQ(at(grown, 4, 0, i, 1), expected[i]) << i;
    }
}

TEST(RowScaler, TwentyFourBitRowsScaleAsTheirBgraDo) {
    const int w = 37, h = 23;
    const auto bgraRows = bgra(w, h, [](int x, int y) { return std::array{x * 7 % 256, y * 11 % 256, (x * y) % 256}; });
    std::vector<uint8_t> bgrRows;
    // 37 x 3 = 111 is padded to 112, so a reader that ignored the stride would slip by a byte per
    // row.
    const size_t stride = (w * 3 + 3) & ~3;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) bgrRows.push_back(bgraRows[(static_cast<size_t>(y) * w + x) * 4 + c]);
        bgrRows.resize(stride * (y + 1), 0);
    }
    RowScaler fromBgr(w, h, 10, 30);
    fromBgr.add(bgrRows.data(), stride, h, 3);
    // One call with all 23 rows has to equal bands of 5, while the width shrinks from 37 to 10 and
    // the height grows from 23 to 30.
    EXPECT_EQ(fromBgr.rows(), scaled(bgraRows, w, h, 10, 30, 5));
}

TEST(RowScaler, RowsAfterTheLastOutputRowAreIgnored) {
    const auto rows = bgra(2, 4, [](int, int) { return std::array{1, 2, 3}; });
    // Two source rows make the one output row, so it is complete before the extra rows come.
    RowScaler scaler(2, 2, 1, 1);
    scaler.add(rows.data(), 8, 4);  // two more rows than the source has
    EXPECT_EQ(scaler.rows()[0], 1);
    EXPECT_EQ(scaler.rows()[2], 3);
}

TEST(RowToBgra, EveryLayoutTheDecodersGive) {
    // Two pixels each: what they are as BGRA.
    const std::vector<uint32_t> palette = {0xFF102030, 0x80405060, 0xFF708090, 0xFFA0B0C0};
    using B = std::vector<uint8_t>;
    struct Case { RowFormat format; B in; B out; };
    // Packed pixels start at the high bits: 0b11100000 holds the 2-bit indexes 3 and 2. Grey is
    // stretched to 0..255, so 2-bit 1 and 2 give 85 and 170, and 4-bit 3 gives 51. 16-bit channels
    // come low byte first and keep their high byte: 34 12 gives 0x12. Formats without alpha come
    // out opaque, while Bgra32 keeps its 0.
    const Case cases[] = {
        {RowFormat::Indexed1, {0b01000000}, {0x30, 0x20, 0x10, 0xFF, 0x60, 0x50, 0x40, 0x80}},
        {RowFormat::Indexed2, {0b11100000}, {0xC0, 0xB0, 0xA0, 0xFF, 0x90, 0x80, 0x70, 0xFF}},
        {RowFormat::Indexed4, {0x17}, {0x60, 0x50, 0x40, 0x80, 0, 0, 0, 0xFF}},  // 7: past the palette
        {RowFormat::Indexed8, {3, 0}, {0xC0, 0xB0, 0xA0, 0xFF, 0x30, 0x20, 0x10, 0xFF}},
        {RowFormat::Gray1, {0b10000000}, {255, 255, 255, 255, 0, 0, 0, 255}},
        {RowFormat::Gray2, {0b01100000}, {85, 85, 85, 255, 170, 170, 170, 255}},
        {RowFormat::Gray4, {0xF3}, {255, 255, 255, 255, 51, 51, 51, 255}},
        {RowFormat::Gray8, {7, 200}, {7, 7, 7, 255, 200, 200, 200, 255}},
        {RowFormat::Gray16, {0x34, 0x12, 0xFF, 0xFE}, {0x12, 0x12, 0x12, 255, 0xFE, 0xFE, 0xFE, 255}},
        {RowFormat::Bgr24, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 255, 4, 5, 6, 255}},
        {RowFormat::Rgb24, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 255, 6, 5, 4, 255}},
        {RowFormat::Bgr32, {1, 2, 3, 0, 4, 5, 6, 9}, {1, 2, 3, 255, 4, 5, 6, 255}},
        {RowFormat::Bgra32, {1, 2, 3, 0, 4, 5, 6, 9}, {1, 2, 3, 0, 4, 5, 6, 9}},
        {RowFormat::Rgba32, {1, 2, 3, 0, 4, 5, 6, 9}, {3, 2, 1, 0, 6, 5, 4, 9}},
        {RowFormat::Rgb48, {0, 1, 0, 2, 0, 3, 0xFF, 4, 0xFF, 5, 0xFF, 6}, {3, 2, 1, 255, 6, 5, 4, 255}},
        {RowFormat::Rgba64, {0, 1, 0, 2, 0, 3, 0, 7, 0, 4, 0, 5, 0, 6, 0, 8}, {3, 2, 1, 7, 6, 5, 4, 8}},
        // C, M, Y, K: no ink is white, full black ink is black whatever else.
        {RowFormat::Cmyk32, {0, 0, 0, 0, 255, 0, 0, 0}, {255, 255, 255, 255, 255, 255, 0, 255}},
        {RowFormat::Cmyk32, {0, 255, 0, 255, 0, 0, 255, 0}, {0, 0, 0, 255, 0, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        // EE occurs in no expected row, so a byte left unwritten fails the comparison.
        B out(8, 0xEE);
        rowToBgra(c.format, c.in.data(), 2, palette, out.data());
        EXPECT_EQ(out, c.out) << static_cast<int>(c.format);
    }
}

}  // namespace
}  // namespace tarvik
