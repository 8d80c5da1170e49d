// The picture services with the platform's own decoders. The raster fixtures
// come from the host (SVC_DIR\pics); the metafiles are made here with GDI.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/win32/win32.hpp"
#include "resources/resource_ids.hpp"
#include "services_support.hpp"

#include <psapi.h>

using namespace tarvik;
using namespace services_test;

namespace {

// Loads pictures from files, from bytes and from built-in resources through the Pictures service,
// then checks their size, their pixels or the failure they raise. Drawn results go through
// saveBitmap to a file, and readBitmap parses that file without the service, so the code under
// test does not judge itself. The tests share the pics folder: SetUp needs SVC_DIR and puts the
// metafiles there before a test body runs, and the tests write their output beside the fixtures.
// Refused input must arrive as a Failure. Magenta is the background where pixels are compared, and
// it reads the same with red and blue swapped.
constexpr uint32_t kMagenta = 0x00FF00FF;

std::string pic(const std::string& name) { return at("pics\\" + name); }

// A 96 x 48 pixel red picture (one inch by half an inch at 96 dpi).
void makeMetafiles() {
    // SetUp calls this before each test, but the files are written once per process; later tests
    // find them in the folder.
    static bool made = false;
    if (made) return;
    made = true;
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));

    // A null name keeps the metafile in memory. Its bits are needed there because GDI writes no
    // placeable header, so the file is put together by hand below.
    HDC wmf = CreateMetaFileW(nullptr);
    SetWindowOrgEx(wmf, 0, 0, nullptr);
    SetWindowExtEx(wmf, 96, 48, nullptr);
    RECT all{0, 0, 96, 48};
    FillRect(wmf, &all, red);
    HMETAFILE memory = CloseMetaFile(wmf);
    UINT size = GetMetaFileBitsEx(memory, 0, nullptr);
    std::string bits(size, '\0');
    GetMetaFileBitsEx(memory, size, bits.data());
    DeleteMetaFile(memory);
    // The placeable header that picture loaders need for a size.
    uint16_t header[11] = {0xCDD7, 0x9AC6, 0, 0, 0, 96, 48, 96, 0, 0, 0};
    // The last word is the XOR of the ten before it: 0xCDD7 ^ 0x9AC6 = 0x5711, the two 96s cancel
    // out, and ^ 48 gives 0x5721. Changing the size or the units per inch changes this sum too.
    for (int i = 0; i < 10; ++i) header[10] ^= header[i];
    writeBytes(pic("meta.wmf"), std::string(reinterpret_cast<char*>(header), sizeof header) + bits);

    // The frame is in hundredths of a millimetre: 2540 is one inch and 1270 half an inch, which
    // gives the same 96 x 48 pixels at 96 dpi as the WMF.
    RECT frame{0, 0, 2540, 1270};
    HDC emf = CreateEnhMetaFileW(nullptr, win32::widen(pic("meta.emf")).c_str(), &frame, nullptr);
    FillRect(emf, &all, red);
    // Closing finishes the file on disk. Deleting the handle afterwards frees only the handle, and
    // the file stays for the tests.
    DeleteEnhMetaFile(CloseEnhMetaFile(emf));
    DeleteObject(red);
}

// Headers and raw bytes of a saved BMP. The defaults describe a file that could not be read: width
// 0 and compression -1, which is not BI_RGB (0), so a check on either fails.
struct Bitmap {
    int width = 0, height = 0, bitCount = 0, compression = -1;
    std::vector<uint8_t> file;
    uint32_t offBits = 0;
    // COLORREF of the pixel, top-left origin.
    uint32_t pixel(int x, int y) const {
        // Rows are padded to a multiple of 4 bytes: 33 pixels take 99 bytes, stored as 100, while
        // 120 pixels take exactly 360. Rows are stored bottom-up, so y = 0 is the last one, and
        // each pixel is blue, green, red. This holds for 24-bit files with a positive height and
        // for coordinates inside the picture; nothing here checks them.
        size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
        const uint8_t* p = file.data() + offBits + stride * (height - 1 - y) + 3 * x;
        return RGB(p[2], p[1], p[0]);
    }
};

