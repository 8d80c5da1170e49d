// Pictures through the platform's own decoders: the OLE loader
// (OleLoadPicture) for the kinds it decodes on every Windows, the Windows
// Imaging Component for PNG, TIFF and JPEGs the loader refuses. The bytes are
// looked over first, without decoding (pictures/picture_check.hpp).
#include <olectl.h>
#include <ocidl.h>
#include <initguid.h>
#include <wincodec.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "pictures/jpeg_quality.hpp"
#include "pictures/logon_picture.hpp"
#include "pictures/picture_check.hpp"
#include "pictures/picture_memo.hpp"
#include "pictures/picture_scale.hpp"
#include "platform/bytes.hpp"
#include "platform/win32/win32.hpp"

namespace tarvik::win32 {
namespace {

constexpr const char* kInvalidPicture = "无效图片";
constexpr uint64_t kMaxFileBytes = 64ull << 20;
constexpr int64_t kMaxPixels = kMaxPicturePixels;
constexpr int64_t kOleJpegPixels = 4ll << 20;

// Returns the failure and does not throw it: callers write the throw themselves, which keeps the
// end of the path visible at the call.
Failure invalidPicture(const char* description = kInvalidPicture) {
    return Failure(static_cast<int32_t>(CTL_E_INVALIDPICTURE), description);
}

void checkBytes(std::span<const uint8_t> bytes) {
    switch (checkPicture(bytes)) {
        case PictureCheck::Sound: return;
        case PictureCheck::TooBig: throw invalidPicture("图片尺寸过大");
        case PictureCheck::Broken: throw invalidPicture();
        case PictureCheck::Costly: throw systemFailure(ERROR_INVALID_DATA);
    }
}

// index is LOGPIXELSX or LOGPIXELSY. With no screen DC, or an answer of 0, it falls back to 96, so
// callers can scale by the result without testing it.
int screenDpi(int index) {
    HDC screen = ::GetDC(nullptr);
    int dpi = screen ? ::GetDeviceCaps(screen, index) : 0;
    if (screen) ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

// Holds a picture of the OLE loader. Its size is kept twice: in HIMETRIC (hundredths of a
// millimetre), which Render wants for the source, and in pixels for everything else.
class OlePicture final : public Picture {
public:
    explicit OlePicture(ComPtr<IPicture> picture) : picture_(std::move(picture)) {
        picture_->get_Width(&himetricWidth_);
        picture_->get_Height(&himetricHeight_);
        // An inch is 2540 HIMETRIC units, so at 96 dpi a width of 1270 becomes 1270 * 96 / 2540 =
        // 48 pixels. The pixel size is fixed here, at the resolution the screen has now. A size of
        // zero or less is turned away in loadOle, not here.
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
        // HIMETRIC runs upwards from the bottom edge while the target runs downwards. The source
        // therefore starts at the full height and has a negative extent; with a positive one from
        // 0 the picture would come out upside down.
        picture_->Render(dc, x, y, width_, height_, 0, himetricHeight_, himetricWidth_,
                         -himetricHeight_, metafile ? &bounds : nullptr);
    }
    // Gives null for a picture that is not an icon. The handle still belongs to the IPicture: the
    // caller must not destroy it, nor use it after this object is gone.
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
    // Takes over the icon, which lives as long as this object. One size serves for width and
    // height, since iconFromBytes accepts square images only.
    IconPicture(UniqueIcon icon, int size) : icon_(std::move(icon)), size_(size) {}
    int width() const override { return size_; }
    int height() const override { return size_; }
    HICON icon() const { return icon_.get(); }

private:
    UniqueIcon icon_;
    int size_;
};

// Rows of ours in a DIB section: what the Imaging Component decoded (premultiplied
// BGRA, drawn with its alpha), or what the OLE loader drew on another thread when
// a picture was decoded ahead (drawn as it is: the loader's own pixels).
class RowsPicture final : public Picture {
public:
    RowsPicture(UniqueBitmap bitmap, int width, int height, bool alpha)
        : bitmap_(std::move(bitmap)), width_(width), height_(height), alpha_(alpha) {}
    int width() const override { return width_; }
    int height() const override { return height_; }
    void render(HDC dc, int x, int y) const {
        // A bitmap can be drawn only while selected into a memory DC, so one is made for each
        // call. select is declared after source and thus ends first, taking the bitmap out before
        // the DC is deleted.
        UniqueDc source(::CreateCompatibleDC(dc));
        if (!source) return;
        ScopedSelect select(source.get(), bitmap_.get());
        if (!alpha_) {
            ::BitBlt(dc, x, y, width_, height_, source.get(), 0, 0, SRCCOPY);
            return;
        }
        // The constant alpha of 255 leaves the pixels' own alpha alone to decide. AC_SRC_ALPHA
        // expects colours already multiplied by it, which is why decodeWic converts to the
        // premultiplied format.
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        ::GdiAlphaBlend(dc, x, y, width_, height_, source.get(), 0, 0, width_, height_, blend);
    }

private:
    UniqueBitmap bitmap_;
    int width_, height_;
    bool alpha_;
};

// A logo that is already what Windows shows (120 x 120, 24 bits, bottom-up,
// uncompressed): its rows are the logo file's rows, no decoder needed.
class LogoBitmap final : public Picture {
public:
    static constexpr int kSide = 120;
    // 120 pixels of 3 bytes are 360 bytes, already a multiple of 4, so the rows need no padding
    // and kRowBytes is exactly 360 * 120 = 43,200. Another side length could break that.
    static constexpr size_t kStride = kSide * 3;
    static constexpr size_t kRowBytes = kStride * kSide;

    static std::optional<LogoBitmap> from(std::span<const uint8_t> bytes) {
        const ByteSpan b = bytes;
        const uint32_t offBits = le32(b, 10);
        if (u8(b, 0) != 'B' || u8(b, 1) != 'M' || le32(b, 14) != sizeof(BITMAPINFOHEADER) ||
            le32(b, 18) != kSide || le32(b, 22) != kSide || le16(b, 26) != 1 || le16(b, 28) != 24 ||
            le32(b, 30) != BI_RGB || offBits < 54 || !holds(b, offBits, kRowBytes))
            return std::nullopt;
        LogoBitmap logo;
        logo.rows_.assign(bytes.begin() + offBits, bytes.begin() + offBits + kRowBytes);
        logo.pelsX_ = static_cast<LONG>(le32(b, 38));
        logo.pelsY_ = static_cast<LONG>(le32(b, 42));
        return logo;
    }
    int width() const override { return kSide; }
    int height() const override { return kSide; }
    const std::vector<uint8_t>& rows() const { return rows_; }
    // The file's own resolution: written again as it was, with no screen to ask.
    LONG pelsPerMeterX() const { return pelsX_; }
    LONG pelsPerMeterY() const { return pelsY_; }
    void render(HDC dc, int x, int y) const {
        BITMAPINFO info = bitmapInfo(kSide, kSide);
        ::SetDIBitsToDevice(dc, x, y, kSide, kSide, 0, 0, 0, kSide, rows_.data(), &info, DIB_RGB_COLORS);
    }

    // The header for 24-bit rows of any size, also used by bitmapFile. biSizeImage stays 0 here,
    // which BI_RGB permits; bitmapFileBytes fills it in for a file.
    static BITMAPINFO bitmapInfo(int width, int height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = height;  // bottom-up, the file's own row order
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        return info;
    }

private:
    // Private, so that from is the one way to start a logo from nothing, and it returns one only
    // with its rows filled.
    LogoBitmap() = default;
    std::vector<uint8_t> rows_;
    LONG pelsX_ = 0, pelsY_ = 0;
};

// Owns a movable global block until release hands it on. If anything throws before that, the
// destructor frees it.
class GlobalMemory {
public:
    // Asks for at least one byte: a movable block of size 0 is allocated as discarded and could
    // not be locked.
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

// Copies the bytes into a stream of its own, so the stream does not depend on the caller's span.
// The block must be movable, as CreateStreamOnHGlobal requires.
ComPtr<IStream> memoryStream(std::span<const uint8_t> bytes) {
    GlobalMemory memory(bytes.size());
    if (!memory.get()) throw systemFailure(ERROR_NOT_ENOUGH_MEMORY);
    void* target = ::GlobalLock(memory.get());
    if (!target) throw lastErrorFailure();
    std::memcpy(target, bytes.data(), bytes.size());
    ::GlobalUnlock(memory.get());
    ComPtr<IStream> stream;
    // TRUE makes the stream free the block with its last reference. Ownership passes only on
    // success: after a failure memory still holds the block and frees it, and without the release
    // below it would be freed twice.
    HRESULT hr = ::CreateStreamOnHGlobal(memory.get(), TRUE, stream.put());
    if (FAILED(hr)) throw hresultFailure(hr, kInvalidPicture);
    memory.release();  // the stream frees it now
    return stream;
}

// ---- the Windows Imaging Component

constexpr const char* kNoImaging = "此系统没有 Windows 图像组件（windowscodecs.dll），无法解码该图片";

// windowscodecs by the system folder's full path, its factory straight from the
// DLL's class object: no class registration (per-user ones included) decides
// which code an elevated process runs. Loaded once, kept for the process.
ComPtr<IWICImagingFactory> imagingFactory() {
    static HMODULE module = nullptr;
    static DWORD loadError = 0;
    if (!module && !loadError) {
        module = loadFromSystemFolder(L"windowscodecs.dll");
        if (!module) loadError = ::GetLastError() ? ::GetLastError() : ERROR_MOD_NOT_FOUND;
    }
    if (!module) throw Failure(static_cast<int32_t>(loadError), kNoImaging);
    using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
    auto get = reinterpret_cast<GetClassObject>(
        reinterpret_cast<void*>(::GetProcAddress(module, "DllGetClassObject")));
    if (!get) throw Failure(static_cast<int32_t>(::GetLastError()), kNoImaging);
    ComPtr<IClassFactory> classFactory;
    HRESULT hr = get(CLSID_WICImagingFactory1, __uuidof(IClassFactory),
                     reinterpret_cast<void**>(classFactory.put()));
    if (FAILED(hr)) throw hresultFailure(hr, kNoImaging);
    ComPtr<IWICImagingFactory> factory;
    hr = classFactory->CreateInstance(nullptr, __uuidof(IWICImagingFactory),
                                      reinterpret_cast<void**>(factory.put()));
    if (FAILED(hr)) throw hresultFailure(hr, kInvalidPicture);
    return factory;
}

// Makes a failed HRESULT an exception. The chains of calls below can then run straight on, and the
// ComPtrs release what was made so far.
void check(HRESULT hr) {
    if (FAILED(hr)) throw hresultFailure(hr, kInvalidPicture);
}

// The first frame, its size checked before a pixel is decoded. `bytes` must
// outlive the frame.
ComPtr<IWICBitmapFrameDecode> wicFrame(IWICImagingFactory& factory, std::span<const uint8_t> bytes,
                                       UINT& width, UINT& height) {
    // The stream reads from the caller's memory and makes no copy, hence the rule about the
    // lifetime of bytes. The const_cast only satisfies the signature; the stream is used for
    // decoding.
    ComPtr<IWICStream> stream;
    check(factory.CreateStream(stream.put()));
    check(stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size())));
    ComPtr<IWICBitmapDecoder> decoder;
    check(factory.CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                          decoder.put()));
    ComPtr<IWICBitmapFrameDecode> frame;
    check(decoder->GetFrame(0, frame.put()));
    check(frame->GetSize(&width, &height));
    if (width == 0 || height == 0) throw invalidPicture();
    // Asked of the size the decoder itself reports, before topDownRows allocates rows for it or a
    // scaler reads from it.
    if (!pictureSizeAllowed(width, height)) throw invalidPicture("图片尺寸过大");
    return frame;
}

// The converter is a source laid over another one: pixels are converted when someone copies from
// it, not here. No palette is given, as the formats asked for in this code have none.
ComPtr<IWICFormatConverter> converted(IWICImagingFactory& factory, IWICBitmapSource* source,
                                      REFWICPixelFormatGUID format) {
    ComPtr<IWICFormatConverter> converter;
    check(factory.CreateFormatConverter(converter.put()));
    check(converter->Initialize(source, format, WICBitmapDitherTypeNone, nullptr, 0,
                                WICBitmapPaletteTypeCustom));
    return converter;
}

// 32-bit rows, top-down (as WIC gives them), in a DIB section of ours.
UniqueBitmap topDownRows(int width, int height, void*& bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    UniqueBitmap bitmap(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    // On success bits points into the bitmap's own memory: it is valid only while the bitmap lives
    // and must not be freed separately.
    if (!bitmap || !bits) throw lastErrorFailure();
    return bitmap;
}

PictureRef decodeWic(std::span<const uint8_t> bytes) {
    startCom();
    ComPtr<IWICImagingFactory> factory = imagingFactory();
    UINT width = 0, height = 0;
    ComPtr<IWICBitmapFrameDecode> frame = wicFrame(*factory.get(), bytes, width, height);
    ComPtr<IWICFormatConverter> pixels = converted(*factory.get(), frame.get(), GUID_WICPixelFormat32bppPBGRA);

    void* bits = nullptr;
    UniqueBitmap bitmap = topDownRows(static_cast<int>(width), static_cast<int>(height), bits);
    const UINT stride = width * 4;
    // A band at a time: a converter asked for the whole picture may hold a
    // second copy of it in the decoder's layout (Wine's does).
    const UINT band = std::max<UINT>(1, (1u << 20) / stride);
    for (UINT y = 0; y < height; y += band) {
        const UINT rows = std::min(band, height - y);
        const WICRect rect{0, static_cast<INT>(y), static_cast<INT>(width), static_cast<INT>(rows)};
        check(pixels->CopyPixels(&rect, stride, stride * rows, static_cast<BYTE*>(bits) + size_t{stride} * y));
    }
    return std::make_shared<RowsPicture>(std::move(bitmap), static_cast<int>(width), static_cast<int>(height), true);
}

std::vector<uint8_t> encodeJpeg(IWICImagingFactory& factory, IWICBitmapSource* source, int quality) {
    ComPtr<IStream> stream;
    check(::CreateStreamOnHGlobal(nullptr, TRUE, stream.put()));
    ComPtr<IWICBitmapEncoder> encoder;
    check(factory.CreateEncoder(GUID_ContainerFormatJpeg, nullptr, encoder.put()));
    check(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache));
    ComPtr<IWICBitmapFrameEncode> frame;
    ComPtr<IPropertyBag2> options;
    check(encoder->CreateNewFrame(frame.put(), options.put()));
    PROPBAG2 name{};
    name.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
    VARIANT value{};
    value.vt = VT_R4;
    value.fltVal = static_cast<float>(quality) / 100.0f;
    // The options must be written before the frame's Initialize, which reads them; set later, the
    // quality would have no effect.
    check(options->Write(1, &name, &value));
    check(frame->Initialize(options.get()));
    UINT width = 0, height = 0;
    check(source->GetSize(&width, &height));
    check(frame->SetSize(width, height));
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    check(frame->SetPixelFormat(&format));
    check(frame->WriteSource(source, nullptr));
    // The frame is committed before the encoder. Only after both is the stream a complete file
    // that may be read back.
    check(frame->Commit());
    check(encoder->Commit());

    HGLOBAL memory = nullptr;
    check(::GetHGlobalFromStream(stream.get(), &memory));
    STATSTG stat{};
    // The global block can be larger than what was written to it, so the length comes from the
    // stream and not from the block. The block belongs to the stream, so it is only locked and
    // copied here, not freed.
    check(stream->Stat(&stat, STATFLAG_NONAME));
    const auto* data = static_cast<const uint8_t*>(::GlobalLock(memory));
    if (!data) throw lastErrorFailure();
    std::vector<uint8_t> out(data, data + stat.cbSize.QuadPart);
    ::GlobalUnlock(memory);
    return out;
}

// ---- fitting: the decoded rows as 32-bit BGRA, a band at a time, into the scaler

struct KnownFormat {
    const GUID* guid;
    RowFormat format;
    UINT bits;
};

// What the decoders give, in the layouts rowToBgra converts.
constexpr KnownFormat kKnownFormats[] = {
    {&GUID_WICPixelFormat1bppIndexed, RowFormat::Indexed1, 1},
    {&GUID_WICPixelFormat2bppIndexed, RowFormat::Indexed2, 2},
    {&GUID_WICPixelFormat4bppIndexed, RowFormat::Indexed4, 4},
    {&GUID_WICPixelFormat8bppIndexed, RowFormat::Indexed8, 8},
    {&GUID_WICPixelFormatBlackWhite, RowFormat::Gray1, 1},
    {&GUID_WICPixelFormat2bppGray, RowFormat::Gray2, 2},
    {&GUID_WICPixelFormat4bppGray, RowFormat::Gray4, 4},
    {&GUID_WICPixelFormat8bppGray, RowFormat::Gray8, 8},
    {&GUID_WICPixelFormat16bppGray, RowFormat::Gray16, 16},
    {&GUID_WICPixelFormat24bppBGR, RowFormat::Bgr24, 24},
    {&GUID_WICPixelFormat24bppRGB, RowFormat::Rgb24, 24},
    {&GUID_WICPixelFormat32bppBGR, RowFormat::Bgr32, 32},
    {&GUID_WICPixelFormat32bppBGRA, RowFormat::Bgra32, 32},
    {&GUID_WICPixelFormat32bppPBGRA, RowFormat::Bgra32, 32},
    {&GUID_WICPixelFormat32bppRGBA, RowFormat::Rgba32, 32},
    {&GUID_WICPixelFormat48bppRGB, RowFormat::Rgb48, 48},
    {&GUID_WICPixelFormat64bppRGBA, RowFormat::Rgba64, 64},
    {&GUID_WICPixelFormat32bppCMYK, RowFormat::Cmyk32, 32},
};

const KnownFormat* knownFormat(const GUID& guid) {
    for (const KnownFormat& known : kKnownFormats)
        if (IsEqualGUID(*known.guid, guid)) return &known;
    return nullptr;
}

std::vector<uint32_t> paletteOf(IWICImagingFactory& factory, IWICBitmapFrameDecode& frame) {
    ComPtr<IWICPalette> palette;
    check(factory.CreatePalette(palette.put()));
    if (FAILED(frame.CopyPalette(palette.get()))) return {};
    UINT count = 0;
    check(palette->GetColorCount(&count));
    std::vector<uint32_t> colors(count);
    if (count) check(palette->GetColors(count, colors.data(), &count));
    colors.resize(count);
    return colors;
}

// Rows of about 1 MiB at a time: neither the source nor its BGRA copy is held
// whole here (what a decoder keeps for itself is its own).
int bandRows(UINT width, UINT bits) {
    const uint64_t row = (uint64_t{width} * bits + 7) / 8 + uint64_t{width} * 4;
    return static_cast<int>(std::max<uint64_t>(1, (1u << 20) / row));
}

using CopyRows = std::function<HRESULT(const WICRect& rect, UINT stride, UINT size, BYTE* buffer)>;

// Every row of a source of width x height in `format`, a band at a time, into
// the scaler: 24-bit BGR and 32-bit rows as they are, the rest converted to
// 32-bit BGRA here. False when the first band is refused, nothing given then.
bool scaleRows(const KnownFormat& format, UINT width, UINT height, const std::vector<uint32_t>& palette,
               const CopyRows& copy, RowScaler& scaler) {
    const bool asTheyAre = format.format == RowFormat::Bgr24 || format.format == RowFormat::Bgr32 ||
                           format.format == RowFormat::Bgra32;
    const UINT stride = static_cast<UINT>(((uint64_t{width} * format.bits + 31) / 32) * 4);
    const int band = bandRows(width, format.bits);
    std::vector<uint8_t> decoded(static_cast<size_t>(stride) * band);
    std::vector<uint8_t> bgra(asTheyAre ? 0 : static_cast<size_t>(width) * 4 * band);
    for (UINT y = 0; y < height; y += band) {
        const UINT rows = std::min<UINT>(band, height - y);
        const WICRect rect{0, static_cast<INT>(y), static_cast<INT>(width), static_cast<INT>(rows)};
        const HRESULT hr = copy(rect, stride, stride * rows, decoded.data());
        if (FAILED(hr) && y == 0) return false;
        check(hr);
        if (asTheyAre) {
            scaler.add(decoded.data(), stride, static_cast<int>(rows), static_cast<int>(format.bits / 8));
            continue;
        }
        for (UINT r = 0; r < rows; ++r)
            rowToBgra(format.format, decoded.data() + static_cast<size_t>(stride) * r, static_cast<int>(width),
                      palette, bgra.data() + static_cast<size_t>(width) * 4 * r);
        scaler.add(bgra.data(), width * 4, static_cast<int>(rows));
    }
    return true;
}

// The frame's rows converted here from the layout they are decoded in, or, in a
// layout of another kind, to 32-bit BGRA by the platform's converter.
void scaleFrame(IWICImagingFactory& factory, IWICBitmapFrameDecode& frame, UINT width, UINT height,
                RowScaler& scaler) {
    WICPixelFormatGUID guid{};
    check(frame.GetPixelFormat(&guid));
    if (const KnownFormat* known = knownFormat(guid)) {
        const std::vector<uint32_t> palette = known->bits <= 8 ? paletteOf(factory, frame) : std::vector<uint32_t>{};
        auto copy = [&](const WICRect& rect, UINT stride, UINT size, BYTE* buffer) {
            return frame.CopyPixels(&rect, stride, size, buffer);
        };
        if (!scaleRows(*known, width, height, palette, copy, scaler)) throw invalidPicture();
        return;
    }
    ComPtr<IWICFormatConverter> converter;
    check(factory.CreateFormatConverter(converter.put()));
    check(converter->Initialize(&frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0,
                                WICBitmapPaletteTypeCustom));
    auto copy = [&](const WICRect& rect, UINT stride, UINT size, BYTE* buffer) {
        return converter->CopyPixels(&rect, stride, size, buffer);
    };
    const KnownFormat bgra{&GUID_WICPixelFormat32bppBGRA, RowFormat::Bgra32, 32};
    if (!scaleRows(bgra, width, height, {}, copy, scaler)) throw invalidPicture();
}

// Not in MinGW's wincodec.h; as the Windows SDK declares it.
constexpr IID kSourceTransformId = {0x3b16811b, 0x6a43, 0x4ec9, {0xb7, 0x13, 0x3d, 0x5a, 0x0c, 0x13, 0xb9, 0x40}};
struct IWICBitmapSourceTransform : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* rect, UINT width, UINT height,
                                                 WICPixelFormatGUID* format, WICBitmapTransformOptions transform,
                                                 UINT stride, UINT size, BYTE* buffer) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetClosestSize(UINT* width, UINT* height) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetClosestPixelFormat(WICPixelFormatGUID* format) = 0;
    virtual HRESULT STDMETHODCALLTYPE DoesSupportTransform(WICBitmapTransformOptions transform, BOOL* supported) = 0;
};

