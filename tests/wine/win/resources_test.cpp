// The program's resources as Windows itself finds, loads and decodes them.
//
// Checked in this test program's own module (it links the same resource script) and,
// when TARVIK_EXE names it, in Tarvik.exe loaded as a data file. With
// TARVIK_RESOURCE_DUMP set to a folder, the raw resources are written there so that the
// host side can compare them with the committed files.
#include <windows.h>
#include <commctrl.h>
#include <ocidl.h>
#include <olectl.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/win32.hpp"
#include "resources/resource_ids.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// Gives an empty string when the variable is unset, empty or too long. For a value that does not
// fit, GetEnvironmentVariableW returns the size it needs, which is not below the buffer's, so the
// buffer is not used then.
std::wstring env(const wchar_t* name) {
    wchar_t buf[MAX_PATH * 2];
    DWORD n = GetEnvironmentVariableW(name, buf, static_cast<DWORD>(std::size(buf)));
    return n && n < std::size(buf) ? std::wstring(buf, n) : std::wstring();
}

// The path is kept beside the handle because the version functions take a file name, while the
// resource functions take a module handle.
struct Module {
    std::string name;
    HMODULE handle;
    std::wstring path;
};

// Tarvik.exe stays loaded for the whole run: the handle is shared by every test.
std::vector<Module> modules() {
    // The static is filled once, on the first call. Later calls copy the vector but hand out the
    // same handles, so a test must not free them.
    static std::vector<Module> all = [] {
        std::vector<Module> m;
        wchar_t own[MAX_PATH];
        GetModuleFileNameW(nullptr, own, MAX_PATH);
        m.push_back({"test program", GetModuleHandleW(nullptr), own});
        std::wstring exe = env(L"TARVIK_EXE");
        if (!exe.empty()) {
            // The data-file flags map the program for its resources without running its code or
            // loading its imports. A failed load is still added, with a null handle, for
            // TarvikExeIsLoadedWhenNamed to report.
            HMODULE h = LoadLibraryExW(exe.c_str(), nullptr,
                                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
            m.push_back({"Tarvik.exe", h, exe});
        }
        return m;
    }();
    return all;
}

// Copies the resource out of the module. A missing one gives empty bytes, so callers check for
// emptiness or size before they index.
Bytes resource(HMODULE module, LPCWSTR type, int id) {
    HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    if (!info) return {};
    HGLOBAL data = LoadResource(module, info);
    auto* p = static_cast<const uint8_t*>(LockResource(data));
    return p ? Bytes(p, p + SizeofResource(module, info)) : Bytes{};
}

Bytes custom(HMODULE module, int id) { return resource(module, L"CUSTOM", id); }

// These readers check no bounds: the caller must have made sure of the size. Low byte first, so 28
// 00 gives 0x0028 = 40.
uint16_t le16(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
// The upper half is widened to unsigned before the shift, so a set top bit does not land in the
// sign of an int.
uint32_t le32(const Bytes& b, size_t at) { return le16(b, at) | uint32_t(le16(b, at + 2)) << 16; }
// JPEG segments store their numbers high byte first: 01 C2 is 450.
uint16_t be16(const Bytes& b, size_t at) { return uint16_t(b[at] << 8 | b[at + 1]); }

// A marker of 0 means that no frame header was found.
struct JpegFrame {
    int marker = 0;  // the first start-of-frame marker
    int width = 0, height = 0;
    bool jfif = false;
};

// Walks the marker segments up to the start of scan.
JpegFrame jpegFrame(const Bytes& b) {
    JpegFrame f;
    // Without the start-of-image marker FF D8 there are no segments to walk, and the empty frame
    // fails the caller's checks.
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return f;
    size_t at = 2;
    while (at + 4 <= b.size() && b[at] == 0xFF) {
        int marker = b[at + 1];
        // The length counts its own two bytes but not the two of the marker, hence the step of 2 +
        // length below. A segment at 2 with length 16 is followed by one at 20.
        size_t length = be16(b, at + 2);
        // Five bytes are compared, so the zero that ends the identifier has to be there too.
        if (marker == 0xE0 && at + 9 <= b.size() && std::memcmp(&b[at + 4], "JFIF", 5) == 0)
            f.jfif = true;
        // C4, C8 and CC lie in the frame range but are not frame headers: Huffman tables, a
        // reserved code and arithmetic conditioning. After marker, length and a precision byte,
        // the height stands at 5 and the width at 7.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC &&
            !f.marker && at + 9 <= b.size()) {
            f.marker = marker;
            f.height = be16(b, at + 5);
            f.width = be16(b, at + 7);
        }
        // Compressed data follows the scan header, and it can't be walked by segment lengths.
        if (marker == 0xDA) break;
        at += 2 + length;
    }
    return f;
}

// Decodes with the system's OLE picture loader, as the program's picture service does.
SIZE decodedSize(const Bytes& bytes) {
    // Every failure leaves -1 x -1, which no expected picture size equals.
    SIZE size{-1, -1};
    // CreateStreamOnHGlobal needs movable memory, so it must be locked for the copy and unlocked
    // again.
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(mem), bytes.data(), bytes.size());
    GlobalUnlock(mem);
    IStream* stream = nullptr;
    // TRUE hands the memory to the stream, which frees it at its last release. That is why no
    // GlobalFree follows on the normal path.
    if (FAILED(CreateStreamOnHGlobal(mem, TRUE, &stream))) return size;
    IPicture* picture = nullptr;
    if (SUCCEEDED(OleLoadPicture(stream, LONG(bytes.size()), FALSE, IID_IPicture,
                                 reinterpret_cast<void**>(&picture)))) {
        OLE_HANDLE handle = 0;
        SHORT type = 0;
        BITMAP bm{};
        // The bitmap handle still belongs to the picture: it has to be measured before the Release
        // below and must not be deleted here.
        if (SUCCEEDED(picture->get_Type(&type)) && type == PICTYPE_BITMAP &&
            SUCCEEDED(picture->get_Handle(&handle)) &&
            GetObjectW(reinterpret_cast<HBITMAP>(static_cast<uintptr_t>(handle)), sizeof bm, &bm))
            size = {bm.bmWidth, bm.bmHeight};
        picture->Release();
    }
    stream->Release();
    return size;
}

