/*
 * Builds small picture files byte by byte and holds sniffPicture and checkPicture to the kind and
 * verdict expected of each, then tests a picture memo and two JPEG fitting searches. The builders
 * append numbers through le or be, in the format's byte order, and can claim sides without
 * carrying the pixels, so a PNG of 65535 x 65535 costs 33 bytes. The memo and the searches are
 * given lambdas in place of a real decoder or encoder. These record their calls, so the tests can
 * check how often they ran and, for the searches, with what arguments.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pictures/jpeg_quality.hpp"
#include "pictures/picture_check.hpp"
#include "pictures/picture_memo.hpp"

namespace tarvik {
namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first: le(b, 0x1234, 2) appends 34 12. Bytes above the nth are dropped, and n must be 4
// or less, since shifting a 32-bit value by 32 is undefined.
void le(Bytes& b, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// High byte first, as PNG and JPEG store numbers: be(b, 13, 4) appends 00 00 00 0D.
void be(Bytes& b, uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The signature and a header claiming these sides; what follows is the decoder's.
Bytes png(uint32_t width, uint32_t height, uint8_t depth = 8, uint8_t colourType = 6) {
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The length counts the chunk's data alone, not its name or CRC: 4 + 4 for the sides and five
    // single bytes make 13. A file cut to 20 bytes (8 of signature, 8 of length and name, 4 of
    // width) ends before the height.
    be(b, 13, 4);
    for (char c : std::string("IHDR")) b.push_back(static_cast<uint8_t>(c));
    be(b, width, 4);
    be(b, height, 4);
    for (uint8_t v : {depth, colourType, uint8_t{0}, uint8_t{0}, uint8_t{0}}) b.push_back(v);
    be(b, 0, 4);  // its CRC, which the decoder checks
    return b;
}

// A 32-bit icon image: its header (height counting the mask), rows, then the mask.
Bytes iconDib(int32_t side, size_t cut = 0) {
    Bytes b;
    for (uint32_t v : {40u, static_cast<uint32_t>(side), static_cast<uint32_t>(2 * side)}) le(b, v, 4);
    le(b, 1, 2);
    le(b, 32, 2);
    // Six zero fields fill the header to the 40 bytes it claims: 3 x 4, 2 x 2 and 6 x 4.
    for (int i = 0; i < 6; ++i) le(b, 0, 4);
    // One bit per pixel, each row padded to 4 bytes: a side of 16 gives 1 x 4 x 16 = 64 bytes.
    const size_t mask = ((side + 31) / 32) * 4 * side;
    // The cut comes off the end, so iconDib(16, 4) has all 1024 colour bytes but 60 of the mask's
    // 64.
    b.resize(b.size() + 4 * side * side + mask - cut, 0x7F);
    return b;
}

// Lays out a 6-byte header, a 16-byte entry per image, then the images in the same order, so that
// each entry's offset meets its own image.
Bytes icon(std::vector<Bytes> images) {
    Bytes b;
    le(b, 0, 2);
    le(b, 1, 2);
    le(b, static_cast<uint32_t>(images.size()), 2);
    // With two images the first starts at 6 + 32 = 38; a later one starts where the one before it
    // ends.
    uint32_t at = 6 + 16 * static_cast<uint32_t>(images.size());
    for (const Bytes& image : images) {
        // Width, height, colour count and a reserved byte. A zero side stands for 256 in this
        // format, so the true sides have to come from the image itself.
        for (uint8_t v : {0, 0, 0, 0}) b.push_back(v);
        le(b, 1, 2);
        le(b, 32, 2);
        le(b, static_cast<uint32_t>(image.size()), 4);
        le(b, at, 4);
        at += static_cast<uint32_t>(image.size());
    }
    for (const Bytes& image : images) b.insert(b.end(), image.begin(), image.end());
    return b;
}

// A little-endian TIFF of one page (or two) with these ImageWidth and ImageLength entries.
Bytes tiff(std::vector<std::pair<uint32_t, uint32_t>> pages, bool loop = false) {
    Bytes b = {'I', 'I', 42, 0};
    le(b, 8, 4);
    for (size_t i = 0; i < pages.size(); ++i) {
        const uint32_t ifd = static_cast<uint32_t>(b.size());
        le(b, 2, 2);
        for (auto [tag, value] : {std::pair{256u, pages[i].first}, std::pair{257u, pages[i].second}}) {
            // An entry takes 12 bytes. On the first page the second tag starts at byte 8 + 2 + 12
            // = 22, the byte that the case without a length overwrites, turning 0x101 into 0x199.
            le(b, tag, 2);
            le(b, 4, 2);  // LONG
            le(b, 1, 4);
            le(b, value, 4);
        }
        const bool last = i + 1 == pages.size();
        // A directory is 2 + 2 x 12 + 4 = 30 bytes, so the next page begins at ifd + 30. Zero ends
        // the chain; with loop set the last page points back at itself, and a reader without a
        // stop of its own would not finish.
        le(b, last ? (loop ? ifd : 0) : ifd + 30, 4);
    }
    return b;
}

// The last argument counts bytes, not rows. A 2 x 2 picture of 24 bits needs 16 of them, as each
// row's 6 bytes are padded to 8.
Bytes bitmapFile(int32_t width, int32_t height, size_t rows) {
    Bytes b = {'B', 'M'};
    le(b, static_cast<uint32_t>(54 + rows), 4);
    le(b, 0, 4);
    le(b, 54, 4);
    for (uint32_t v : {40u, static_cast<uint32_t>(width), static_cast<uint32_t>(height)}) le(b, v, 4);
    le(b, 1, 2);
    le(b, 24, 2);
    for (int i = 0; i < 6; ++i) le(b, 0, 4);
    b.resize(b.size() + rows, 0x20);
    return b;
}

TEST(CheckPicture, EveryKindIsCappedBeforeDecodingIconImagesIncluded) {
    using enum PictureCheck;
    struct Case { const char* name; Bytes bytes; PictureKind kind; PictureCheck expected; };
    // Where a picture is both too large and short of data, TooBig is expected: the 30000 x 30000
    // bitmap carries 16 bytes of rows. The sides therefore have to be judged before the data is
    // missed.
    const Case cases[] = {
        {"png", png(640, 480), PictureKind::Png, Sound},
        {"png of 65535 x 65535", png(65535, 65535), PictureKind::Png, TooBig},
        {"png of 0 x 10", png(0, 10), PictureKind::Png, Broken},
        {"png cut in its header", [] { Bytes b = png(8, 8); b.resize(20); return b; }(), PictureKind::Png, Broken},
        {"icon of a bitmap", icon({iconDib(16)}), PictureKind::Icon, Sound},
        {"icon of a bitmap and a png", icon({iconDib(16), png(256, 256)}), PictureKind::Icon, Sound},
        {"icon holding a 65535 x 65535 png", icon({png(65535, 65535)}), PictureKind::Icon, TooBig},
        {"icon's second image a huge png", icon({iconDib(16), png(40000, 40000)}), PictureKind::Icon, TooBig},
        {"icon's bitmap without its mask", icon({iconDib(16, 4)}), PictureKind::Icon, Broken},
        {"icon's bitmap claiming 30000 pixels a side", [] {
             // Width is at bytes 4 to 7 and the doubled height at 8 to 11, low byte first: 30 75
             // is 0x7530 = 30000 and 60 EA is 0xEA60 = 60000. The pixels stay those of a side of
             // 16.
             Bytes b = iconDib(16);
             b[4] = 0x30, b[5] = 0x75, b[8] = 0x60, b[9] = 0xEA;  // 30000 x 60000
             return icon({b});
         }(), PictureKind::Icon, TooBig},
        {"icon image past the file", [] { Bytes b = icon({iconDib(16)}); b.resize(b.size() - 1); return b; }(),
         PictureKind::Icon, Broken},
        {"tiff", tiff({{800, 600}}), PictureKind::Tiff, Sound},
        {"tiff, second page huge", tiff({{800, 600}, {70000, 70000}}), PictureKind::Tiff, TooBig},
        {"tiff without its length", [] { Bytes b = tiff({{800, 600}}); b[22] = 0x99; return b; }(),
         PictureKind::Tiff, Broken},
        {"tiff, pages in a loop", tiff({{8, 8}}, true), PictureKind::Tiff, Broken},
        {"bitmap", bitmapFile(2, 2, 16), PictureKind::Bitmap, Sound},
        {"bitmap shorter than its rows", bitmapFile(2, 2, 8), PictureKind::Bitmap, Broken},
        {"bitmap of 30000 x 30000", bitmapFile(30000, 30000, 16), PictureKind::Bitmap, TooBig},
        {"text", {'h', 'e', 'l', 'l', 'o'}, PictureKind::Other, Broken},
    };
    for (const Case& c : cases) {
        // The kind is expected of cut and oversized files too, so sniffing must not depend on the
        // file being whole.
        EXPECT_EQ(sniffPicture(c.bytes), c.kind) << c.name;
        EXPECT_EQ(checkPicture(c.bytes), c.expected) << c.name;
    }
}

// A JPEG's start and frame header: `components` of `precision` bits.
Bytes jpegFrame(uint32_t width, uint32_t height, uint8_t components, uint8_t precision = 8) {
    Bytes b = {0xFF, 0xD8, 0xFF, 0xC0};
    // This length counts its own two bytes: 2 + 1 + 2 + 2 + 1 = 8, and 3 more per component, so 17
    // for three.
    be(b, 8 + 3u * components, 2);
    b.push_back(precision);
    // A frame header stores the height before the width, the reverse of PNG.
    be(b, height, 2);
    be(b, width, 2);
    b.push_back(components);
    for (uint8_t i = 0; i < components; ++i)
        for (uint8_t v : {static_cast<uint8_t>(i + 1), uint8_t{0x11}, uint8_t{0}}) b.push_back(v);
    // A scan header holding nothing but its length, one byte of scan data, then the end marker.
    for (uint8_t v : {0xFF, 0xDA, 0x00, 0x02, 0x00, 0xFF, 0xD9}) b.push_back(v);
    return b;
}

// What a decoder holds counts, not only the pixels: 16-bit channels are held as
// they are, so such a picture may have fewer of them.
TEST(CheckPicture, ThePixelsADecoderWouldHoldAreCapped) {
    using enum PictureCheck;
    struct Case { const char* name; Bytes bytes; PictureCheck expected; };
    // The sides lie around the limits. 4000 x 4000 at 8 bytes a pixel is 128,000,000 bytes and
    // passes; 4200 x 4000 is 134,400,000 and does not. 16384 x 2441 is 39,993,344 pixels, fine as
    // one grey byte each but too much as 16-bit RGB. A 4000 x 4000 bitmap is refused though a
    // 16-bit PNG of those sides passes, so bitmaps meet a tighter limit.
    const Case cases[] = {
        {"16-bit RGB png of 16384 x 2441", png(16384, 2441, 16, 2), TooBig},
        {"8-bit grey png of 16384 x 2441", png(16384, 2441, 8, 0), Sound},
        {"8-bit RGB png of 6000 x 4000", png(6000, 4000, 8, 2), Sound},
        {"16-bit RGBA png of 4000 x 4000", png(4000, 4000, 16, 6), Sound},
        {"16-bit RGBA png of 4200 x 4000", png(4200, 4000, 16, 6), TooBig},
        {"RGB jpeg of 6000 x 4000", jpegFrame(6000, 4000, 3), Sound},
        {"CMYK jpeg of 6000 x 4000", jpegFrame(6000, 4000, 4), Sound},
        {"12-bit RGB jpeg of 6000 x 4000", jpegFrame(6000, 4000, 3, 12), TooBig},
        {"grey jpeg of 8000 x 5000", jpegFrame(8000, 5000, 1), Sound},
        {"RGB jpeg of 8000 x 5000", jpegFrame(8000, 5000, 3), TooBig},
        {"bitmap of 3000 x 3000", bitmapFile(3000, 3000, 3000u * 3 * 3000), Sound},
        {"bitmap of 4000 x 4000", bitmapFile(4000, 4000, 4000u * 3 * 4000), TooBig},
    };
    for (const Case& c : cases) EXPECT_EQ(checkPicture(c.bytes), c.expected) << c.name;
    EXPECT_EQ(jpegPixels(jpegFrame(6000, 4000, 3)), 24'000'000);
    // Bytes that are not a JPEG count as 0 pixels, whatever sides they claim.
    EXPECT_EQ(jpegPixels(png(6000, 4000)), 0);
}

TEST(PictureMemo, BytesDecodeOnceWhileThePictureIsHeldOtherBytesAndFailuresAgain) {
    PictureMemo memo;
    int decoded = 0;
    struct P : Picture {
        int width() const override { return 1; }
        int height() const override { return 1; }
    };
    auto decode = [&](std::span<const uint8_t> b) -> PictureRef {
        ++decoded;
        // A decoder that throws leaves nothing to keep, so empty input has to reach it on each
        // call: two calls take the count from 2 to 4.
        if (b.empty()) throw Failure(481, "无效图片");
        return std::make_shared<P>();
    };
    const Bytes logo = {1, 2, 3}, other = {1, 2, 4};
    PictureRef first = memo.get(logo, decode);
    // The copy has its own address, so getting the same handle shows that the lookup goes by
    // content.
    EXPECT_EQ(memo.get(Bytes(logo), decode), first);
    EXPECT_EQ(decoded, 1);
    PictureRef second = memo.get(other, decode);
    EXPECT_NE(second, first);
    EXPECT_EQ(decoded, 2);
    for (int i = 0; i < 2; ++i) EXPECT_THROW(memo.get(Bytes{}, decode), Failure);
    EXPECT_EQ(decoded, 4);
    // Let go of, a picture is gone with its handles; its bytes decode anew.
    std::weak_ptr<const Picture> gone = first;
    // This was the last strong handle. If the memo held one of its own, the picture would not
    // expire here.
    first.reset();
    EXPECT_TRUE(gone.expired());
    memo.get(logo, decode);
    EXPECT_EQ(decoded, 5);
}

TEST(BestFittingJpeg, TheHighestQualityThatFitsOrNone) {
    // An encoder whose output grows by 10 bytes per step of quality.
    std::vector<int> tried;
    // The bytes carry the quality as their value, so the result itself tells which encoding was
    // returned.
    auto encode = [&](int quality) {
        tried.push_back(quality);
        return std::vector<uint8_t>(static_cast<size_t>(quality) * 10, static_cast<uint8_t>(quality));
    };
    struct Case { uint64_t max; int quality; };
    // The limit is inclusive: 1000 admits quality 100 with its 1000 bytes, 999 drops to 99, and
    // 555 gives 55, since 56 would take 560.
    for (const Case c : {Case{1000, 100}, Case{999, 99}, Case{555, 55}, Case{10, 1}}) {
        tried.clear();
        auto out = bestFittingJpeg(c.max, encode);
        ASSERT_TRUE(out) << c.max;
        EXPECT_EQ(out->size(), static_cast<size_t>(c.quality) * 10) << c.max;
        EXPECT_EQ(out->front(), c.quality) << c.max;
        // One try at 100, then halving the 99 qualities left takes at most 7 more, as 2 to the 7th
        // is 128.
        EXPECT_LE(tried.size(), 8u) << c.max;
        // When the top quality fits, it is the only encoding made.
        if (c.quality == 100) {
            EXPECT_EQ(tried, std::vector<int>{100});
        }
    }
    // Quality 1 already takes 10 bytes, so nothing fits in 9.
    EXPECT_FALSE(bestFittingJpeg(9, encode));
}

TEST(FittedKeepingShape, ItsOwnShapeAtMostTheLongestSideSmallerOnlyWhileNothingFits) {
    std::vector<std::pair<int, int>> tried;
    // Fits once there are at most `pixels` pixels.
    auto encoderUpTo = [&](int64_t pixels) {
        // The limit is captured by value because the returned lambda outlives this call; tried is
        // captured by reference, so the test sees each size asked for.
        return [&tried, pixels](int w, int h) -> std::optional<std::vector<uint8_t>> {
            tried.emplace_back(w, h);
            if (int64_t{w} * h > pixels) return std::nullopt;
            return std::vector<uint8_t>{static_cast<uint8_t>(w & 0xFF)};
        };
    };
    using Sizes = std::vector<std::pair<int, int>>;
    struct Case { int w, h; int64_t pixels; Sizes expected; };
    // At 1920 x 1080 there are 2,073,600 pixels, over the 1,200,000 allowed; three quarters of
    // each side gives 1440 x 810 = 1,166,400, which fits.
    const Case cases[] = {
        {2560, 1440, 1 << 30, Sizes{{1920, 1080}}},                   // 16:9 kept, at most 1920
        {1000, 500, 1 << 30, Sizes{{1000, 500}}},                     // never made larger
        {1440, 2560, 1 << 30, Sizes{{1080, 1920}}},                   // upright too
        {2560, 1440, 1200000, Sizes{{1920, 1080}, {1440, 810}}},       // smaller as far as needed
    };
    for (const Case& c : cases) {
        tried.clear();
        EXPECT_TRUE(fittedKeepingShape(c.w, c.h, 1920, encoderUpTo(c.pixels))) << c.w;
        EXPECT_EQ(tried, c.expected) << c.w;
    }
    tried.clear();
    // Even 1 x 1 is over a limit of 0, so each try fails and the search has to end by itself.
    EXPECT_FALSE(fittedKeepingShape(300, 200, 1920, encoderUpTo(0)));
    ASSERT_FALSE(tried.empty());
    EXPECT_EQ(tried.back().first, 1);  // down to the last side of a pixel
}

}  // namespace
}  // namespace tarvik