// A JPEG's decoder scales by halves as it decodes (IWICBitmapSourceTransform):
// asked for the smallest of its sizes that is still no smaller than the target,
// so that the big picture is never decoded whole. Nothing where it cannot.
std::optional<RowScaler> scaledWhileDecoding(IWICBitmapFrameDecode& frame, UINT width, UINT height,
                                             int targetWidth, int targetHeight) {
    ComPtr<IWICBitmapSourceTransform> transform;
    if (FAILED(frame.QueryInterface(kSourceTransformId, reinterpret_cast<void**>(transform.put()))))
        return std::nullopt;
    // The closest size may be the smaller one: then the next one up is asked for.
    UINT w = 0, h = 0;
    for (UINT times = 1; times <= 2; ++times) {
        w = static_cast<UINT>(targetWidth) * times;
        h = static_cast<UINT>(targetHeight) * times;
        if (FAILED(transform->GetClosestSize(&w, &h))) return std::nullopt;
        if (w >= static_cast<UINT>(targetWidth) && h >= static_cast<UINT>(targetHeight)) break;
    }
    if (w < static_cast<UINT>(targetWidth) || h < static_cast<UINT>(targetHeight) || w > width ||
        h > height || (w == width && h == height))
        return std::nullopt;
    WICPixelFormatGUID guid = GUID_WICPixelFormat32bppBGRA;
    if (FAILED(transform->GetClosestPixelFormat(&guid))) return std::nullopt;
    const KnownFormat* known = knownFormat(guid);
    if (!known || known->format <= RowFormat::Indexed8) return std::nullopt;  // no palette asked for here
    std::optional<RowScaler> scaler(std::in_place, static_cast<int>(w), static_cast<int>(h), targetWidth,
                                    targetHeight);
    auto copy = [&](const WICRect& rect, UINT stride, UINT size, BYTE* buffer) {
        return transform->CopyPixels(&rect, w, h, &guid, WICBitmapTransformRotate0, stride, size, buffer);
    };
    if (!scaleRows(*known, w, h, {}, copy, *scaler)) return std::nullopt;  // then decoded at its own size
    return scaler;
}