// Does nothing unless TARVIK_RESOURCE_DUMP is set. Binary mode matters, since text mode would
// change each 0A byte into 0D 0A and break the host's comparison.
void dump(const Bytes& bytes, const std::wstring& name) {
    std::wstring folder = env(L"TARVIK_RESOURCE_DUMP");
    if (folder.empty()) return;
    std::ofstream out(std::filesystem::path(folder + L"\\" + name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// COM is started once around the whole suite because decodedSize uses the OLE stream and picture
// loader.
class Resources : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CoInitialize(nullptr); }
    static void TearDownTestSuite() { CoUninitialize(); }
};

// Without TARVIK_EXE the list holds only the test program, and this passes on that alone.
TEST_F(Resources, TarvikExeIsLoadedWhenNamed) {
    for (const auto& m : modules()) EXPECT_NE(m.handle, nullptr) << m.name;
}

TEST_F(Resources, PicturesHaveTheirFormatAndDecode) {
    struct Case {
        int id;
        bool jpeg;
        int width, height;
        const wchar_t* dumpName;
    };
    // The two pictures take different branches below: the JPEG is checked by its markers, the
    // bitmap field by field. Both are then decoded by Windows and must give the same width and
    // height.
    const Case cases[] = {
        {TARVIK_SPLASH, true, 450, 405, L"105.jpg"},
        {TARVIK_DEFAULT_LOGO, false, 120, 120, L"104.bmp"},
    };
    for (const auto& m : modules()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(m.name + " CUSTOM " + std::to_string(c.id));
            Bytes b = custom(m.handle, c.id);
            ASSERT_FALSE(b.empty());
            if (c.jpeg) {
                JpegFrame f = jpegFrame(b);
                EXPECT_EQ(f.marker, 0xC0) << "baseline frame expected";
                EXPECT_TRUE(f.jfif);
                EXPECT_EQ(f.width, c.width);
                EXPECT_EQ(f.height, c.height);
                EXPECT_LT(b.size(), 256u * 1024u);
                // The end-of-image marker FF D9 has to be the very last two bytes, so nothing may
                // be appended to the picture.
                EXPECT_EQ(b[b.size() - 2], 0xFF);
                EXPECT_EQ(b[b.size() - 1], 0xD9);
            } else {
                // 8 bits a pixel with a full palette: 54 + 1024 + 120 x 120 bytes.
                ASSERT_EQ(b.size(), 15478u);
                EXPECT_EQ(b[0], 'B');
                EXPECT_EQ(b[1], 'M');
                EXPECT_EQ(le32(b, 2), 15478u);
                // The pixels start after the 14-byte file header, the 40-byte info header and 256
                // palette entries of 4 bytes: 14 + 40 + 1024 = 1078. Rows of 120 bytes need no
                // padding, being a multiple of 4.
                EXPECT_EQ(le32(b, 10), 1078u);
                EXPECT_EQ(le32(b, 14), 40u);
                EXPECT_EQ(int32_t(le32(b, 18)), 120);
                // Read as signed because a negative height would mean that the top row comes
                // first.
                EXPECT_EQ(int32_t(le32(b, 22)), 120) << "bottom row first";
                EXPECT_EQ(le16(b, 28), 8);
                EXPECT_EQ(le32(b, 30), 0u) << "uncompressed";
                EXPECT_EQ(le32(b, 46), 256u) << "colours in the palette";
            }
            SIZE s = decodedSize(b);
            EXPECT_EQ(s.cx, c.width);
            EXPECT_EQ(s.cy, c.height);
            // Only the program's own copy is written, so the host compares what Tarvik.exe carries
            // and not what the test program links.
            if (m.name == "Tarvik.exe") dump(b, c.dumpName);
        }
    }
}