Bitmap readBitmap(const std::string& path) {
    Bitmap b;
    b.file = readBytes(path);
    // 54 is the 14-byte file header plus the 40-byte info header. A missing or shorter file
    // returns the defaults instead of reading past the end.
    if (b.file.size() < 54) return b;
    BITMAPFILEHEADER fh;
    BITMAPINFOHEADER ih;
    std::memcpy(&fh, b.file.data(), sizeof fh);
    std::memcpy(&ih, b.file.data() + sizeof fh, sizeof ih);
    b.width = ih.biWidth;
    b.height = ih.biHeight;
    b.bitCount = ih.biBitCount;
    b.compression = static_cast<int>(ih.biCompression);
    b.offBits = fh.bfOffBits;
    return b;
}

class ServicesPictures : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here leaves SetUp at once and the test body is not run, so nothing is
        // written to a path without its folder.
        ASSERT_FALSE(fixtureDir().empty()) << "SVC_DIR is not set";
        makeMetafiles();
    }
    std::unique_ptr<Pictures> pictures = win32::makePictures();
};

TEST_F(ServicesPictures, EveryFormatOfTheLogoPickerLoadsAtItsPixelSizeAndIsDrawn) {
    struct Case {
        const char* name;
        int width, height;
    } cases[] = {
        {"photo.jpg", 64, 48}, {"photo.jpeg", 64, 48}, {"pic.bmp", 200, 60}, {"anim.gif", 33, 21},
        {"pic.dib", 31, 17},   {"icon.ico", 32, 32},   {"meta.wmf", 96, 48}, {"meta.emf", 96, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureRef picture;
        try {
            picture = pictures->loadFile(pic(c.name));
        } catch (const Failure& f) {
            ADD_FAILURE() << f.number() << " " << f.description();
            // One format that fails to load is reported and the others are still tried.
            continue;
        }
        EXPECT_EQ(picture->width(), c.width);
        EXPECT_EQ(picture->height(), c.height);

        // Drawn onto the background: the picture shows at the top-left only.
        std::string out = pic(std::string("drawn_") + c.name + ".bmp");
        pictures->saveBitmap(picture.get(), 120, 120, kMagenta, out);
        Bitmap drawn = readBitmap(out);
        // Fatal on purpose: with an unreadable file the width is 0 and pixel() would index an
        // empty buffer.
        ASSERT_EQ(drawn.width, 120);
        EXPECT_NE(drawn.pixel(2, 2), kMagenta);
        EXPECT_NE(drawn.pixel(c.width - 3, c.height - 3), kMagenta);
        EXPECT_EQ(drawn.pixel(119, 119), kMagenta);
        // The 200 pixel wide pic.bmp covers the whole 120 pixel canvas, so there is no background
        // to its right to look at.
        if (c.width < 120) {
            EXPECT_EQ(drawn.pixel(c.width + 1, 1), kMagenta);
        }
    }
    // These read the files the loop has just saved, so they must stay after it. The point (50, 20)
    // lies well inside 96 x 48.
    EXPECT_EQ(readBitmap(pic("drawn_meta.emf.bmp")).pixel(50, 20), RGB(255, 0, 0));
    EXPECT_EQ(readBitmap(pic("drawn_meta.wmf.bmp")).pixel(50, 20), RGB(255, 0, 0));

    auto bytes = readBytes(pic("photo.jpg"));
    PictureRef fromBytes = pictures->loadBytes(bytes);
    EXPECT_EQ(fromBytes->width(), 64);
    EXPECT_EQ(fromBytes->height(), 48);
}

TEST_F(ServicesPictures, BadInputFailsWithANumberAndADescription) {
    const char* cases[] = {"notpicture.jpg", "empty.jpg",     "truncated.jpg", "huge.gif",
                           "hugeframe.gif",  "cut.bmp",       "adir.jpg",      "missing.jpg",
                           "big.bmp",        "badicon.ico"};
    for (const char* name : cases) {
        SCOPED_TRACE(name);
        try {
            PictureRef picture = pictures->loadFile(pic(name));
            ADD_FAILURE() << "loaded as " << picture->width() << " x " << picture->height();
        } catch (const Failure& f) {
            EXPECT_NE(f.number(), 0);
            EXPECT_FALSE(f.description().empty());
            std::printf("bad %s: %d 0x%08lx %s\n", name, f.number(), static_cast<unsigned long>(f.number()),
                        f.description().c_str());
        }
    }
    EXPECT_THROW(pictures->loadBytes({}), Failure);
}

// GDI's own metafiles with their first record made one that the player would
// loop on: the OLE loader takes them, and drawing them never ends.
TEST_F(ServicesPictures, MetafilesThatWouldPlayForeverFailLikeAnyBadPicture) {
    std::vector<uint8_t> emf = readBytes(pic("meta.emf"));
    uint32_t header = 0, zero = 0, huge = 0x80000000;
    ASSERT_GT(emf.size(), 100u);
    // The first EMF record is the header, with its own size at offset 4. The next record starts at
    // that offset, and its size field is 4 bytes in, after the type. A size of zero leaves a
    // player on the same record for good.
    std::memcpy(&header, emf.data() + 4, 4);
    ASSERT_LT(header + 8, emf.size());
    std::memcpy(emf.data() + header + 4, &zero, 4);
    std::vector<uint8_t> wmf = readBytes(pic("meta.wmf"));
    ASSERT_GT(wmf.size(), 22u + 18 + 6);
    // A WMF record starts with its size in 16-bit words. 0x80000000 words are 0x100000000 bytes,
    // which is 0 in 32 bits, so the step to the next record vanishes. The offset is 22 + 18 = 40,
    // and the 6 in the check above is the smallest record: a 4-byte size and a 2-byte function.
    std::memcpy(wmf.data() + 22 + 18, &huge, 4);  // past the placeable and the GDI header

    // The failure of an ordinary damaged bitmap is the yardstick: the looping metafiles must give
    // the same number and text. If cut.bmp loaded, the number would stay 0 and the assertion below
    // would stop the test.
    Failure cut(0, "");
    try {
        pictures->loadFile(pic("cut.bmp"));
    } catch (const Failure& f) {
        cut = f;
    }
    ASSERT_NE(cut.number(), 0);

    for (const auto& [name, bytes] : {std::pair{"loop.emf", emf}, std::pair{"loop.wmf", wmf}}) {
        writeBytes(pic(name), std::string(bytes.begin(), bytes.end()));
        // Files and bytes enter the service by different methods, so each metafile goes through
        // both.
        for (bool file : {true, false}) {
            SCOPED_TRACE(std::string(name) + (file ? " from its file" : " from bytes"));
            try {
                PictureRef picture = file ? pictures->loadFile(pic(name)) : pictures->loadBytes(bytes);
                ADD_FAILURE() << "loaded as " << picture->width() << " x " << picture->height();
            } catch (const Failure& f) {
                EXPECT_EQ(f.number(), cut.number());
                EXPECT_EQ(f.description(), cut.description());
            }
        }
    }
}

// A logo as GDI records one: a mapping of its own, pens and a font, curves, a path,
// text, a bitmap and a turned part. Its cost is within what a picture may take; the
// same with one part scaled a million times is refused with 13 before it plays.
std::vector<uint8_t> recordedLogo(bool scaledAMillionTimes) {
    // 5080 x 2540 hundredths of a millimetre are 2 x 1 inches, the 192 x 96 pixels the test
    // expects at 96 dpi.
    RECT frame{0, 0, 5080, 2540};
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
    // The mode must come first, because the fixed mapping modes ignore the extents. 2000 x 1000
    // units then cover 192 x 96 pixels, so the 40 unit pen is about 4 pixels wide.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 2000, 1000, nullptr);
    SetViewportExtEx(dc, 192, 96, nullptr);
    HPEN pen = CreatePen(PS_SOLID, 40, RGB(0, 0, 200));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    Ellipse(dc, 100, 100, 900, 900);
    RoundRect(dc, 1000, 100, 1900, 900, 200, 200);
    Pie(dc, 100, 100, 900, 900, 900, 500, 500, 100);
    POINT wave[200];
    // A sawtooth: y climbs from 500 to 880 over 20 points, then drops back to 500, while x runs
    // from 0 to 1990.
    for (int i = 0; i < 200; ++i) wave[i] = {10 * i, 500 + (i % 20) * 20};
    Polyline(dc, wave, 200);
    LOGBRUSH brush{BS_SOLID, RGB(200, 0, 0), 0};
    HPEN round = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND, 60, &brush, 0, nullptr);
    SelectObject(dc, round);
    MoveToEx(dc, 100, 950, nullptr);
    LineTo(dc, 1900, 950);
    // Between BeginPath and EndPath the rectangle is only collected; StrokeAndFillPath draws it
    // with the current pen and brush.
    BeginPath(dc);
    Rectangle(dc, 1200, 300, 1700, 700);
    EndPath(dc);
    StrokeAndFillPath(dc);
    HFONT font = CreateFontW(-200, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial");
    HGDIOBJ oldFont = SelectObject(dc, font);
    TextOutW(dc, 150, 300, L"Tarvik \x5546\x6807", 9);
    uint32_t pixels[16 * 16];
    for (uint32_t& px : pixels) px = 0x00FF8000;
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 16, 16, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    StretchDIBits(dc, 1500, 50, 300, 300, 0, 0, 16, 16, pixels, &info, DIB_RGB_COLORS, SRCCOPY);
    // Saved so that RestoreDC takes the world transform away again. SetWorldTransform works only
    // in the advanced graphics mode, hence the call before it.
    SaveDC(dc);
    SetGraphicsMode(dc, GM_ADVANCED);
    // 0.8660254 and 0.5 are the cosine and sine of 30 degrees, and 1000, 500 moves the origin to
    // the middle of the drawing. The corner (100, 50) lands at 1000 + 86.6 - 25 = 1061.6 and 500 +
    // 50 + 43.3 = 593.3. With 1e6 the same 200 unit side becomes 200 million units.
    const float turn = scaledAMillionTimes ? 1e6f : 0.8660254f;
    XFORM turned{turn, 0.5f, -0.5f, turn, 1000, 500};
    SetWorldTransform(dc, &turned);
    Rectangle(dc, -100, -50, 100, 50);
    RestoreDC(dc, -1);
    // The old objects go back in first, since GDI objects should not be deleted while selected
    // into a device context.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldPen);
    DeleteObject(font);
    DeleteObject(round);
    DeleteObject(pen);
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    std::vector<uint8_t> bytes(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, static_cast<UINT>(bytes.size()), bytes.data());
    DeleteEnhMetaFile(emf);
    return bytes;
}

TEST_F(ServicesPictures, AMetafileAsGdiRecordsALogoLoadsAndTheSameScaledAMillionTimesIsRefused) {
    const std::vector<uint8_t> logo = recordedLogo(false);
    ASSERT_GT(logo.size(), 1000u);
    PictureRef picture = pictures->loadBytes(logo);
    EXPECT_EQ(picture->width(), 192);
    EXPECT_EQ(picture->height(), 96);
    EXPECT_FALSE(pictures->bitmapFile(picture.get(), 120, 120, 0xFFFFFF).empty());
    try {
        pictures->loadBytes(recordedLogo(true));
        ADD_FAILURE() << "scaled a million times, loaded";
    } catch (const Failure& f) {
        EXPECT_EQ(f.number(), ERROR_INVALID_DATA);
    }
}

// The host checks the composed files' pixels; this side checks they load back.
TEST_F(ServicesPictures, ComposedLogoIsTheBoxSizeAndLoadsBack) {
    PictureRef wide = pictures->loadFile(pic("pic.bmp"));
    pictures->saveBitmap(wide.get(), 120, 120, 0x00C08040, pic("out_logo.bmp"));
    pictures->saveBitmap(nullptr, 120, 120, 0x00C08040, pic("out_empty.bmp"));
    // The old content is longer than the 43254 bytes of the new bitmap, so a save that overwrote
    // without truncating would leave a tail and the comparison would fail.
    writeBytes(pic("out_replaced.bmp"), std::string(100000, 'x'));
    pictures->saveBitmap(nullptr, 120, 120, 0x00C08040, pic("out_replaced.bmp"));
    EXPECT_EQ(readBytes(pic("out_replaced.bmp")), readBytes(pic("out_empty.bmp")));

    Bitmap logo = readBitmap(pic("out_logo.bmp"));
    // 54 bytes of headers plus 120 rows of 360 bytes.
    EXPECT_EQ(logo.file.size(), 43254u);
    EXPECT_EQ(logo.bitCount, 24);
    EXPECT_EQ(logo.compression, BI_RGB);
    PictureRef back = pictures->loadFile(pic("out_logo.bmp"));
    EXPECT_EQ(back->width(), 120);
    EXPECT_EQ(back->height(), 120);

    EXPECT_THROW(pictures->saveBitmap(wide.get(), 120, 120, 0, pic("nofolder\\x.bmp")), Failure);
}

TEST_F(ServicesPictures, IconFromBytesPicksTheImageOfTheAskedSize) {
    auto file = readBytes(pic("sizes.ico"));  // 16: blue, 32: green
    struct Case {
        int size;
        uint32_t color;
    } cases[] = {{16, RGB(0, 0, 255)}, {32, RGB(0, 255, 0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        PictureRef icon = pictures->iconFromBytes(file, c.size);
        EXPECT_EQ(icon->width(), c.size);
        EXPECT_EQ(icon->height(), c.size);
        HICON handle = win32::iconHandle(*icon);
        ASSERT_NE(handle, nullptr);
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(handle, &info));
        BITMAP bm{};
        // A monochrome icon has no colour bitmap. Its mask holds two images one above the other,
        // so only the width can be compared in both cases.
        GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
        EXPECT_EQ(bm.bmWidth, c.size);
        // GetIconInfo hands out copies of the bitmaps, which the caller must delete; the icon
        // itself still belongs to the picture.
        if (info.hbmColor) DeleteObject(info.hbmColor);
        if (info.hbmMask) DeleteObject(info.hbmMask);

        std::string out = pic("icon_" + std::to_string(c.size) + ".bmp");
        pictures->saveBitmap(icon.get(), 40, 40, kMagenta, out);
        Bitmap drawn = readBitmap(out);
        EXPECT_EQ(drawn.pixel(c.size / 2, c.size / 2), c.color);
        // The canvas is 40 wide, so size + 2, at 18 or 34, is still on it and just right of the
        // icon. An icon stretched to the canvas would cover this point.
        EXPECT_EQ(drawn.pixel(c.size + 2, 2), kMagenta);
    }
    // A size the file does not hold is refused, not scaled from another image.
    EXPECT_THROW(pictures->iconFromBytes(file, 48), Failure);
    // The directory of a two-image icon takes 6 + 2 x 16 = 38 bytes, so 40 bytes keep it whole
    // while the image data it points to is gone.
    std::vector<uint8_t> cut(file.begin(), file.begin() + 40);
    EXPECT_THROW(pictures->iconFromBytes(cut, 16), Failure);
    EXPECT_THROW(pictures->iconFromBytes(readBytes(pic("photo.jpg")), 16), Failure);

    EXPECT_EQ(win32::iconHandle(*pictures->loadFile(pic("pic.bmp"))), nullptr);
}

}  // namespace

namespace {

// A picture gives its handles back when the last reference goes.
TEST_F(ServicesPictures, PicturesReleaseTheirHandles) {
    PictureRef made = pictures->iconFromBytes(readBytes(pic("sizes.ico")), 32);
    PictureRef loaded = pictures->loadFile(pic("icon.ico"));
    // One icon was built from bytes and one loaded from a file, so both ways of making a picture
    // are checked for release.
    for (PictureRef* picture : {&made, &loaded}) {
        HICON handle = win32::iconHandle(**picture);
        ASSERT_NE(handle, nullptr);
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(handle, &info));
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        // Drops the only reference. The raw handle was kept from before, and GetIconInfo on it
        // must now fail.
        picture->reset();
        EXPECT_FALSE(GetIconInfo(handle, &info)) << "icon still alive";
    }
}

// Memory committed by this process, in bytes. If the query fails the zeroed structure gives 0,
// which the caller rules out before comparing.
size_t privateBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PagefileUsage;
}