RowScaler scaledPicture(IWICImagingFactory& factory, std::span<const uint8_t> bytes, int width, int height) {
    UINT sourceWidth = 0, sourceHeight = 0;
    ComPtr<IWICBitmapFrameDecode> frame = wicFrame(factory, bytes, sourceWidth, sourceHeight);
    if (auto halved = scaledWhileDecoding(*frame.get(), sourceWidth, sourceHeight, width, height))
        return std::move(*halved);
    RowScaler scaler(static_cast<int>(sourceWidth), static_cast<int>(sourceHeight), width, height);
    scaleFrame(factory, *frame.get(), sourceWidth, sourceHeight, scaler);
    return scaler;
}

// At the best quality that fits, or nothing. Each quality tried is encoded from
// the same scaled rows.
std::optional<std::vector<uint8_t>> fittedJpeg(IWICImagingFactory& factory, std::span<const uint8_t> bytes,
                                               uint64_t maxBytes, int width, int height) {
    RowScaler rows = scaledPicture(factory, bytes, width, height);
    ComPtr<IWICBitmap> scaled;
    check(factory.CreateBitmapFromMemory(static_cast<UINT>(width), static_cast<UINT>(height),
                                         GUID_WICPixelFormat24bppBGR, static_cast<UINT>(rows.stride()),
                                         static_cast<UINT>(rows.rows().size()),
                                         const_cast<BYTE*>(rows.rows().data()), scaled.put()));
    return bestFittingJpeg(maxBytes, [&](int quality) { return encodeJpeg(factory, scaled.get(), quality); });
}