// The logon pictures are drawn at run time, never carried.
TEST_F(Resources, LogonPicturesAreNotResources) {
    for (const auto& m : modules())
        for (int id : {TARVIK_LOGON_4X3, TARVIK_LOGON_16X10, TARVIK_LOGON_16X9})
            EXPECT_EQ(FindResourceW(m.handle, MAKEINTRESOURCEW(id), L"CUSTOM"), nullptr) << m.name << " " << id;
}

// Checks one BITMAPINFOHEADER icon image; gives the number of pixels with each alpha kind.
void checkIconImage(const Bytes& image, int size, int bits, int* transparent, int* opaque) {
    // ASSERT macros need a void function, which is why the counts go out through pointers. A
    // failed ASSERT leaves only this helper and the caller goes on, so callers set both counts to
    // 0 beforehand.
    ASSERT_GE(image.size(), 40u);
    EXPECT_EQ(le32(image, 0), 40u);
    EXPECT_EQ(int32_t(le32(image, 4)), size);
    EXPECT_EQ(int32_t(le32(image, 8)), 2 * size) << "colour and mask rows together";
    EXPECT_EQ(le16(image, 14), bits);
    EXPECT_EQ(le32(image, 16), 0u) << "BI_RGB";
    size_t palette = bits == 8 ? 256 * 4 : 0;
    // Rows are padded to 4 bytes. For 16 pixels at 32 bits a colour row takes 64 bytes and a mask
    // row 4, so the image is 40 + 1024 + 64 = 1128 bytes. For 48 pixels at 8 bits it is 40 + 1024
    // + 48 x 48 + 8 x 48 = 3752.
    size_t colourRow = ((size * bits + 31) / 32) * 4;
    size_t maskRow = ((size + 31) / 32) * 4;
    ASSERT_EQ(image.size(), 40 + palette + colourRow * size + maskRow * size);
    *transparent = *opaque = 0;
    // Only 32-bit images carry alpha; for the palette image both counts stay 0.
    if (bits != 32) return;
    for (int i = 0; i < size * size; ++i) {
        uint8_t a = image[40 + i * 4 + 3];
        size_t row = i / size, col = i % size;
        // The mask has one bit a pixel, the leftmost in the top bit: column 10 is byte 1, bit
        // 0x20. Colour and mask rows are stored in the same order, so one row number serves both.
        bool masked = image[40 + colourRow * size + row * maskRow + col / 8] & (0x80 >> (col % 8));
        if (a == 0) ++*transparent;
        if (a == 255) ++*opaque;
        EXPECT_EQ(masked, a == 0) << "mask and alpha disagree at pixel " << i;
        // Stops at the first mismatch, so that a shifted mask does not report hundreds of pixels.
        // The counts are then incomplete.
        if (masked != (a == 0)) return;
    }
}