// Large pictures and canvases make any leak of decoded images, DIB sections or
// stream memory show as hundreds of megabytes; steady use stays flat.
TEST_F(ServicesPictures, RepeatedLoadingAndSavingKeepsNoMemory) {
    auto once = [&] {
        PictureRef picture = pictures->loadFile(pic("large.jpg"));  // 2000 x 1500
        pictures->saveBitmap(picture.get(), 1500, 1500, 0, pic("leak.bmp"));
        // The failing loads and the failing save are part of each round, because an early exit by
        // exception can also leave memory behind.
        for (const char* name : {"notpicture.jpg", "truncated.jpg", "hugeframe.gif"})
            EXPECT_THROW(pictures->loadFile(pic(name)), Failure);
        EXPECT_THROW(pictures->saveBitmap(picture.get(), 1500, 1500, 0, pic("nofolder\\x.bmp")),
                     Failure);
    };
    once();  // the loaders' one-time set-up is no leak
    size_t before = privateBytes();
    ASSERT_GT(before, 0u);
    for (int i = 0; i < 10; ++i) once();
    size_t after = privateBytes();
    std::printf("private bytes before %zu after %zu\n", before, after);
    // The margin is 24 MiB. One 1500 x 1500 canvas at 3 bytes a pixel is 6.75 million bytes, so
    // losing just one per round adds 67.5 million over ten rounds.
    EXPECT_LT(after, before + (24u << 20));
}

}  // namespace