// ---- decoding

// In the calling thread's apartment, which the caller has started.
std::shared_ptr<const OlePicture> loadOle(std::span<const uint8_t> bytes) {
    ComPtr<IStream> stream = memoryStream(bytes);
    ComPtr<IPicture> picture;
    HRESULT hr = ::OleLoadPicture(stream.get(), static_cast<LONG>(bytes.size()), FALSE, __uuidof(IPicture),
                                  reinterpret_cast<void**>(picture.put()));
    if (FAILED(hr) || !picture) throw hresultFailure(FAILED(hr) ? hr : CTL_E_INVALIDPICTURE, kInvalidPicture);
    auto result = std::make_shared<OlePicture>(std::move(picture));
    if (result->width() <= 0 || result->height() <= 0) throw invalidPicture();
    // A metafile's size is its header's word: drawn, it must fit the cap too.
    if (!pictureSizeAllowed(result->width(), result->height())) throw invalidPicture("图片尺寸过大");
    return result;
}

PictureRef decodeOle(std::span<const uint8_t> bytes) {
    startCom();
    return loadOle(bytes);
}

// An icon whose first image is a PNG (as Vista and later store big ones): that
// PNG, for the Imaging Component. The OLE loader refuses one of 256 pixels and,
// under Wine, swaps red and blue in one without alpha.
std::optional<std::span<const uint8_t>> iconPng(std::span<const uint8_t> bytes) {
    const ByteSpan b = bytes;
    const uint32_t length = le32(b, 6 + 8), at = le32(b, 6 + 12);
    if (le16(b, 4) == 0 || !holds(b, at, length) || length < 8) return std::nullopt;
    std::span<const uint8_t> image = bytes.subspan(at, length);
    if (sniffPicture(image) != PictureKind::Png) return std::nullopt;
    return image;
}