#pragma pack(push, 2)
// The layout of an entry in an icon group resource, 14 bytes. With default alignment the DWORD
// would pad the struct to 16 and each entry after the first would be read from the wrong place. An
// entry in an icon file is 16 bytes, as it ends in a 4-byte offset instead of an id.
struct GroupEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bits;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

// The program icon's image of this size and colour depth, through its group.
Bytes groupImage(HMODULE module, int size, int bits) {
    Bytes dir = resource(module, RT_GROUP_ICON, TARVIK_ICON_GROUP);
    // The size is tested before the count at offset 4 is read, so a missing group gives an empty
    // result.
    for (size_t i = 0; dir.size() >= 6 && i < le16(dir, 4); ++i) {
        GroupEntry e;
        // Guards against a count larger than the entries present. The sixth entry ends at 6 + 6 x
        // 14 = 90.
        if (6 + (i + 1) * sizeof e > dir.size()) break;
        std::memcpy(&e, &dir[6 + i * sizeof e], sizeof e);
        if (e.width == size && e.bits == bits) return resource(module, RT_ICON, e.id);
    }
    return {};
}

// The window's icon file holds one image: the program icon's 16-pixel one.
TEST_F(Resources, IconFileHoldsTheProgramIconsSixteenPixelImage) {
    for (const auto& m : modules()) {
        SCOPED_TRACE(m.name);
        Bytes b = custom(m.handle, TARVIK_ICON_FILE);
        // Room for the 6-byte file header and one 16-byte entry, which the reads below rely on.
        ASSERT_GE(b.size(), 6u + 16);
        EXPECT_EQ(le16(b, 0), 0);
        EXPECT_EQ(le16(b, 2), 1) << "icon, not cursor";
        ASSERT_EQ(le16(b, 4), 1);
        EXPECT_EQ(b[6], 16);
        EXPECT_EQ(b[7], 16);
        EXPECT_EQ(le16(b, 6 + 6), 32);
        // Within the entry, which starts at 6, the image's length stands at 8 and its offset at
        // 12.
        uint32_t length = le32(b, 6 + 8), offset = le32(b, 6 + 12);
        EXPECT_EQ(offset, 6u + 16);
        ASSERT_EQ(size_t(offset) + length, b.size()) << "nothing after the image";
        Bytes image(b.begin() + offset, b.end());
        int transparent = 0, opaque = 0;
        checkIconImage(image, 16, 32, &transparent, &opaque);
        EXPECT_GT(transparent, 0) << "rounded corners need alpha";
        // More than half of the 256 pixels must be fully opaque, so a nearly empty picture fails.
        EXPECT_GT(opaque, 16 * 16 / 2);
        // Byte for byte the same image as in the program icon. If the group has no such image,
        // groupImage gives empty bytes and this fails.
        EXPECT_EQ(image, groupImage(m.handle, 16, 32));

        // Takes the bare image without the file's header and entry. 0x00030000 is the icon format
        // version that Windows expects here.
        HICON icon = CreateIconFromResourceEx(image.data(), DWORD(image.size()), TRUE, 0x00030000,
                                              16, 16, LR_DEFAULTCOLOR);
        EXPECT_NE(icon, nullptr);
        if (icon) DestroyIcon(icon);
        if (m.name == "Tarvik.exe") dump(b, L"103.ico");
    }
}

