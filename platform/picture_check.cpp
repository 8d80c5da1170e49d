#include "platform/picture_check.hpp"

#include <algorithm>
#include <cstring>

#include "platform/dib.hpp"
#include "platform/metafile.hpp"

namespace tarvik {
namespace {

using enum PictureCheck;

// A view that does not own the buffer, which must outlive it. A number that does not fit reads as
// 0 and a slice that does not fit is empty, so a walker that must tell a real zero from missing
// bytes calls has first.
class Bytes {
public:
    explicit Bytes(std::span<const uint8_t> b) : b_(b) {}
    size_t size() const { return b_.size(); }
    // Subtracting only once at is known to be within the size keeps a huge offset from wrapping:
    // with 10 bytes, at 8 and n 4 compare 4 with 2 and fail.
    bool has(uint64_t at, uint64_t n) const { return at <= b_.size() && n <= b_.size() - at; }
    uint32_t u8(uint64_t at) const { return has(at, 1) ? b_[at] : 0; }
    uint32_t le16(uint64_t at) const { return has(at, 2) ? b_[at] | (b_[at + 1] << 8) : 0; }
    uint32_t be16(uint64_t at) const { return has(at, 2) ? (b_[at] << 8) | b_[at + 1] : 0; }
    uint32_t le32(uint64_t at) const { return has(at, 4) ? le16(at) | (le16(at + 2) << 16) : 0; }
    uint32_t be32(uint64_t at) const { return has(at, 4) ? (be16(at) << 16) | be16(at + 2) : 0; }
    std::span<const uint8_t> from(uint64_t at) const {
        return at <= b_.size() ? b_.subspan(at) : std::span<const uint8_t>{};
    }
    std::span<const uint8_t> part(uint64_t at, uint64_t n) const {
        return has(at, n) ? b_.subspan(at, n) : std::span<const uint8_t>{};
    }

private:
    std::span<const uint8_t> b_;
};

// `bytesPerPixel`: what the decoder holds of each pixel, as the picture claims
// it (a decoder keeps its rows in their own layout: 16-bit channels as they are).
PictureCheck dimensions(const Bytes& b, int64_t width, int64_t height, int bytesPerPixel = 4) {
    if (width <= 0 || height <= 0) return Broken;
    return pictureSizeAllowed(width, height) && pictureMemoryAllowed(width, height, bytesPerPixel, b.size())
               ? Sound
               : TooBig;
}

PictureCheck checkJpeg(const Bytes& b) {
    uint64_t at = 2;
    bool sized = false;
    while (b.has(at, 4)) {
        if (b.u8(at) != 0xFF) return Broken;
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
        if (length < 2 || !b.has(at + 2, length)) return Broken;
        bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                     marker != 0xCC;
        if (frame) {
            // Components of 8 bits, or of 12 as two bytes.
            const int bytes = static_cast<int>(std::max<uint32_t>(1, b.u8(at + 9))) * (b.u8(at + 4) > 8 ? 2 : 1);
            if (PictureCheck c = dimensions(b, b.be16(at + 7), b.be16(at + 5), bytes); c != Sound) return c;
            sized = true;
        }
        if (marker == 0xDA) {
            if (!sized) return Broken;
            // Entropy-coded data never holds FF D9 but as the end marker, so
            // its absence means the file was cut short.
            for (uint64_t i = at + 2 + length; b.has(i, 2); ++i)
                if (b.u8(i) == 0xFF && b.u8(i + 1) == 0xD9) return Sound;
            return Broken;
        }
        at += 2 + length;
    }
    return Broken;
}

int64_t framePixels(const Bytes& b) {
    for (uint64_t at = 2; b.has(at, 4) && b.u8(at) == 0xFF;) {
        const uint32_t marker = b.u8(at + 1);
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2;
            continue;
        }
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return int64_t{b.be16(at + 7)} * b.be16(at + 5);
        if (marker == 0xDA) return 0;
        at += 2 + b.be16(at + 2);
    }
    return 0;
}

PictureCheck checkGif(const Bytes& b) {
    if (!b.has(0, 13)) return Broken;
    if (PictureCheck c = dimensions(b, b.le16(6), b.le16(8)); c != Sound) return c;
    uint64_t at = 13;
    if (b.u8(10) & 0x80) at += 3u << ((b.u8(10) & 7) + 1);
    for (;;) {
        if (!b.has(at, 1)) return Broken;
        uint32_t kind = b.u8(at);
        if (kind == 0x2C) {
            if (!b.has(at, 10)) return Broken;
            return dimensions(b, b.le16(at + 5), b.le16(at + 7));
        }
        if (kind != 0x21) return Broken;
        at += 2;
        for (;;) {
            if (!b.has(at, 1)) return Broken;
            uint32_t block = b.u8(at);
            at += 1 + block;
            if (block == 0) break;
        }
    }
}

PictureCheck fromDib(DibCheck c) {
    return c == DibCheck::Sound ? Sound : c == DibCheck::TooBig ? TooBig : Broken;
}

PictureCheck checkBitmap(const Bytes& b) {
    if (!b.has(0, 26)) return Broken;
    const uint64_t offBits = b.le32(10);
    if (offBits > b.size()) return Broken;
    if (PictureCheck c = fromDib(checkDib(b.from(14), b.size() - offBits)); c != Sound) return c;
    // Then what decoding it holds: the file twice and its rows drawn at 32 bits.
    const bool core = b.le32(14) == 12;
    const int64_t width = core ? b.le16(18) : static_cast<int32_t>(b.le32(18));
    const int64_t height = core ? b.le16(20) : static_cast<int32_t>(b.le32(22));
    return dimensions(b, width, height < 0 ? -height : height);
}

PictureCheck checkPng(const Bytes& b) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!b.has(0, 33) || std::memcmp(b.part(0, 8).data(), signature, 8) != 0) return Broken;
    if (b.be32(8) != 13 || std::memcmp(b.part(12, 4).data(), "IHDR", 4) != 0) return Broken;
    // Channels by colour type (grey, -, RGB, palette, grey and alpha, -, RGBA).
    static const int channels[7] = {1, 0, 3, 1, 2, 0, 4};
    const uint32_t depth = b.u8(24), type = b.u8(25);
    const int bytes = type < 7 && channels[type] ? std::max(1, static_cast<int>(channels[type] * depth / 8)) : 8;
    return dimensions(b, b.be32(16), b.be32(20), bytes);
}