namespace {

// The program's own pictures, as the window and the apply take them.
TEST_F(ServicesPictures, BuiltInResourcesDecode) {
    std::unique_ptr<System> system = win32::makeSystem();
    struct Case {
        int id, width, height;
    } cases[] = {{TARVIK_DEFAULT_LOGO, 120, 120}, {TARVIK_SPLASH, 450, 405}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::vector<uint8_t> bytes = system->customResource(c.id);
        PictureRef picture = pictures->loadBytes(bytes);
        EXPECT_EQ(picture->width(), c.width);
        EXPECT_EQ(picture->height(), c.height);
    }
    PictureRef icon = pictures->iconFromBytes(system->customResource(TARVIK_ICON_FILE), 16);
    EXPECT_EQ(icon->width(), 16);
    EXPECT_NE(win32::iconHandle(*icon), nullptr);
}

// Drawn and encoded on demand, under the byte limit asked, and the same bytes each
// time: -CHECK compares them with the file -WRITE wrote.
TEST_F(ServicesPictures, BuiltInLogonPicturesAreJpegsWithinTheLimitAndTheSameEachTime) {
    struct Case {
        int id, width, height;
    } cases[] = {{TARVIK_LOGON_4X3, 1024, 768}, {TARVIK_LOGON_16X10, 1440, 900}, {TARVIK_LOGON_16X9, 1920, 1080}};
    // The smaller limit is 255999 bytes and the larger 16 MiB; the pixel size must be the same
    // under both, so a tight limit may not shrink the picture.
    for (const Case& c : cases)
        for (uint64_t limit : {uint64_t{256'000 - 1}, uint64_t{16u << 20}}) {
            SCOPED_TRACE(std::to_string(c.id) + " " + std::to_string(limit));
            const std::vector<uint8_t> jpeg = pictures->builtInLogonPicture(c.id, limit);
            ASSERT_GE(jpeg.size(), 4u);
            EXPECT_LE(jpeg.size(), limit);
            // FF D8 is the marker that starts a JPEG stream.
            EXPECT_EQ(jpeg[0], 0xFF);
            EXPECT_EQ(jpeg[1], 0xD8);
            EXPECT_EQ(pictures->builtInLogonPicture(c.id, limit), jpeg);
            PictureRef picture = pictures->loadBytes(jpeg);
            EXPECT_EQ(picture->width(), c.width);
            EXPECT_EQ(picture->height(), c.height);
        }
    // Too small for any quality, and no such picture: failures with their numbers.
    struct Refusal {
        int id;
        uint64_t limit;
        int32_t number;
    } refusals[] = {{TARVIK_LOGON_4X3, 1000, ERROR_FILE_TOO_LARGE}, {TARVIK_SPLASH, 16u << 20, ERROR_RESOURCE_NAME_NOT_FOUND}};
    // The splash is a real resource, as BuiltInResourcesDecode shows, but not a logon picture, so
    // its identifier must be refused even with ample room.
    for (const Refusal& r : refusals) {
        try {
            pictures->builtInLogonPicture(r.id, r.limit);
            ADD_FAILURE() << r.id << " gave a picture";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.number(), r.number) << r.id;
        }
    }
}

}  // namespace