PictureRef decode(std::span<const uint8_t> bytes) {
    if (bytes.size() > kMaxFileBytes) throw invalidPicture("图片文件过大");
    checkBytes(bytes);
    if (auto logo = LogoBitmap::from(bytes)) return std::make_shared<LogoBitmap>(std::move(*logo));
    switch (sniffPicture(bytes)) {
        // The OLE loader of Windows decodes neither (Wine's does PNG), so the
        // sniffed kind decides, never the loader's answer.
        case PictureKind::Png:
        case PictureKind::Tiff: return decodeWic(bytes);
        case PictureKind::Icon:
            if (auto png = iconPng(bytes)) return decodeWic(*png);
            return decodeOle(bytes);
        case PictureKind::Jpeg:
            // A big one through the Imaging Component first: the loader holds it
            // several times over (Wine's: its decoder's rows, a 32-bit copy and
            // its bitmap), the Imaging Component its decoder's rows and ours.
            if (jpegPixels(bytes) > kOleJpegPixels) {
                try {
                    return decodeWic(bytes);
                } catch (const Failure&) {
                    return decodeOle(bytes);
                }
            }
            // Progressive and CMYK JPEGs, among others, are refused by the loader.
            try {
                return decodeOle(bytes);
            } catch (const Failure&) {
                return decodeWic(bytes);
            }
        default: return decodeOle(bytes);
    }
}

