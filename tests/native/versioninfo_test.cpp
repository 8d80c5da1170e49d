/*
 * Builds version resource blocks byte by byte and checks what parseVersionResource makes of them.
 * A Shape holds the settings of one block, and its defaults describe a complete one for version
 * 2,0,0,17. A case changes a field or two and block() turns the result into bytes, so a wrong
 * answer points at that change. The first test takes blocks that must be read, the second takes
 * blocks that must give version zero.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/versioninfo.hpp"

namespace tarvik {
namespace {

void put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

struct Shape {
    std::u16string key = u"VS_VERSION_INFO";
    uint32_t signature = 0xFEEF04BDu;
    uint32_t fileMS = 0x00020000, fileLS = 0x00000011;  // 2,0,0,17
    uint32_t valueLength = 52;
    size_t children = 64;   // StringFileInfo and VarFileInfo after the fixed part
    int lengthDelta = 0;    // wLength against the bytes that follow
    size_t cut = 0;         // bytes taken off the end
};

// A VS_VERSIONINFO block laid out as the resource compiler lays it out.
std::vector<uint8_t> block(const Shape& s) {
    std::vector<uint8_t> b;
    put16(b, 0);
    put16(b, s.valueLength);
    put16(b, 0);
    for (char16_t c : s.key) put16(b, c);
    // This zero ends the key. With the default key the block is then 6 + 30 + 2 = 38 bytes, and
    // padding to a multiple of 4 puts the fixed part at 40.
    put16(b, 0);
    while (b.size() % 4) b.push_back(0);
    put32(b, s.signature);
    put32(b, 0x00010000);
    put32(b, s.fileMS);
    put32(b, s.fileLS);
    // Nine zero words after the four above make 13 * 4 = 52 bytes, the default valueLength.
    for (int i = 0; i < 9; ++i) put32(b, 0);
    b.resize(b.size() + s.children, 0xCC);
    // Known only now, so the first two bytes were held at 0. The default block gives 40 + 52 + 64
    // = 156.
    size_t length = b.size() + s.lengthDelta;
    b[0] = static_cast<uint8_t>(length);
    b[1] = static_cast<uint8_t>(length >> 8);
    // Cut after the length is stored, so the header still claims the bytes taken off.
    b.resize(b.size() - s.cut);
    return b;
}

TEST(VersionResource, FixedFileVersionGivesMajorMinorRevision) {
    struct Case { const char* what; Shape shape; int major, minor, revision; };
    Shape version1234;
    version1234.fileMS = 0x00010002;
    version1234.fileLS = 0x00030004;
    Shape widest;
    widest.fileMS = 0xFFFFFFFE;
    widest.fileLS = 0xFFFDFFFC;
    Shape bare;
    bare.children = 0;
    for (const Case& c : {Case{"Tarvik's own", Shape{}, 2, 0, 17},
                          Case{"1,2,3,4: the build number is not shown", version1234, 1, 2, 4},
                          Case{"words read unsigned", widest, 65535, 65534, 65532},
                          Case{"no children", bare, 2, 0, 17}}) {
        Version v = parseVersionResource(block(c.shape));
        EXPECT_EQ(v.major, c.major) << c.what;
        EXPECT_EQ(v.minor, c.minor) << c.what;
        EXPECT_EQ(v.revision, c.revision) << c.what;
    }
}

TEST(VersionResource, AnythingButAWholeBlockIsVersionZero) {
    struct Case { const char* what; Shape shape; };
    auto with = [](auto change) {
        Shape s;
        change(s);
        return s;
    };
    // The last case takes 136 of 156 bytes and leaves 20: the 6 header bytes and 7 units of the
    // key.
    const Case cases[] = {
        {"wrong signature", with([](Shape& s) { s.signature = 0xFEEF04BC; })},
        {"another key", with([](Shape& s) { s.key = u"VS_VERSION_INFX"; })},
        {"a shorter key", with([](Shape& s) { s.key = u"VS_VERSION"; })},
        {"no fixed part", with([](Shape& s) { s.valueLength = 0; })},
        {"fixed part too short", with([](Shape& s) { s.valueLength = 51; })},
        {"claims more than the resource holds", with([](Shape& s) { s.lengthDelta = 1; })},
        {"cut inside the fixed part", with([](Shape& s) { s.children = 0; s.cut = 4; })},
        {"cut inside the key", with([](Shape& s) { s.cut = 64 + 52 + 20; })},
    };
    for (const Case& c : cases) {
        Version v = parseVersionResource(block(c.shape));
        // The undamaged default would add up to 2 + 0 + 17 = 19, so a parser that overlooks the
        // damage fails here.
        EXPECT_EQ(v.major + v.minor + v.revision, 0) << c.what;
    }
    Version none = parseVersionResource({});
    EXPECT_EQ(none.major + none.minor + none.revision, 0);
}

}  // namespace
}  // namespace tarvik
