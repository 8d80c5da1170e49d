#include "pictures/logon_picture.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "resources/resource_ids.hpp"

namespace tarvik {
namespace {

// The generator is CPython's: these are random.Random(seed)'s own first values.
TEST(PythonRandom, GivesPythonsSequenceForAnIntegerSeed) {
    PythonRandom grain(1920 * 1080);
    EXPECT_EQ(grain.next(), 0xc6bcba12u);
    EXPECT_EQ(grain.next(), 0x58f7a147u);
    PythonRandom lights(1024);
    EXPECT_DOUBLE_EQ(lights.random(), 0.7970515714521261);
    EXPECT_DOUBLE_EQ(lights.random(), 0.4834988702079559);
}

uint32_t fnv1aOfRgb(const std::vector<uint8_t>& bgra) {
    uint32_t hash = 0x811c9dc5u;
    for (size_t at = 0; at < bgra.size(); at += 4)
        for (size_t channel : {2, 1, 0}) hash = (hash ^ bgra[at + channel]) * 0x01000193u;
    return hash;
}

// Figures from resources/make_resources.py's logon_picture(size): pixels at the
// corners, the large light's centre, the ribbons and the middle, and the FNV-1a
// hash of all R, G, B bytes in order (a single changed bit anywhere shows).
TEST(LogonPicture, IsTheResourceScriptsDrawingAtEverySize) {
    struct Point { int x, y; std::array<int, 3> rgb; };
    struct Case { int id, w, h; uint32_t hash; std::vector<Point> points; };
    const Case cases[] = {
        {TARVIK_LOGON_4X3, 1024, 768, 0xf2de846cu,
         {{0, 0, {8, 30, 64}}, {1023, 767, {88, 162, 162}}, {737, 230, {37, 96, 136}},
          {512, 445, {39, 110, 142}}, {341, 384, {26, 91, 126}}, {7, 767, {88, 163, 163}}}},
        {TARVIK_LOGON_16X10, 1440, 900, 0x236b1e19u,
         {{0, 0, {4, 26, 60}}, {1439, 899, {90, 164, 164}}, {1036, 270, {41, 101, 140}},
          {720, 522, {37, 107, 140}}, {480, 450, {20, 83, 118}}, {7, 899, {85, 160, 160}}}},
        {TARVIK_LOGON_16X9, 1920, 1080, 0x2910470au,
         {{0, 0, {7, 29, 63}}, {1919, 1079, {89, 163, 163}}, {1382, 324, {34, 94, 133}},
          {960, 626, {38, 108, 141}}, {640, 540, {18, 81, 116}}, {7, 1079, {88, 163, 163}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        ASSERT_EQ(logonPictureSize(c.id), (std::pair{c.w, c.h}));
        const std::vector<uint8_t> drawn = drawLogonPicture(c.w, c.h);
        ASSERT_EQ(drawn.size(), size_t(c.w) * c.h * 4);
        for (const Point& p : c.points) {
            const uint8_t* px = &drawn[(size_t(p.y) * c.w + p.x) * 4];
            EXPECT_EQ((std::array<int, 4>{px[2], px[1], px[0], px[3]}),
                      (std::array<int, 4>{p.rgb[0], p.rgb[1], p.rgb[2], 255}))
                << p.x << "," << p.y;
        }
        EXPECT_EQ(fnv1aOfRgb(drawn), c.hash);
    }
    EXPECT_EQ(logonPictureSize(TARVIK_SPLASH), std::nullopt);
}

// The light comes from above-right and the grain is only grain: each picture is
// darkest at the top and lightest at the bottom, and the same size drawn twice
// gives the same bytes (-CHECK compares them with the written file).
TEST(LogonPicture, RunsDarkToLightAndIsTheSameEachTime) {
    const std::vector<uint8_t> first = drawLogonPicture(64, 48);
    EXPECT_EQ(drawLogonPicture(64, 48), first);
    auto rowBrightness = [&](int y) {
        long sum = 0;
        for (int x = 0; x < 64; ++x)
            for (int k = 0; k < 3; ++k) sum += first[(size_t(y) * 64 + x) * 4 + k];
        return sum;
    };
    EXPECT_LT(rowBrightness(0), rowBrightness(24));
    EXPECT_LT(rowBrightness(24), rowBrightness(47));
}

}  // namespace
}  // namespace tarvik
