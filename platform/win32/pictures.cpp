// Pictures through the platform's own decoders (OleLoadPicture). The bytes are
// looked over first, without decoding, so that files the decoders would choke
// on or blow up into gigabytes (a GIF claiming 30000 x 30000 pixels, a
// truncated JPEG, a bitmap shorter than its rows) or play forever (a metafile
// record of size 0) fail cleanly instead.
#include <olectl.h>
#include <ocidl.h>

#include <cstring>

#include "platform/metafile.hpp"
#include "platform/win32/win32.hpp"

namespace tarvik::win32 {
namespace {

constexpr const char* kInvalidPicture = "无效图片";
constexpr uint64_t kMaxFileBytes = 64ull << 20;
constexpr int64_t kMaxSide = 16384;
constexpr int64_t kMaxPixels = 40ll << 20;

Failure invalidPicture(const char* description = kInvalidPicture) {
    return Failure(static_cast<int32_t>(CTL_E_INVALIDPICTURE), description);
}

class Bytes {
public:
    explicit Bytes(std::span<const uint8_t> b) : b_(b) {}
    size_t size() const { return b_.size(); }
    bool has(size_t at, size_t n) const { return at <= b_.size() && n <= b_.size() - at; }
    uint32_t u8(size_t at) const { return has(at, 1) ? b_[at] : 0; }
    uint32_t le16(size_t at) const { return has(at, 2) ? b_[at] | (b_[at + 1] << 8) : 0; }
    uint32_t be16(size_t at) const { return has(at, 2) ? (b_[at] << 8) | b_[at + 1] : 0; }
    uint32_t le32(size_t at) const { return has(at, 4) ? le16(at) | (le16(at + 2) << 16) : 0; }

private:
    std::span<const uint8_t> b_;
};

void checkDimensions(int64_t width, int64_t height) {
    if (width <= 0 || height <= 0) throw invalidPicture();
    if (width > kMaxSide || height > kMaxSide || width * height > kMaxPixels)
        throw invalidPicture("图片尺寸过大");
}

void checkJpeg(const Bytes& b) {
    size_t at = 2;
    bool sized = false;
    while (b.has(at, 4)) {
        if (b.u8(at) != 0xFF) throw invalidPicture();
        uint32_t marker = b.u8(at + 1);
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2;
            continue;
        }
        uint32_t length = b.be16(at + 2);
        if (length < 2 || !b.has(at + 2, length)) throw invalidPicture();
        bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                     marker != 0xCC;
        if (frame) {
            checkDimensions(b.be16(at + 7), b.be16(at + 5));
            sized = true;
        }
        if (marker == 0xDA) {
            if (!sized) throw invalidPicture();
            // Entropy-coded data never holds FF D9 but as the end marker, so
            // its absence means the file was cut short.
            for (size_t i = at + 2 + length; b.has(i, 2); ++i)
                if (b.u8(i) == 0xFF && b.u8(i + 1) == 0xD9) return;
            throw invalidPicture();
        }
        at += 2 + length;
    }
    throw invalidPicture();
}

void checkGif(const Bytes& b) {
    if (!b.has(0, 13)) throw invalidPicture();
    checkDimensions(b.le16(6), b.le16(8));
    size_t at = 13;
    if (b.u8(10) & 0x80) at += 3u << ((b.u8(10) & 7) + 1);
    for (;;) {
        uint32_t kind = b.u8(at);
        if (!b.has(at, 1)) throw invalidPicture();
        if (kind == 0x2C) {
            if (!b.has(at, 10)) throw invalidPicture();
            checkDimensions(b.le16(at + 5), b.le16(at + 7));
            return;
        }
        if (kind != 0x21) throw invalidPicture();
        at += 2;
        for (;;) {
            if (!b.has(at, 1)) throw invalidPicture();
            uint32_t block = b.u8(at);
            at += 1 + block;
            if (block == 0) break;
        }
    }
}

void checkBitmap(const Bytes& b) {
    if (!b.has(0, 26)) throw invalidPicture();
    uint32_t offBits = b.le32(10);
    uint32_t headerSize = b.le32(14);
    int64_t width, height;
    uint32_t bitCount, compression = BI_RGB;
    if (headerSize == sizeof(BITMAPCOREHEADER)) {
        width = b.le16(18);
        height = b.le16(20);
        bitCount = b.le16(24);
    } else {
        if (headerSize < sizeof(BITMAPINFOHEADER) || !b.has(14, headerSize)) throw invalidPicture();
        width = static_cast<int32_t>(b.le32(18));
        height = static_cast<int32_t>(b.le32(22));
        bitCount = b.le16(28);
        compression = b.le32(30);
    }
    if (height < 0) height = -height;
    checkDimensions(width, height);
    if (compression == BI_RGB || compression == BI_BITFIELDS) {
        if (bitCount == 0 || bitCount > 32) throw invalidPicture();
        uint64_t stride = ((static_cast<uint64_t>(width) * bitCount + 31) / 32) * 4;
        if (!b.has(offBits, stride * static_cast<uint64_t>(height))) throw invalidPicture();
    } else if (offBits >= b.size()) {
        throw invalidPicture();
    }
}

void checkIconFile(const Bytes& b) {
    uint32_t count = b.le16(4);
    if (count == 0 || !b.has(6, 16 * count)) throw invalidPicture();
    for (uint32_t i = 0; i < count; ++i) {
        size_t entry = 6 + 16 * i;
        if (!b.has(b.le32(entry + 12), b.le32(entry + 8))) throw invalidPicture();
    }
}

// Looks over the kinds that the decoders take; anything else goes to them as is.
void checkBytes(std::span<const uint8_t> bytes) {
    Bytes b(bytes);
    if (bytes.size() < 4) throw invalidPicture();
    if (b.u8(0) == 0xFF && b.u8(1) == 0xD8) return checkJpeg(b);
    if (std::memcmp(bytes.data(), "GIF8", 4) == 0) return checkGif(b);
    if (b.u8(0) == 'B' && b.u8(1) == 'M') return checkBitmap(b);
    if (b.le16(0) == 0 && (b.le16(2) == 1 || b.le16(2) == 2)) return checkIconFile(b);
    if (checkMetafile(bytes) == MetafileCheck::Broken) throw invalidPicture();
}

int screenDpi(int index) {
    HDC screen = ::GetDC(nullptr);
    int dpi = screen ? ::GetDeviceCaps(screen, index) : 0;
    if (screen) ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

class OlePicture final : public Picture {
public:
    explicit OlePicture(ComPtr<IPicture> picture) : picture_(std::move(picture)) {
        picture_->get_Width(&himetricWidth_);
        picture_->get_Height(&himetricHeight_);
        width_ = ::MulDiv(himetricWidth_, screenDpi(LOGPIXELSX), 2540);
        height_ = ::MulDiv(himetricHeight_, screenDpi(LOGPIXELSY), 2540);
    }
    int width() const override { return width_; }
    int height() const override { return height_; }

    void render(HDC dc, int x, int y) const {
        // The bounds are wanted, and only meaningful, when drawing into a metafile.
        DWORD kind = ::GetObjectType(dc);
        RECT bounds{x, y, x + width_, y + height_};
        bool metafile = kind == OBJ_METADC || kind == OBJ_ENHMETADC;
        picture_->Render(dc, x, y, width_, height_, 0, himetricHeight_, himetricWidth_,
                         -himetricHeight_, metafile ? &bounds : nullptr);
    }
    HICON icon() const {
        SHORT type = PICTYPE_UNINITIALIZED;
        OLE_HANDLE handle = 0;
        if (FAILED(picture_->get_Type(&type)) || type != PICTYPE_ICON) return nullptr;
        if (FAILED(picture_->get_Handle(&handle))) return nullptr;
        return reinterpret_cast<HICON>(static_cast<uintptr_t>(handle));
    }

private:
    ComPtr<IPicture> picture_;
    OLE_XSIZE_HIMETRIC himetricWidth_ = 0;
    OLE_YSIZE_HIMETRIC himetricHeight_ = 0;
    int width_ = 0, height_ = 0;
};

class IconPicture final : public Picture {
public:
    IconPicture(UniqueIcon icon, int size) : icon_(std::move(icon)), size_(size) {}
    int width() const override { return size_; }
    int height() const override { return size_; }
    HICON icon() const { return icon_.get(); }

private:
    UniqueIcon icon_;
    int size_;
};

class GlobalMemory {
public:
    explicit GlobalMemory(size_t size) : memory_(::GlobalAlloc(GMEM_MOVEABLE, size ? size : 1)) {}
    ~GlobalMemory() {
        if (memory_) ::GlobalFree(memory_);
    }
    GlobalMemory(const GlobalMemory&) = delete;
    GlobalMemory& operator=(const GlobalMemory&) = delete;
    HGLOBAL get() const { return memory_; }
    HGLOBAL release() { return std::exchange(memory_, nullptr); }

private:
    HGLOBAL memory_;
};

PictureRef decode(std::span<const uint8_t> bytes) {
    if (bytes.size() > kMaxFileBytes) throw invalidPicture("图片文件过大");
    checkBytes(bytes);
    GlobalMemory memory(bytes.size());
    if (!memory.get()) throw systemFailure(ERROR_NOT_ENOUGH_MEMORY);
    void* target = ::GlobalLock(memory.get());
    if (!target) throw lastErrorFailure();
    std::memcpy(target, bytes.data(), bytes.size());
    ::GlobalUnlock(memory.get());

    ComPtr<IStream> stream;
    HRESULT hr = ::CreateStreamOnHGlobal(memory.get(), TRUE, stream.put());
    if (FAILED(hr)) throw hresultFailure(hr, kInvalidPicture);
    memory.release();  // the stream frees it now

    startCom();
    ComPtr<IPicture> picture;
    hr = ::OleLoadPicture(stream.get(), static_cast<LONG>(bytes.size()), FALSE, IID_IPicture,
                          reinterpret_cast<void**>(picture.put()));
    if (FAILED(hr) || !picture) throw hresultFailure(FAILED(hr) ? hr : CTL_E_INVALIDPICTURE, kInvalidPicture);
    auto result = std::make_shared<OlePicture>(std::move(picture));
    if (result->width() <= 0 || result->height() <= 0) throw invalidPicture();
    return result;
}

std::vector<uint8_t> readPictureFile(const std::string& path) {
    UniqueHandle file = openPlainFile(path);
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size)) throw lastErrorFailure();
    // Refused before reading: the whole file would be held in memory twice.
    if (static_cast<uint64_t>(size.QuadPart) > kMaxFileBytes) throw invalidPicture("图片文件过大");
    std::vector<uint8_t> bytes(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done),
                        &got, nullptr))
            throw lastErrorFailure();
        if (got == 0) break;
        done += got;
    }
    bytes.resize(done);
    return bytes;
}