// ---- decoding ahead

// An OLE picture belongs to the apartment that made it: the worker decodes in an
// apartment of its own and hands over only the pixels, drawn by the loader as it
// would draw them into the window. Anything else (another kind, a refusal) is left
// to loadBytes on the caller's thread.
struct AheadJob {
    std::vector<uint8_t> bytes;
    std::shared_ptr<const Picture> drawn;
    UniqueObject thread;

    ~AheadJob() {
        // The worker holds a bare pointer to this job. Waiting here keeps bytes and drawn alive
        // until it has finished, even if the caller drops the function without calling it.
        if (thread) ::WaitForSingleObject(thread.get(), INFINITE);
    }
};

// Only what decode would give the OLE loader; a failure leaves it to loadBytes.
std::shared_ptr<const Picture> drawnByOle(std::span<const uint8_t> bytes) {
    // Null means "not done ahead" and is not an error: loadBytes meets the same bytes again on the
    // caller's thread and reports what is wrong with them there.
    if (bytes.size() > kMaxFileBytes) return nullptr;
    const PictureKind kind = sniffPicture(bytes);
    if (kind != PictureKind::Jpeg && kind != PictureKind::Bitmap) return nullptr;
    checkBytes(bytes);
    if (LogoBitmap::from(bytes)) return nullptr;  // no decoder needed at all
    // The OLE picture is a local and is released when this function returns, before decodeAhead
    // closes the apartment it was made in.
    const std::shared_ptr<const OlePicture> picture = loadOle(bytes);
    void* bits = nullptr;
    UniqueBitmap bitmap = topDownRows(picture->width(), picture->height(), bits);
    UniqueDc dc(::CreateCompatibleDC(nullptr));
    if (!dc) return nullptr;
    {
        ScopedSelect select(dc.get(), bitmap.get());
        picture->render(dc.get(), 0, 0);
    }
    return std::make_shared<RowsPicture>(std::move(bitmap), picture->width(), picture->height(), false);
}

DWORD WINAPI decodeAhead(void* parameter) {
    auto* job = static_cast<AheadJob*>(parameter);
    // A new thread has no apartment yet, and the OLE loader needs one. CoUninitialize is called
    // only if this succeeded, as the two calls must pair up.
    const HRESULT com = ::CoInitialize(nullptr);
    if (SUCCEEDED(com)) {
        try {
            // No exception may leave a thread procedure, as that would end the process. Any
            // failure becomes a null drawn, which sends the caller to loadBytes.
            job->drawn = drawnByOle(job->bytes);
        } catch (...) {
            job->drawn = nullptr;
        }
        ::CoUninitialize();
    }
    return 0;
}

// openPlainFile refuses links and shares the file for reading only, so no one else can open it to
// write while it is measured and read.
std::vector<uint8_t> readPictureFile(const std::string& path) {
    UniqueHandle file = openPlainFile(path);
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size)) throw lastErrorFailure();
    // Refused before reading: the whole file would be held in memory twice.
    if (static_cast<uint64_t>(size.QuadPart) > kMaxFileBytes) throw invalidPicture("图片文件过大");
    std::vector<uint8_t> bytes(static_cast<size_t>(size.QuadPart));
    // readAll shortens the vector if the file ends early, so its size is always the number of
    // bytes read.
    if (!readAll(file.get(), bytes)) throw lastErrorFailure();
    return bytes;
}

template <class T>
void put(std::vector<uint8_t>& out, size_t at, T value) {
    // Copied bytewise because the target need not be aligned: the second header goes to offset 14.
    // The caller must have made the vector large enough; nothing is checked here.
    std::memcpy(out.data() + at, &value, sizeof value);
}

