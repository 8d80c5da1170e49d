// The window icon from the program's icon resource, with the real services.
#include <gtest/gtest.h>

#include <vector>

#include "form/form.hpp"
#include "platform/win32/win32.hpp"
#include "resources/resource_ids.hpp"
#include "ui/icon.hpp"

namespace {

// Compares the small icon that Set_ICON leaves on the window object with the image bytes in the
// icon resource itself. The icon is turned into a Windows handle, its colour bitmap is read back
// as 32-bit pixels, and these must equal the bytes that sixteenPixelImage cuts out of the file
// with the help of these little-endian reads.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

// The colour rows of the file's 16 x 16 image, bottom row first, BGRA.
std::vector<uint8_t> sixteenPixelImage(const std::vector<uint8_t>& file) {
    for (size_t i = 0, n = file[4] | file[5] << 8; i < n; ++i) {
        // The directory is a 6-byte header and 16-byte entries, so a second entry would start at
        // 22; the last four bytes of an entry hold its image's offset.
        size_t entry = 6 + 16 * i;
        if (file[entry] != 16 || file[entry + 1] != 16) continue;
        size_t image = le32(file, entry + 12);
        size_t pixels = image + le32(file, image);  // past the BITMAPINFOHEADER
        return {file.begin() + pixels, file.begin() + pixels + 16 * 16 * 4};
    }
    return {};
}

}  // namespace

TEST(CommandsIcon, TheSmallIconIsTheSixteenPixelImageOfResource103) {
    tarvik::win32::ComScope com;
    tarvik::win32::Platform platform;
    tarvik::Session os(platform.services());
    tarvik::Tarvik w(os);
    tarvik::Set_ICON(w, TARVIK_ICON_FILE);

    ASSERT_TRUE(w.smallIcon);
    EXPECT_EQ(w.smallIcon->width(), 16);
    EXPECT_EQ(w.smallIcon->height(), 16);

    HICON icon = tarvik::win32::iconHandle(*w.smallIcon);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    // GetIconInfo makes new bitmaps that the caller must delete, so both get an owner, the unused
    // mask too.
    tarvik::win32::UniqueBitmap color(info.hbmColor), mask(info.hbmMask);
    BITMAP bitmap{};
    ASSERT_TRUE(GetObjectW(color.get(), sizeof bitmap, &bitmap));
    EXPECT_EQ(bitmap.bmWidth, 16);
    EXPECT_EQ(bitmap.bmHeight, 16);

    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = 16;
    // A positive height asks for the bottom row first, the order in which the file stores its
    // rows.
    format.bmiHeader.biHeight = 16;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    std::vector<uint8_t> pixels(16 * 16 * 4);
    HDC screen = GetDC(nullptr);
    int rows = GetDIBits(screen, color.get(), 0, 16, pixels.data(), &format, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    ASSERT_EQ(rows, 16);
    std::vector<uint8_t> expected =
        sixteenPixelImage(platform.services().system.customResource(TARVIK_ICON_FILE));
    ASSERT_EQ(expected.size(), pixels.size());
    EXPECT_EQ(pixels, expected);
}