template <class T>
void put(std::vector<uint8_t>& out, size_t at, T value) {
    std::memcpy(out.data() + at, &value, sizeof value);
}

class Win32Pictures final : public Pictures {
public:
    PictureRef loadFile(const std::string& path) override { return decode(readPictureFile(path)); }

    std::vector<uint8_t> readFile(const std::string& path) override { return readPictureFile(path); }

    PictureRef loadBytes(std::span<const uint8_t> bytes) override { return decode(bytes); }

    void saveBitmap(const Picture* picture, int width, int height, uint32_t background,
                    const std::string& path) override {
        writeWholeFile(path, bitmapFile(picture, width, height, background));
    }

    std::vector<uint8_t> bitmapFile(const Picture* picture, int width, int height,
                                    uint32_t background) override {
        if (width <= 0 || height <= 0 || int64_t{width} * height > kMaxPixels)
            throw systemFailure(ERROR_INVALID_PARAMETER);
        COLORREF color = 0;
        if (FAILED(::OleTranslateColor(background, nullptr, &color))) color = background & 0xFFFFFF;

        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = height;  // bottom-up, the file's own row order
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
        const size_t imageSize = stride * static_cast<size_t>(height);

        UniqueDc dc(::CreateCompatibleDC(nullptr));
        if (!dc) throw lastErrorFailure();
        void* bits = nullptr;
        UniqueBitmap bitmap(::CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        if (!bitmap || !bits) throw lastErrorFailure();
        {
            ScopedSelect select(dc.get(), bitmap.get());
            UniqueBrush brush(::CreateSolidBrush(color));
            if (!brush) throw lastErrorFailure();
            RECT all{0, 0, width, height};
            ::FillRect(dc.get(), &all, brush.get());
            if (picture) {
                ::IntersectClipRect(dc.get(), 0, 0, width, height);
                renderPicture(dc.get(), *picture, 0, 0);
            }
            ::GdiFlush();
        }

        const size_t headers = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
        std::vector<uint8_t> file(headers + imageSize);
        BITMAPFILEHEADER fileHeader{};
        fileHeader.bfType = 0x4D42;
        fileHeader.bfSize = static_cast<DWORD>(file.size());
        fileHeader.bfOffBits = static_cast<DWORD>(headers);
        BITMAPINFOHEADER header = info.bmiHeader;
        header.biSizeImage = static_cast<DWORD>(imageSize);
        header.biXPelsPerMeter = ::MulDiv(screenDpi(LOGPIXELSX), 10000, 254);
        header.biYPelsPerMeter = ::MulDiv(screenDpi(LOGPIXELSY), 10000, 254);
        put(file, 0, fileHeader);
        put(file, sizeof fileHeader, header);
        std::memcpy(file.data() + headers, bits, imageSize);
        return file;
    }

    PictureRef iconFromBytes(std::span<const uint8_t> iconFile, int size) override {
        Bytes b(iconFile);
        if (!b.has(0, 6) || b.le16(0) != 0 || b.le16(2) != 1) throw invalidPicture();
        checkIconFile(b);
        // Of the images of this size, the one with the most colours.
        size_t best = 0;
        uint32_t bestBits = 0;
        for (uint32_t i = 0, n = b.le16(4); i < n; ++i) {
            size_t entry = 6 + 16 * i;
            int w = b.u8(entry) ? static_cast<int>(b.u8(entry)) : 256;
            int h = b.u8(entry + 1) ? static_cast<int>(b.u8(entry + 1)) : 256;
            uint32_t bits = b.le16(entry + 6);
            if (w == size && h == size && (!best || bits > bestBits)) {
                best = entry;
                bestBits = bits;
            }
        }
        if (!best) throw invalidPicture("图标中没有该尺寸的图像");
        uint32_t length = b.le32(best + 8);
        // CreateIconFromResourceEx may write to the bits, so it gets a copy.
        std::vector<uint8_t> image(iconFile.begin() + b.le32(best + 12),
                                   iconFile.begin() + b.le32(best + 12) + length);
        ::SetLastError(0);
        UniqueIcon icon(::CreateIconFromResourceEx(image.data(), length, TRUE, 0x00030000, size, size,
                                                   LR_DEFAULTCOLOR));
        if (!icon) {
            DWORD error = ::GetLastError();
            if (error) throw systemFailure(error);
            throw invalidPicture();
        }
        return std::make_shared<IconPicture>(std::move(icon), size);
    }
};

}  // namespace

void renderPicture(HDC dc, const Picture& picture, int x, int y) {
    if (auto* ole = dynamic_cast<const OlePicture*>(&picture)) {
        ole->render(dc, x, y);
    } else if (auto* icon = dynamic_cast<const IconPicture*>(&picture)) {
        ::DrawIconEx(dc, x, y, icon->icon(), icon->width(), icon->height(), 0, nullptr, DI_NORMAL);
    }
}

HICON iconHandle(const Picture& picture) {
    if (auto* icon = dynamic_cast<const IconPicture*>(&picture)) return icon->icon();
    if (auto* ole = dynamic_cast<const OlePicture*>(&picture)) return ole->icon();
    return nullptr;
}

std::unique_ptr<Pictures> makePictures() { return std::make_unique<Win32Pictures>(); }

}  // namespace tarvik::win32
