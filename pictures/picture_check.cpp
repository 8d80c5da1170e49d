/*
 * Decides from headers and structure, without decoding a pixel, whether a picture may go on to a
 * decoder. checkPicture asks sniffPicture for the kind and passes the bytes to that kind's walker.
 * The sizes a walker finds go to dimensions, which applies the caps, while bitmap layouts and
 * metafile records are left to their own checkers. A walker returns at its first result that isn't
 * Sound, and nothing is kept between calls. jpegPixels follows the JPEG markers separately, only
 * to report a size.
 */
#include "pictures/picture_check.hpp"

#include <algorithm>
#include <cstring>

#include "pictures/dib.hpp"
#include "pictures/metafile.hpp"
#include "platform/bytes.hpp"

namespace tarvik {
namespace {

using enum PictureCheck;

// `bytesPerPixel`: what the decoder holds of each pixel, as the picture claims
// it (a decoder keeps its rows in their own layout: 16-bit channels as they are).
PictureCheck dimensions(ByteSpan b, int64_t width, int64_t height, int bytesPerPixel = 4) {
    // A side of zero is Broken rather than TooBig, so a TIFF page that lacks one of its size tags
    // ends here.
    if (width <= 0 || height <= 0) return Broken;
    return pictureSizeAllowed(width, height) && pictureMemoryAllowed(width, height, bytesPerPixel, b.size())
               ? Sound
               : TooBig;
}

// Walks the marker segments that follow the two-byte start marker. Sound needs a frame header
// within the caps, then a scan, then an end marker after it; running out of bytes earlier is
// Broken.
PictureCheck checkJpeg(ByteSpan b) {
    uint64_t at = 2;
    bool sized = false;
    while (holds(b, at, 4)) {
        if (u8(b, at) != 0xFF) return Broken;
        uint32_t marker = u8(b, at + 1);
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        // These markers stand alone (start of image, restarts, TEM). They carry no length, so
        // reading one would take the next marker's bytes for it.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2;
            continue;
        }
        uint32_t length = be16(b, at + 2);
        // The length counts its own two bytes but not the marker, so less than 2 is impossible and
        // the next segment starts at 2 + length.
        if (length < 2 || !holds(b, at + 2, length)) return Broken;
        // C0 to CF start a frame, except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
        // coding conditioning).
        bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                     marker != 0xCC;
        if (frame) {
            // Components of 8 bits, or of 12 as two bytes.
            const int bytes = static_cast<int>(std::max<uint32_t>(1, u8(b, at + 9))) * (u8(b, at + 4) > 8 ? 2 : 1);
            // Height comes before width in a frame header. Three components of 8 bits count as 3
            // bytes a pixel, of 12 bits as 6.
            if (PictureCheck c = dimensions(b, be16(b, at + 7), be16(b, at + 5), bytes); c != Sound) return c;
            sized = true;
        }
        if (marker == 0xDA) {
            if (!sized) return Broken;
            // Entropy-coded data never holds FF D9 but as the end marker, so
            // its absence means the file was cut short.
            for (uint64_t i = at + 2 + length; holds(b, i, 2); ++i)
                if (u8(b, i) == 0xFF && u8(b, i + 1) == 0xD9) return Sound;
            return Broken;
        }
        at += 2 + length;
    }
    return Broken;
}

// The walk of checkJpeg without its verdicts: the first frame header gives the answer, and a scan
// met before one gives 0. Even a segment length of 0 moves on two bytes, so the loop ends. The
// product is 64-bit because 65535 x 65535 overflows a signed 32-bit integer.
int64_t framePixels(ByteSpan b) {
    for (uint64_t at = 2; holds(b, at, 4) && u8(b, at) == 0xFF;) {
        const uint32_t marker = u8(b, at + 1);
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2;
            continue;
        }
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return int64_t{be16(b, at + 7)} * be16(b, at + 5);
        if (marker == 0xDA) return 0;
        at += 2 + be16(b, at + 2);
    }
    return 0;
}

// Both the logical screen and the first image descriptor must pass the caps, since each claims its
// own size. The verdict falls at that descriptor; any block before it must be an extension.
PictureCheck checkGif(ByteSpan b) {
    if (!holds(b, 0, 13)) return Broken;
    if (PictureCheck c = dimensions(b, le16(b, 6), le16(b, 8)); c != Sound) return c;
    uint64_t at = 13;
    // The top bit says a global colour table follows, and the low three bits give its size: 7
    // means 3 << 8 = 768 bytes, so the blocks start at 781.
    if (u8(b, 10) & 0x80) at += 3u << ((u8(b, 10) & 7) + 1);
    for (;;) {
        if (!holds(b, at, 1)) return Broken;
        uint32_t kind = u8(b, at);
        if (kind == 0x2C) {
            if (!holds(b, at, 10)) return Broken;
            return dimensions(b, le16(b, at + 5), le16(b, at + 7));
        }
        if (kind != 0x21) return Broken;
        // Skips the introducer and label, then sub-blocks that each begin with their length, up to
        // one of length 0. Every step moves forward, so a missing terminator ends at the file's
        // end as Broken.
        at += 2;
        for (;;) {
            if (!holds(b, at, 1)) return Broken;
            uint32_t block = u8(b, at);
            at += 1 + block;
            if (block == 0) break;
        }
    }
}

PictureCheck fromDib(DibCheck c) {
    return c == DibCheck::Sound ? Sound : c == DibCheck::TooBig ? TooBig : Broken;
}