// Windows' shell takes the file for an icon file.
TEST_F(Resources, IconFileGivesAnIconThroughExtractIcon) {
    wchar_t folder[MAX_PATH], file[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, folder), 0u);
    // With 0 as its number GetTempFileNameW also creates the file. The icon goes to a second file
    // with the .ico ending, so both are deleted at the end.
    ASSERT_NE(GetTempFileNameW(folder, L"ico", 0, file), 0u);
    std::wstring path = std::wstring(file) + L".ico";
    Bytes b = custom(GetModuleHandleW(nullptr), TARVIK_ICON_FILE);
    {
        // The inner block closes the stream, so the bytes are on disk before ExtractIconW opens
        // the file.
        std::ofstream out(std::filesystem::path(path), std::ios::binary);
        out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    HICON icon = ExtractIconW(nullptr, path.c_str(), 0);
    EXPECT_NE(icon, nullptr);
    EXPECT_NE(icon, reinterpret_cast<HICON>(1)) << "1 means: not an icon file";
    if (icon && icon != reinterpret_cast<HICON>(1)) {
        ICONINFO info{};
        // GetIconInfo makes new bitmaps for the caller, which have to be deleted apart from the
        // icon itself.
        EXPECT_TRUE(GetIconInfo(icon, &info));
        BITMAP bm{};
        if (info.hbmColor) {
            GetObjectW(info.hbmColor, sizeof bm, &bm);
            // The shell scales to the system's large icon size, so the 16-pixel image does not
            // come out 16 pixels wide.
            EXPECT_EQ(bm.bmWidth, GetSystemMetrics(SM_CXICON));
            DeleteObject(info.hbmColor);
        }
        if (info.hbmMask) DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
    DeleteFileW(path.c_str());
    DeleteFileW(file);
}

// The colour rows of an icon as Windows made it, top row first, BGRA.
Bytes iconPixels(HICON icon, int size) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return {};
    // The mask is not read; it is held because GetIconInfo hands over both bitmaps.
    tarvik::win32::UniqueBitmap color(info.hbmColor), mask(info.hbmMask);
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = size;
    // A negative height asks GetDIBits for the top row first.
    format.bmiHeader.biHeight = -size;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    Bytes pixels(size_t(size) * size * 4);
    HDC screen = GetDC(nullptr);
    // A monochrome icon has no colour bitmap and counts as 0 rows. Anything but the full number of
    // rows gives empty bytes, so a caller never sees a half-filled picture.
    int rows = color ? GetDIBits(screen, color.get(), 0, size, pixels.data(), &format, DIB_RGB_COLORS)
                     : 0;
    ReleaseDC(nullptr, screen);
    return rows == size ? pixels : Bytes{};
}