// Every page's ImageWidth and ImageLength, read in the file's byte order.
PictureCheck checkTiff(const Bytes& b) {
    const bool little = b.u8(0) == 'I';
    auto u16 = [&](uint64_t at) { return little ? b.le16(at) : b.be16(at); };
    auto u32 = [&](uint64_t at) { return little ? b.le32(at) : b.be32(at); };
    uint64_t ifd = u32(4);
    for (int page = 0; ifd; ++page) {
        if (page == 256 || !b.has(ifd, 2)) return Broken;
        const uint32_t entries = u16(ifd);
        if (!b.has(ifd + 2, 12ull * entries + 4)) return Broken;
        int64_t width = 0, height = 0;
        for (uint32_t i = 0; i < entries; ++i) {
            const uint64_t entry = ifd + 2 + 12ull * i;
            const uint32_t tag = u16(entry), type = u16(entry + 2);
            if (tag != 256 && tag != 257) continue;
            const int64_t value = type == 3 ? u16(entry + 8) : type == 4 ? u32(entry + 8) : -1;
            (tag == 256 ? width : height) = value;
        }
        if (PictureCheck c = dimensions(b, width, height); c != Sound) return c;
        const uint64_t next = u32(ifd + 2 + 12ull * entries);
        if (next && next <= ifd) return Broken;  // a loop of pages
        ifd = next;
    }
    return Sound;
}

// Each image whole inside the file and within the cap: a bitmap with its mask,
// or a PNG (what Vista and later store their big images as).
PictureCheck checkIcon(const Bytes& b) {
    const uint32_t count = b.le16(4);
    if (count == 0 || !b.has(6, 16ull * count)) return Broken;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t entry = 6 + 16ull * i;
        const uint64_t length = b.le32(entry + 8), at = b.le32(entry + 12);
        if (!b.has(at, length)) return Broken;
        const Bytes image(b.part(at, length));
        // An image under four bytes reads as 0 here and so goes to the DIB check.
        PictureCheck c = image.be32(0) == 0x89504E47 ? checkPng(image)
                                                     : fromDib(checkPackedDib(image.from(0), true));
        if (c != Sound) return c;
    }
    return Sound;
}

}  // namespace

PictureKind sniffPicture(std::span<const uint8_t> bytes) {
    const Bytes b(bytes);
    // The memcmp below reads four bytes without going through Bytes, so shorter input must leave
    // here.
    if (bytes.size() < 4) return PictureKind::Other;
    if (b.u8(0) == 0xFF && b.u8(1) == 0xD8) return PictureKind::Jpeg;
    if (std::memcmp(bytes.data(), "GIF8", 4) == 0) return PictureKind::Gif;
    if (b.u8(0) == 'B' && b.u8(1) == 'M') return PictureKind::Bitmap;
    if (b.be32(0) == 0x89504E47) return PictureKind::Png;
    if (b.be32(0) == 0x49492A00 || b.be32(0) == 0x4D4D002A) return PictureKind::Tiff;
    if (b.le16(0) == 0 && (b.le16(2) == 1 || b.le16(2) == 2)) return PictureKind::Icon;
    if (checkMetafile(bytes) != MetafileCheck::NotMetafile) return PictureKind::Metafile;
    return PictureKind::Other;
}

int64_t jpegPixels(std::span<const uint8_t> bytes) {
    return sniffPicture(bytes) == PictureKind::Jpeg ? framePixels(Bytes(bytes)) : 0;
}

PictureCheck checkPicture(std::span<const uint8_t> bytes) {
    const Bytes b(bytes);
    switch (sniffPicture(bytes)) {
        case PictureKind::Jpeg: return checkJpeg(b);
        case PictureKind::Gif: return checkGif(b);
        case PictureKind::Bitmap: return checkBitmap(b);
        case PictureKind::Png: return checkPng(b);
        case PictureKind::Tiff: return checkTiff(b);
        case PictureKind::Icon: return checkIcon(b);
        case PictureKind::Metafile:
            switch (checkMetafile(bytes)) {
                case MetafileCheck::Sound: return Sound;
                case MetafileCheck::Costly: return Costly;
                default: return Broken;
            }
        case PictureKind::Other: break;
    }
    return Broken;
}

}  // namespace tarvik