PictureCheck checkBitmap(ByteSpan b) {
    if (!holds(b, 0, 26)) return Broken;
    const uint64_t offBits = le32(b, 10);
    // Has to come before the subtraction below, which is unsigned and would wrap to a huge count
    // of available pixel bytes.
    if (offBits > b.size()) return Broken;
    if (PictureCheck c = fromDib(checkDib(after(b, 14), b.size() - offBits)); c != Sound) return c;
    // Then what decoding it holds: the file twice and its rows drawn at 32 bits.
    const bool core = le32(b, 14) == 12;
    // A 12-byte core header keeps 16-bit sizes at 18 and 20; longer headers keep 32-bit ones at 18
    // and 22.
    const int64_t width = core ? le16(b, 18) : static_cast<int32_t>(le32(b, 18));
    const int64_t height = core ? le16(b, 20) : static_cast<int32_t>(le32(b, 22));
    return dimensions(b, width, height < 0 ? -height : height);
}

PictureCheck checkPng(ByteSpan b) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // 33 bytes are the 8 of the signature and the whole IHDR chunk: length, type, 13 bytes of data
    // and a CRC.
    if (!holds(b, 0, 33) || std::memcmp(slice(b, 0, 8).data(), signature, 8) != 0) return Broken;
    if (be32(b, 8) != 13 || std::memcmp(slice(b, 12, 4).data(), "IHDR", 4) != 0) return Broken;
    // Channels by colour type (grey, -, RGB, palette, grey and alpha, -, RGBA).
    static const int channels[7] = {1, 0, 3, 1, 2, 0, 4};
    const uint32_t depth = u8(b, 24), type = u8(b, 25);
    // RGB at 8 bits gives 3 bytes, RGBA at 16 gives 8, and 1-bit grey gives 0, raised to 1. An
    // unknown colour type counts as 8. The type < 7 test must stay first, as it guards the table
    // index.
    const int bytes = type < 7 && channels[type] ? std::max(1, static_cast<int>(channels[type] * depth / 8)) : 8;
    return dimensions(b, be32(b, 16), be32(b, 20), bytes);
}

// Every page's ImageWidth and ImageLength, read in the file's byte order.
PictureCheck checkTiff(ByteSpan b) {
    const bool little = u8(b, 0) == 'I';
    auto u16 = [&](uint64_t at) { return little ? le16(b, at) : be16(b, at); };
    auto u32 = [&](uint64_t at) { return little ? le32(b, at) : be32(b, at); };
    uint64_t ifd = u32(4);
    for (int page = 0; ifd; ++page) {
        // At most 256 pages are followed; a 257th makes the file Broken.
        if (page == 256 || !holds(b, ifd, 2)) return Broken;
        const uint32_t entries = u16(ifd);
        if (!holds(b, ifd + 2, 12ull * entries + 4)) return Broken;
        int64_t width = 0, height = 0;
        for (uint32_t i = 0; i < entries; ++i) {
            const uint64_t entry = ifd + 2 + 12ull * i;
            const uint32_t tag = u16(entry), type = u16(entry + 2);
            if (tag != 256 && tag != 257) continue;
            // Type 3 is a 16-bit value and type 4 a 32-bit one, both stored in the entry itself.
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
PictureCheck checkIcon(ByteSpan b) {
    const uint32_t count = le16(b, 4);
    if (count == 0 || !holds(b, 6, 16ull * count)) return Broken;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t entry = 6 + 16ull * i;
        const uint64_t length = le32(b, entry + 8), at = le32(b, entry + 12);
        if (!holds(b, at, length)) return Broken;
        const ByteSpan image = slice(b, at, length);
        // The sizes judged are those inside the image, not the ones its directory entry states.
        PictureCheck c = be32(image, 0) == 0x89504E47 ? checkPng(image)
                                                     : fromDib(checkPackedDib(after(image, 0), true));
        if (c != Sound) return c;
    }
    return Sound;
}

}  // namespace

// Fixed signatures are tried first; checkMetafile, which walks records, is asked only when none
// matches. The length test covers the four bytes these comparisons read.
PictureKind sniffPicture(std::span<const uint8_t> bytes) {
    const ByteSpan b = bytes;
    if (bytes.size() < 4) return PictureKind::Other;
    if (u8(b, 0) == 0xFF && u8(b, 1) == 0xD8) return PictureKind::Jpeg;
    if (std::memcmp(bytes.data(), "GIF8", 4) == 0) return PictureKind::Gif;
    if (u8(b, 0) == 'B' && u8(b, 1) == 'M') return PictureKind::Bitmap;
    if (be32(b, 0) == 0x89504E47) return PictureKind::Png;
    if (be32(b, 0) == 0x49492A00 || be32(b, 0) == 0x4D4D002A) return PictureKind::Tiff;
    if (le16(b, 0) == 0 && (le16(b, 2) == 1 || le16(b, 2) == 2)) return PictureKind::Icon;
    if (checkMetafile(bytes) != MetafileCheck::NotMetafile) return PictureKind::Metafile;
    return PictureKind::Other;
}

int64_t jpegPixels(std::span<const uint8_t> bytes) {
    return sniffPicture(bytes) == PictureKind::Jpeg ? framePixels(ByteSpan(bytes)) : 0;
}

PictureCheck checkPicture(std::span<const uint8_t> bytes) {
    const ByteSpan b = bytes;
    switch (sniffPicture(bytes)) {
        case PictureKind::Jpeg: return checkJpeg(b);
        case PictureKind::Gif: return checkGif(b);
        case PictureKind::Bitmap: return checkBitmap(b);
        case PictureKind::Png: return checkPng(b);
        case PictureKind::Tiff: return checkTiff(b);
        case PictureKind::Icon: return checkIcon(b);
        case PictureKind::Metafile:
            // A second walk: sniffPicture used the first only to tell the kind and dropped its
            // verdict.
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