TEST_F(Resources, ProgramIconGroupHasPngLargeImagesAndAPaletteImage) {
    struct Expect {
        int size, bits;
        bool png;
    };
    // The order counts: entry i of the group is compared with row i here.
    const Expect expected[] = {{128, 32, true},  {64, 32, true},  {48, 32, false},
                               {32, 32, false}, {16, 32, false}, {48, 8, false}};
    for (const auto& m : modules()) {
        SCOPED_TRACE(m.name);
        Bytes dir = resource(m.handle, RT_GROUP_ICON, TARVIK_ICON_GROUP);
        ASSERT_GE(dir.size(), 6u);
        ASSERT_EQ(le16(dir, 4), 6);
        ASSERT_EQ(dir.size(), 6 + 6 * sizeof(GroupEntry));
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE("entry " + std::to_string(i));
            GroupEntry e;
            std::memcpy(&e, &dir[6 + i * sizeof e], sizeof e);
            EXPECT_EQ(e.width, expected[i].size);
            EXPECT_EQ(e.bits, expected[i].bits);
            Bytes image = resource(m.handle, RT_ICON, e.id);
            EXPECT_EQ(image.size(), e.bytes);
            if (expected[i].png) {
                // 24 bytes cover the 8-byte signature, the first chunk's length and type, and the
                // width and height. The type stands at 12, after the signature and the 4-byte
                // length.
                ASSERT_GE(image.size(), 24u);
                EXPECT_EQ(std::memcmp(image.data(), "\x89PNG\r\n\x1a\n", 8), 0);
                EXPECT_EQ(std::memcmp(&image[12], "IHDR", 4), 0);
                continue;
            }
            // checkIconImage needs somewhere to put its counts; here only its own checks matter.
            int transparent = 0, opaque = 0;
            checkIconImage(image, expected[i].size, expected[i].bits, &transparent, &opaque);
        }
        // Each size comes out whole, the PNG ones decoded by Windows itself.
        for (int size : {16, 32, 48, 64, 128}) {
            SCOPED_TRACE(size);
            // Loaded without LR_SHARED, the icon belongs to the test and is destroyed once its
            // pixels are copied.
            HANDLE icon = LoadImageW(m.handle, MAKEINTRESOURCEW(TARVIK_ICON_GROUP), IMAGE_ICON, size,
                                     size, 0);
            ASSERT_NE(icon, nullptr);
            Bytes pixels = iconPixels(static_cast<HICON>(icon), size);
            DestroyIcon(static_cast<HICON>(icon));
            ASSERT_FALSE(pixels.empty());
            // Only the sizes stored as PNG, 64 and 128, are written for the host.
            if (m.name == "Tarvik.exe" && size > 48)
                dump(pixels, L"icon" + std::to_wstring(size) + L".bgra");
        }
    }
}

std::wstring versionString(const std::vector<BYTE>& block, const wchar_t* name) {
    std::wstring query = std::wstring(L"\\StringFileInfo\\080404b0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), query.c_str(), &value, &length) || !length) return L"<none>";
    return std::wstring(static_cast<const wchar_t*>(value));
}

TEST_F(Resources, VersionIs2_0_17) {
    for (const auto& m : modules()) {
        SCOPED_TRACE(m.name);
        DWORD ignored = 0;
        // Read from the file by its path, not through the loaded module.
        DWORD size = GetFileVersionInfoSizeW(m.path.c_str(), &ignored);
        ASSERT_NE(size, 0u);
        std::vector<BYTE> block(size);
        ASSERT_TRUE(GetFileVersionInfoW(m.path.c_str(), 0, size, block.data()));
        // The pointers that VerQueryValueW gives point into block, so they hold only while it
        // lives.
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
        EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
        // major = HIWORD(MS), minor = LOWORD(MS), revision = LOWORD(LS)
        EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), 2);
        EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), 0);
        EXPECT_EQ(HIWORD(fixed->dwFileVersionLS), 0);
        EXPECT_EQ(LOWORD(fixed->dwFileVersionLS), 17);
        EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
        EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);

        WORD* translation = nullptr;
        ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                                   reinterpret_cast<void**>(&translation), &length));
        // One translation is two words, language and code page, so 4 bytes must be there before
        // both are read.
        ASSERT_GE(length, 4u);
        EXPECT_EQ(translation[0], 0x0804);
        EXPECT_EQ(translation[1], 1200);
        EXPECT_EQ(versionString(block, L"ProductName"), L"Tarvik");
        EXPECT_EQ(versionString(block, L"FileVersion"), L"2.0.17");
        EXPECT_EQ(versionString(block, L"ProductVersion"), L"2.0.17");
        EXPECT_EQ(versionString(block, L"OriginalFilename"), L"Tarvik.exe");
        EXPECT_EQ(versionString(block, L"FileDescription"), L"Tarvik OEM 信息设置工具");
    }
}