// Builds a whole BMP file: 14 + 40 bytes of headers, then the rows as given. A 120 x 120 picture
// gives 54 + 43,200 = 43,254 bytes. The rows must be bottom-up and padded as info describes them;
// info itself is not changed.
std::vector<uint8_t> bitmapFileBytes(const BITMAPINFOHEADER& info, const void* rows, size_t rowBytes,
                                     LONG pelsPerMeterX, LONG pelsPerMeterY) {
    const size_t headers = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    std::vector<uint8_t> file(headers + rowBytes);
    BITMAPFILEHEADER fileHeader{};
    fileHeader.bfType = 0x4D42;
    fileHeader.bfSize = static_cast<DWORD>(file.size());
    fileHeader.bfOffBits = static_cast<DWORD>(headers);
    BITMAPINFOHEADER header = info;
    header.biSizeImage = static_cast<DWORD>(rowBytes);
    header.biXPelsPerMeter = pelsPerMeterX;
    header.biYPelsPerMeter = pelsPerMeterY;
    put(file, 0, fileHeader);
    put(file, sizeof fileHeader, header);
    std::memcpy(file.data() + headers, rows, rowBytes);
    return file;
}

class Win32Pictures final : public Pictures {
public:
    PictureRef loadFile(const std::string& path) override { return loadBytes(readPictureFile(path)); }

    std::vector<uint8_t> readFile(const std::string& path) override { return readPictureFile(path); }

    // loadFile and the function from loadBytesAhead come through here as well, so they share one
    // memo. decode is handed over as the function to use, not called at this point.
    PictureRef loadBytes(std::span<const uint8_t> bytes) override { return memo_.get(bytes, decode); }

    std::function<PictureRef()> loadBytesAhead(std::vector<uint8_t> bytes) override {
        auto job = std::make_shared<AheadJob>();
        // The job takes over the bytes before the thread starts: the worker reads them there, and
        // they are still at hand if loadBytes has to decode them.
        job->bytes = std::move(bytes);
        job->thread.reset(::CreateThread(nullptr, 0, decodeAhead, job.get(), 0, nullptr));
        // Holding the job in the closure keeps it alive until the last copy of the function is
        // gone. this is a plain pointer, so the service must outlive the function. If no thread
        // could be started, drawn is null and the picture is decoded at the call.
        return [this, job]() -> PictureRef {
            // The wait comes before drawn is read: until the thread has ended, the worker may
            // still be writing it.
            if (job->thread) ::WaitForSingleObject(job->thread.get(), INFINITE);
            if (job->drawn) return job->drawn;
            return loadBytes(job->bytes);
        };
    }

    void saveBitmap(const Picture* picture, int width, int height, uint32_t background,
                    const std::string& path) override {
        writeWholeFile(path, bitmapFile(picture, width, height, background));
    }

