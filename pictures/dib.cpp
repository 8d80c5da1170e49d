/*
 * Works out from a bitmap's header how many bytes its header part and its pixels must take, and
 * compares that with the bytes at hand. Both public checks go through layout, which reads no field
 * before its presence is established and applies the size limits before multiplying the sides.
 */
#include "pictures/dib.hpp"

#include "platform/bytes.hpp"

namespace tarvik {
namespace {

constexpr uint32_t kCoreHeader = 12, kInfoHeader = 40;
constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kAlphaBitfields = 6;


struct Layout {
    DibCheck check = DibCheck::Broken;
    uint64_t header = 0;  // the header with its masks and colour table
    uint64_t bits = 0;    // the least the pixels (and an icon's mask) take
};

Layout layout(std::span<const uint8_t> info, bool icon) {
    Layout out;
    if (info.size() < 4) return out;
    const uint32_t size = le32(info, 0);
    // 64 bits wide, so that negating a top-down height of -2147483648 cannot overflow.
    int64_t width, height;
    uint32_t bitCount, compression = kRgb, used = 0, entry = 4;
    if (size == kCoreHeader) {
        if (info.size() < kCoreHeader) return out;
        width = le16(info, 4);
        height = le16(info, 6);
        bitCount = le16(info, 10);
        entry = 3;
    } else {
        if (size < kInfoHeader || size > info.size()) return out;
        width = static_cast<int32_t>(le32(info, 4));
        height = static_cast<int32_t>(le32(info, 8));
        bitCount = le16(info, 14);
        compression = le32(info, 16);
        used = le32(info, 32);
    }
    if (height < 0) height = -height;
    // An icon's stated height of 64 means 32 rows of picture; a height of 1 becomes 0 and is
    // refused below.
    if (icon) height /= 2;
    if (width <= 0 || height <= 0) return out;
    if (!pictureSizeAllowed(width, height)) {
        out.check = DibCheck::TooBig;
        return out;
    }
    // Without a stated count a palette is full: 4 bits give 16 colours. The 64-bit product below
    // cannot wrap even for the largest count.
    uint64_t colours = used ? used : bitCount <= 8 ? 1u << bitCount : 0;
    if (bitCount > 8 && used > 256) return out;
    out.header = size + uint64_t{entry} * colours;
    // Only the 40-byte header has its masks after it; longer headers hold them inside their own
    // size.
    if (size == kInfoHeader && (compression == kBitfields || compression == kAlphaBitfields))
        out.header += compression == kBitfields ? 12 : 16;
    // checkPackedDib relies on this when it subtracts the header from the total.
    if (out.header > info.size()) return out;
    const bool uncompressed = compression == kRgb || compression == kBitfields ||
                              compression == kAlphaBitfields;
    if (uncompressed) {
        if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 &&
            bitCount != 32)
            return out;
        // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, which take 16 bytes.
        const uint64_t stride = ((static_cast<uint64_t>(width) * bitCount + 31) / 32) * 4;
        out.bits = stride * static_cast<uint64_t>(height);
    } else {
        if (icon || (compression == kRle8 && bitCount != 8) || (compression == kRle4 && bitCount != 4))
            return out;
        out.bits = 1;  // compressed: the decoder stops at the end it is given
    }
    // The mask has one bit per pixel, padded likewise: 48 pixels take 8 bytes a row.
    if (icon) out.bits += ((static_cast<uint64_t>(width) + 31) / 32) * 4 * static_cast<uint64_t>(height);
    out.check = DibCheck::Sound;
    return out;
}

}  // namespace

bool pictureSizeAllowed(int64_t width, int64_t height) {
    // The sides are tested first, which bounds the product. 16384 x 2560 is exactly the pixel
    // limit.
    return width <= kMaxPictureSide && height <= kMaxPictureSide && width * height <= kMaxPicturePixels;
}

bool pictureMemoryAllowed(int64_t width, int64_t height, int bytesPerPixel, uint64_t fileBytes) {
    // Keeps the cast and the doubling below from overflowing.
    if (fileBytes > static_cast<uint64_t>(kMaxDecodedBytes) / 2) return false;
    return width * height * (bytesPerPixel + 4) + 2 * static_cast<int64_t>(fileBytes) <= kMaxDecodedBytes;
}

DibCheck checkDib(std::span<const uint8_t> info, uint64_t bitsSize, bool icon) {
    Layout l = layout(info, icon);
    if (l.check != DibCheck::Sound) return l.check;
    return bitsSize >= l.bits ? DibCheck::Sound : DibCheck::Broken;
}

DibCheck checkPackedDib(std::span<const uint8_t> dib, bool icon) {
    Layout l = layout(dib, icon);
    if (l.check != DibCheck::Sound) return l.check;
    return dib.size() - l.header >= l.bits ? DibCheck::Sound : DibCheck::Broken;
}

}  // namespace tarvik