TEST_F(Resources, ManifestIsEmbedded) {
    for (const auto& m : modules()) {
        SCOPED_TRACE(m.name);
        // Id 1 is where Windows looks for the manifest of an executable when it starts the
        // process.
        Bytes b = resource(m.handle, RT_MANIFEST, 1);
        ASSERT_FALSE(b.empty());
        std::string text(b.begin(), b.end());
        EXPECT_NE(text.find("requireAdministrator"), std::string::npos);
        EXPECT_NE(text.find("Microsoft.Windows.Common-Controls"), std::string::npos);
        if (m.name == "Tarvik.exe") dump(b, L"manifest.xml");
    }
}

// Each shipped preset, read the way the program reads it: ANSI profile strings with a
// 50-byte buffer. Writes folder, key and the bytes in hex, one line each, for the host.
TEST_F(Resources, PresetsReadThroughProfileStrings) {
    std::wstring presets = env(L"TARVIK_PRESETS");
    std::wstring folder = env(L"TARVIK_RESOURCE_DUMP");
    // Both variables are needed, one for the presets to read and one for the folder to write the
    // result in.
    if (presets.empty() || folder.empty()) GTEST_SKIP() << "TARVIK_PRESETS not set";
    const char* keys[] = {"Manufacturer", "Model",        "SupportHours", "SupportPhone", "SupportURL",
                          "Owner",        "Organization", "ChangeBack",   "OEMBackground"};
    std::ofstream out(std::filesystem::path(folder + L"\\presets.txt"), std::ios::binary);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((presets + L"\\*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    int folders = 0;
    do {
        std::wstring name = found.cFileName;
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name == L"." || name == L"..")
            continue;
        // Counted so that a presets folder without any subfolder fails instead of passing with
        // nothing read.
        ++folders;
        std::wstring ini = presets + L"\\" + name + L"\\OEMINFO.INI";
        char ansiPath[MAX_PATH * 2];
        // A length of -1 converts the closing zero as well, so the path can be handed straight to
        // the ANSI call below.
        ASSERT_GT(WideCharToMultiByte(CP_ACP, 0, ini.c_str(), -1, ansiPath, sizeof ansiPath,
                                      nullptr, nullptr), 0);
        for (const char* key : keys) {
            char value[50];
            // At most 49 bytes come back, as the last one is for the closing zero, which n does
            // not count. Longer values are cut there.
            DWORD n = GetPrivateProfileStringA("General", key, "", value, sizeof value, ansiPath);
            EXPECT_GT(n, 0u) << key;
            static const char hex[] = "0123456789abcdef";
            std::string line = tarvik::win32::narrow(name) + "\t" + key + "\t";
            for (DWORD i = 0; i < n; ++i) {
                // The cast keeps bytes from 0x80 up from turning into negative indexes where char
                // is signed: 0xCE gives 12 and 14, written "ce".
                line += hex[uint8_t(value[i]) >> 4];
                line += hex[uint8_t(value[i]) & 15];
            }
            out << line << "\n";
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    EXPECT_GT(folders, 0);
}

// The manifest's dependency is what brings in the version 6 common controls, which
// Windows loads from its side-by-side store instead of the system folder.
TEST_F(Resources, ManifestSelectsCommonControls6) {
    // Loaded by bare name on purpose: the process's manifest then decides which version Windows
    // picks.
    HMODULE comctl = LoadLibraryW(L"comctl32.dll");
    ASSERT_NE(comctl, nullptr);
    wchar_t path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(comctl, path, MAX_PATH), 0u);
    std::wstring loaded = path;
    // Lowered in place, since the text searched for below is all in lower case.
    CharLowerW(loaded.data());
    // The match ends at "_6.", so any later part of the version will do. The x86 prefix means that
    // it passes only in a 32-bit process.
    EXPECT_NE(loaded.find(L"\\winsxs\\x86_microsoft.windows.common-controls_6595b64144ccf1df_6."),
              std::wstring::npos)
        << tarvik::win32::narrow(loaded);
    FreeLibrary(comctl);
}

}  // namespace