    std::vector<uint8_t> bitmapFile(const Picture* picture, int width, int height,
                                    uint32_t background) override {
        // The product is taken in 64 bits: 70,000 * 70,000 would not fit an int and could slip
        // past the limit.
        if (width <= 0 || height <= 0 || int64_t{width} * height > kMaxPixels)
            throw systemFailure(ERROR_INVALID_PARAMETER);
        BITMAPINFO info = LogoBitmap::bitmapInfo(width, height);
        auto* logo = dynamic_cast<const LogoBitmap*>(picture);
        // Only at exactly the logo's size: in a larger bitmap the background would show around it,
        // in a smaller one it would be cut.
        if (logo && logo->width() == width && logo->height() == height) {
            // It covers the whole bitmap: its rows are what drawing it would give.
            return bitmapFileBytes(info.bmiHeader, logo->rows().data(), logo->rows().size(),
                                   logo->pelsPerMeterX(), logo->pelsPerMeterY());
        }
        COLORREF color = 0;
        // background may name a system colour, which is looked up here. If that fails, its low 24
        // bits are taken as the colour.
        if (FAILED(::OleTranslateColor(background, nullptr, &color))) color = background & 0xFFFFFF;
        // Rows are padded to a multiple of 4. A width of 5 has 15 bytes of pixels and (15 + 3) &
        // ~3 = 16 with padding.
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
            // Without a picture the result is the background alone. A picture is drawn at its own
            // size from the top left corner, not scaled, and clipped to the bitmap.
            if (picture) {
                ::IntersectClipRect(dc.get(), 0, 0, width, height);
                renderPicture(dc.get(), *picture, 0, 0);
            }
            ::GdiFlush();
        }
        // The pixels are read straight from the section's memory, so the GdiFlush above must come
        // first: GDI may still hold drawing calls back. The resolution is turned from dots per
        // inch into dots per metre: 96 * 10000 / 254 is 3780, rounded.
        return bitmapFileBytes(info.bmiHeader, bits, imageSize, ::MulDiv(screenDpi(LOGPIXELSX), 10000, 254),
                               ::MulDiv(screenDpi(LOGPIXELSY), 10000, 254));
    }

    PictureRef iconFromBytes(std::span<const uint8_t> iconFile, int size) override {
        const ByteSpan b = iconFile;
        if (!holds(b, 0, 6) || le16(b, 0) != 0 || le16(b, 2) != 1) throw invalidPicture();
        checkBytes(iconFile);
        // Of the images of this size, the one with the most colours.
        size_t best = 0;
        uint32_t bestBits = 0;
        for (uint32_t i = 0, n = le16(b, 4); i < n; ++i) {
            size_t entry = 6 + 16 * i;
            int w = u8(b, entry) ? static_cast<int>(u8(b, entry)) : 256;
            int h = u8(b, entry + 1) ? static_cast<int>(u8(b, entry + 1)) : 256;
            uint32_t bits = le16(b, entry + 6);
            if (w == size && h == size && (!best || bits > bestBits)) {
                best = entry;
                bestBits = bits;
            }
        }
        if (!best) throw invalidPicture("图标中没有该尺寸的图像");
        uint32_t length = le32(b, best + 8);
        // CreateIconFromResourceEx may write to the bits, so it gets a copy.
        std::vector<uint8_t> image(iconFile.begin() + le32(b, best + 12),
                                   iconFile.begin() + le32(b, best + 12) + length);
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

    bool isJpegBytes(std::span<const uint8_t> bytes) override {
        return sniffPicture(bytes.first(std::min<size_t>(bytes.size(), 4))) == PictureKind::Jpeg;
    }

    std::vector<uint8_t> fitJpeg(std::span<const uint8_t> bytes, uint64_t maxBytes, int width,
                                 int height) override {
        if (width <= 0 || height <= 0 || !pictureSizeAllowed(width, height))
            throw systemFailure(ERROR_INVALID_PARAMETER);
        checkBytes(bytes);
        startCom();
        ComPtr<IWICImagingFactory> factory = imagingFactory();
        auto fitted = fittedJpeg(*factory.get(), bytes, maxBytes, width, height);
        if (!fitted) throw systemFailure(ERROR_FILE_TOO_LARGE);
        return std::move(*fitted);
    }

    std::vector<uint8_t> fitJpegKeepingShape(std::span<const uint8_t> bytes, uint64_t maxBytes,
                                             int longest) override {
        if (longest <= 0) throw systemFailure(ERROR_INVALID_PARAMETER);
        checkBytes(bytes);
        startCom();
        ComPtr<IWICImagingFactory> factory = imagingFactory();
        UINT width = 0, height = 0;
        wicFrame(*factory.get(), bytes, width, height);
        auto fitted = fittedKeepingShape(static_cast<int>(width), static_cast<int>(height), longest,
                                         [&](int w, int h) { return fittedJpeg(*factory.get(), bytes, maxBytes, w, h); });
        if (!fitted) throw systemFailure(ERROR_FILE_TOO_LARGE);
        return std::move(*fitted);
    }

    std::vector<uint8_t> builtInLogonPicture(int id, uint64_t maxBytes) override {
        const auto size = logonPictureSize(id);
        if (!size) throw systemFailure(ERROR_RESOURCE_NAME_NOT_FOUND);
        const auto [width, height] = *size;
        // The encoder takes 24-bit rows, as fitJpeg gives it.
        const UINT stride = (static_cast<UINT>(width) * 3 + 3) & ~3u;
        std::vector<uint8_t> rows(size_t{stride} * height);
        {
            const std::vector<uint8_t> drawn = drawLogonPicture(width, height);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    std::memcpy(&rows[size_t{stride} * y + size_t(x) * 3], &drawn[(size_t(y) * width + x) * 4], 3);
        }
        startCom();
        ComPtr<IWICImagingFactory> factory = imagingFactory();
        ComPtr<IWICBitmap> bitmap;
        check(factory->CreateBitmapFromMemory(static_cast<UINT>(width), static_cast<UINT>(height),
                                              GUID_WICPixelFormat24bppBGR, stride, static_cast<UINT>(rows.size()),
                                              rows.data(), bitmap.put()));
        auto fitted = bestFittingJpeg(maxBytes, [&](int quality) { return encodeJpeg(*factory.get(), bitmap.get(), quality); });
        if (!fitted) throw systemFailure(ERROR_FILE_TOO_LARGE);
        return std::move(*fitted);
    }

    void checkDecodable(std::span<const uint8_t> bytes) override {
        const PictureKind kind = sniffPicture(bytes);
        if (kind != PictureKind::Jpeg && kind != PictureKind::Png && kind != PictureKind::Bitmap)
            throw invalidPicture();
        checkBytes(bytes);
        startCom();
        ComPtr<IWICImagingFactory> factory = imagingFactory();
        UINT width = 0, height = 0;
        ComPtr<IWICBitmapFrameDecode> frame = wicFrame(*factory.get(), bytes, width, height);
        // The first row decoded: a decoder may take the header and refuse the data.
        UINT bits = 128;  // the widest layout there is
        WICPixelFormatGUID guid{};
        if (SUCCEEDED(frame->GetPixelFormat(&guid)))
            if (const KnownFormat* known = knownFormat(guid)) bits = known->bits;
        const UINT stride = static_cast<UINT>(((uint64_t{width} * bits + 31) / 32) * 4);
        std::vector<uint8_t> row(stride);
        const WICRect first{0, 0, static_cast<INT>(width), 1};
        check(frame->CopyPixels(&first, stride, stride, row.data()));
    }

private:
    PictureMemo memo_;
};

}  // namespace

// Draws at the picture's own size with its top left corner at x, y. A Picture of any other class
// is passed over without an error.
void renderPicture(HDC dc, const Picture& picture, int x, int y) {
    if (auto* ole = dynamic_cast<const OlePicture*>(&picture)) {
        ole->render(dc, x, y);
    } else if (auto* icon = dynamic_cast<const IconPicture*>(&picture)) {
        ::DrawIconEx(dc, x, y, icon->icon(), icon->width(), icon->height(), 0, nullptr, DI_NORMAL);
    } else if (auto* rows = dynamic_cast<const RowsPicture*>(&picture)) {
        rows->render(dc, x, y);
    } else if (auto* logo = dynamic_cast<const LogoBitmap*>(&picture)) {
        logo->render(dc, x, y);
    }
}

// The handle is lent: it stays valid only while the picture lives, and the caller must not destroy
// it. Pictures that are not icons give null.
HICON iconHandle(const Picture& picture) {
    if (auto* icon = dynamic_cast<const IconPicture*>(&picture)) return icon->icon();
    if (auto* ole = dynamic_cast<const OlePicture*>(&picture)) return ole->icon();
    return nullptr;
}

std::unique_ptr<Pictures> makePictures() { return std::make_unique<Win32Pictures>(); }

}  // namespace tarvik::win32
