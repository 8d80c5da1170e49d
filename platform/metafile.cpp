#include "platform/metafile.hpp"

#include "platform/dib.hpp"

namespace tarvik {
namespace {

constexpr uint32_t kEmrHeader = 1;
constexpr uint32_t kEmrEof = 14;
constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr uint64_t kEmfHeaderBytes = 88;        // the first version's header
constexpr uint64_t kEmfRecordBytes = 8;         // type and size
constexpr uint64_t kEmfEofBytes = 20;
constexpr int64_t kMaxReferenceSide = 65536;

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr uint64_t kPlaceableBytes = 22;
constexpr uint64_t kWmfHeaderWords = 9;
constexpr uint64_t kWmfRecordWords = 3;  // size and function
constexpr uint32_t kMetaEof = 0x0000;

uint32_t le16(std::span<const uint8_t> b, uint64_t at) { return b[at] | (b[at + 1] << 8); }
uint32_t le32(std::span<const uint8_t> b, uint64_t at) {
    return le16(b, at) | (le16(b, at + 2) << 16);
}

// ---- what the records themselves claim. Players take the offsets and counts
// inside a record on trust, so each must stay inside the record.

using Record = std::span<const uint8_t>;

// A bitmap given as (offset, size) of its header and of its bits, both counted
// from the record's start. Players take a header offset of 0 as no bitmap (and
// read the header anywhere else, whatever the sizes say), so no bitmap is four
// zeros; the DIB records always read theirs.
bool dibInside(Record r, uint64_t fixed, uint64_t fields, bool required = false) {
    const uint64_t offInfo = le32(r, fields), info = le32(r, fields + 4);
    const uint64_t offBits = le32(r, fields + 8), bits = le32(r, fields + 12);
    if (offInfo == 0) return !required && info == 0 && offBits == 0 && bits == 0;
    auto inside = [&](uint64_t at, uint64_t n) { return at >= fixed && at <= r.size() && n <= r.size() - at; };
    if (!inside(offInfo, info) || !inside(offBits, bits)) return false;
    return checkDib(r.subspan(offInfo, info), bits) == DibCheck::Sound;
}

// The part of a record's bitmap that it draws from, (x, y, width, height) at
// these offsets, lies inside the bitmap: players read it without clipping.
bool sourceInside(Record r, uint64_t fields, uint64_t x, uint64_t y, uint64_t width, uint64_t height) {
    const uint64_t offInfo = le32(r, fields);
    if (offInfo == 0) return true;  // no bitmap (dibInside has judged the rest)
    const bool core = le32(r, offInfo) == 12;
    const int64_t w = core ? le16(r, offInfo + 4) : static_cast<int32_t>(le32(r, offInfo + 4));
    int64_t h = core ? le16(r, offInfo + 6) : static_cast<int32_t>(le32(r, offInfo + 8));
    if (h < 0) h = -h;
    auto field = [&](uint64_t at) -> int64_t { return static_cast<int32_t>(le32(r, at)); };
    const int64_t sx = field(x), sy = field(y), sw = field(width), sh = field(height);
    return sx >= 0 && sy >= 0 && sw >= 0 && sh >= 0 && sx + sw <= w && sy + sh <= h;
}

// Sizes of 16-bit or 32-bit points after a count, as poly records hold them.
bool countedInside(Record r, uint64_t fixed, uint64_t count, uint64_t each) {
    return fixed <= r.size() && count <= (r.size() - fixed) / each;
}

// The counts of the polygons of a POLYPOLY record, which together name its points.
bool polysInside(Record r, uint64_t pointBytes) {
    if (r.size() < 32) return false;
    const uint64_t polys = le32(r, 24), points = le32(r, 28);
    if (!countedInside(r, 32, polys, 4)) return false;
    if (!countedInside(r, 32 + 4 * polys, points, pointBytes)) return false;
    uint64_t sum = 0;
    for (uint64_t i = 0; i < polys; ++i) sum += le32(r, 32 + 4 * i);
    return sum <= points;
}

bool regionInside(Record r, uint64_t sizeField, uint64_t dataAt) {
    if (r.size() < dataAt) return false;
    const uint64_t bytes = le32(r, sizeField);
    if (bytes > r.size() - dataAt) return false;
    if (bytes == 0) return true;
    if (bytes < 32) return false;
    return le32(r, dataAt + 8) <= (bytes - 32) / 16;  // its rectangles
}

// EMRTEXT at `at`: its characters and their spacings, from the record's start.
bool textInside(Record r, uint64_t at, uint64_t charBytes, uint64_t fixed) {
    if (at > r.size() || r.size() - at < 40) return false;
    const uint64_t chars = le32(r, at + 8), offString = le32(r, at + 12);
    const uint64_t options = le32(r, at + 16), offDx = le32(r, at + 36);
    auto inside = [&](uint64_t off, uint64_t each) {
        return off >= fixed && off <= r.size() && chars <= (r.size() - off) / each;
    };
    if (chars == 0) return true;
    if (!inside(offString, charBytes)) return false;
    return offDx == 0 || inside(offDx, (options & 0x2000) ? 8 : 4);  // ETO_PDY: pairs
}

bool gradientInside(Record r) {
    if (r.size() < 36) return false;
    const uint64_t vertices = le32(r, 24), shapes = le32(r, 28), mode = le32(r, 32);
    const uint64_t each = mode == 2 ? 12 : 8;  // GRADIENT_FILL_TRIANGLE: three indices
    if (!countedInside(r, 36, vertices, 16)) return false;
    const uint64_t at = 36 + 16 * vertices;
    if (!countedInside(r, at, shapes, each)) return false;
    for (uint64_t i = 0; i < shapes * each / 4; ++i)
        if (le32(r, at + 4 * i) >= vertices) return false;
    return true;
}

// Objects live in the header's table of `handles` entries, 0 being the
// metafile's own; players index it with the record's number unchecked.
bool enhancedObjectInside(uint32_t type, Record r, uint64_t handles) {
    auto index = [&](uint64_t at, bool stock) {
        if (r.size() < at + 4) return false;
        const uint32_t i = le32(r, at);
        return (stock && (i & 0x80000000u)) || (i >= 1 && i < handles);
    };
    switch (type) {
        case 38: case 39: case 82: case 49: case 93: case 94: case 95: case 99: case 122:
            return index(8, false);  // CREATEPEN ... CREATECOLORSPACEW: the entry they fill
        case 37: case 40: case 48: case 50: case 51: case 100: case 101:
            return index(8, true);  // SELECTOBJECT ... DELETECOLORSPACE: stock objects too
        case 71: case 72: return index(28, true);  // FILLRGN, FRAMERGN: their brush
        default: return true;
    }
}

bool enhancedRecordInside(uint32_t type, Record r) {
    auto fixed = [&](uint64_t n) { return r.size() >= n; };
    switch (type) {
        case 2: case 3: case 4: case 5: case 6:  // POLYBEZIER ... POLYLINETO
            return fixed(28) && countedInside(r, 28, le32(r, 24), 8);
        case 85: case 86: case 87: case 88: case 89:  // their 16-bit forms
            return fixed(28) && countedInside(r, 28, le32(r, 24), 4);
        case 7: case 8: return polysInside(r, 8);    // POLYPOLYLINE, POLYPOLYGON
        case 90: case 91: return polysInside(r, 4);  // their 16-bit forms
        case 56: return fixed(28) && countedInside(r, 28, le32(r, 24), 9);  // POLYDRAW
        case 92: return fixed(28) && countedInside(r, 28, le32(r, 24), 5);  // POLYDRAW16
        case 49: return fixed(16) && countedInside(r, 16, le16(r, 14), 4);  // CREATEPALETTE
        case 50: return fixed(20) && countedInside(r, 20, le32(r, 16), 4);  // SETPALETTEENTRIES
        case 70: return fixed(12) && countedInside(r, 12, le32(r, 8), 1);   // GDICOMMENT
        case 71: return regionInside(r, 24, 32);  // FILLRGN
        case 72: return regionInside(r, 24, 40);  // FRAMERGN
        case 73: case 74: return regionInside(r, 24, 28);  // INVERTRGN, PAINTRGN
        case 75: return regionInside(r, 8, 16);   // EXTSELECTCLIPRGN
        case 83: return textInside(r, 36, 1, 76);  // EXTTEXTOUTA
        case 84: return textInside(r, 36, 2, 76);  // EXTTEXTOUTW
        case 96: case 97: {  // POLYTEXTOUTA, POLYTEXTOUTW
            if (!fixed(40) || !countedInside(r, 40, le32(r, 36), 40)) return false;
            for (uint64_t i = 0, n = le32(r, 36); i < n; ++i)
                if (!textInside(r, 40 + 40 * i, type == 96 ? 1 : 2, 40 + 40 * n)) return false;
            return true;
        }
        case 108: {  // SMALLTEXTOUT
            if (!fixed(36)) return false;
            const uint32_t options = le32(r, 20);
            const uint64_t at = (options & 0x100) ? 36 : 52;  // ETO_NO_RECT
            return countedInside(r, at, le32(r, 16), (options & 0x200) ? 1 : 2);  // ETO_SMALL_CHARS
        }
        case 118: return gradientInside(r);
        case 80:  // SETDIBITSTODEVICE: the source, and the scan lines given
            return fixed(76) && dibInside(r, 76, 48, true) && sourceInside(r, 48, 32, 36, 40, 44) &&
                   sourceInside(r, 48, 32, 68, 40, 72);
        case 81:  // STRETCHDIBITS
            return fixed(80) && dibInside(r, 80, 48, true) && sourceInside(r, 48, 32, 36, 40, 44);
        case 76:  // BITBLT: the source is as big as the destination
            return fixed(100) && dibInside(r, 100, 84) && sourceInside(r, 84, 44, 48, 32, 36);
        case 77: case 114: case 116:  // STRETCHBLT, ALPHABLEND, TRANSPARENTBLT
            return fixed(108) && dibInside(r, 108, 84) && sourceInside(r, 84, 44, 48, 100, 104);
        case 78: return fixed(128) && dibInside(r, 128, 84) && dibInside(r, 128, 112);  // MASKBLT
        case 79: return fixed(140) && dibInside(r, 140, 96) && dibInside(r, 140, 124);  // PLGBLT
        case 93: case 94: return fixed(32) && dibInside(r, 32, 16);  // CREATEMONOBRUSH, ...PATTERNBRUSHPT
        case 95:  // EXTCREATEPEN, with its style entries
            return fixed(52) && dibInside(r, 52 + 4 * uint64_t{le32(r, 48)}, 12) &&
                   countedInside(r, 52, le32(r, 48), 4);
        default: return true;
    }
}

// A Windows metafile record's parameters start after its size and function.
bool packedDibAt(Record r, uint64_t at) {
    return at <= r.size() && checkPackedDib(r.subspan(at)) == DibCheck::Sound;
}

// The bitmap16 object of the old BITBLT and STRETCHBLT records.
bool bitmap16At(Record r, uint64_t at) {
    if (at > r.size() || r.size() - at < 10) return false;
    const int64_t width = static_cast<int16_t>(le16(r, at + 2));
    const int64_t height = static_cast<int16_t>(le16(r, at + 4));
    const uint64_t widthBytes = le16(r, at + 6);
    if (width <= 0 || height <= 0 || !pictureSizeAllowed(width, height)) return false;
    return widthBytes * static_cast<uint64_t>(height) <= r.size() - at - 10;
}

// The header's count of objects bounds every index a record names.
bool windowsObjectInside(uint32_t function, Record r, uint64_t objects) {
    auto index = [&](uint64_t at) { return at + 2 <= r.size() && le16(r, at) < objects; };
    switch (function) {
        case 0x012D: case 0x01F0: case 0x0234: case 0x012C:  // SELECTOBJECT, DELETEOBJECT, ...
        case 0x012A: case 0x012B:                            // INVERTREGION, PAINTREGION
            return index(6);
        case 0x0228: return index(6) && index(8);  // FILLREGION: region and brush
        case 0x0429: return index(6) && index(8);  // FRAMEREGION
        default: return true;
    }
}

bool windowsRecordInside(uint32_t function, Record r) {
    const uint64_t words = r.size() / 2;
    // The records that draw a bitmap have a form without one, of exactly this size.
    const bool bitmap = words != (function >> 8) + 3;
    auto count = [&](uint64_t at) -> uint64_t { return at + 2 <= r.size() ? le16(r, at) : ~0ull; };
    switch (function) {
        case 0x0F43: return packedDibAt(r, 28);             // STRETCHDIB
        case 0x0D33: return packedDibAt(r, 24);             // SETDIBTODEV
        case 0x0142: return packedDibAt(r, 10);             // DIBCREATEPATTERNBRUSH
        case 0x0B41: return !bitmap || packedDibAt(r, 26);  // DIBSTRETCHBLT
        case 0x0940: return !bitmap || packedDibAt(r, 22);  // DIBBITBLT
        case 0x0B23: return !bitmap || bitmap16At(r, 26);   // STRETCHBLT
        case 0x0922: return !bitmap || bitmap16At(r, 22);   // BITBLT
        case 0x0324: case 0x0325:  // POLYGON, POLYLINE
            return countedInside(r, 8, count(6), 4);
        case 0x0538: {  // POLYPOLYGON
            const uint64_t polys = count(6);
            if (!countedInside(r, 8, polys, 2)) return false;
            uint64_t points = 0;
            for (uint64_t i = 0; i < polys; ++i) points += le16(r, 8 + 2 * i);
            return countedInside(r, 8 + 2 * polys, points, 4);
        }
        case 0x00F7: case 0x0037: case 0x0436:  // CREATEPALETTE, SETPALENTRIES, ANIMATEPALETTE
            return countedInside(r, 10, count(8), 4);
        case 0x0521: {  // TEXTOUT: the string, to an even length, then its position
            const uint64_t length = count(6);
            return countedInside(r, 8, (length + 1) / 2 + 2, 2);
        }
        case 0x0A32: {  // EXTTEXTOUT
            if (r.size() < 14) return false;
            const bool rect = le16(r, 12) & 0x0006;  // ETO_OPAQUE, ETO_CLIPPED
            return countedInside(r, rect ? 22 : 14, count(10), 1);
        }
        case 0x0626: return countedInside(r, 10, count(8), 1);  // ESCAPE
        default: return true;
    }
}

MetafileCheck enhanced(std::span<const uint8_t> b) {
    if (b.size() < kEmfHeaderBytes || le32(b, 40) != kEmfSignature) return MetafileCheck::Broken;
    const uint64_t header = le32(b, 4);
    const uint64_t total = le32(b, 48);
    const uint64_t handles = le16(b, 56);
    if (header < kEmfHeaderBytes || header % 4 || total > b.size())
        return MetafileCheck::Broken;
    // The reference device, in pixels and in millimetres, scales every record
    // that plays; sizes no screen or printer has make the player's arithmetic
    // overflow.
    for (uint64_t at : {72, 76, 80, 84}) {
        const int64_t side = static_cast<int32_t>(le32(b, at));
        if (side < 1 || side > kMaxReferenceSide) return MetafileCheck::Broken;
    }
    // Players go on to the header's length, past an end-of-file record if need be,
    // so every record up to it must be whole and the last one must end the file.
    uint64_t at = header;
    uint32_t last = kEmrHeader;
    while (at < total) {
        if (total - at < kEmfRecordBytes) return MetafileCheck::Broken;
        const uint32_t type = le32(b, at);
        const uint64_t size = le32(b, at + 4);
        if (size < kEmfRecordBytes || size % 4 || size > total - at) return MetafileCheck::Broken;
        if (type == kEmrEof && size < kEmfEofBytes) return MetafileCheck::Broken;
        if (!enhancedRecordInside(type, b.subspan(at, size)) ||
            !enhancedObjectInside(type, b.subspan(at, size), handles))
            return MetafileCheck::Broken;
        last = type;
        at += size;
    }
    return last == kEmrEof ? MetafileCheck::Sound : MetafileCheck::Broken;
}

// Sizes count 16-bit words; players stop at the end-of-file record.
MetafileCheck windows(std::span<const uint8_t> b) {
    if (b.size() < kWmfHeaderWords * 2) return MetafileCheck::Broken;
    const uint32_t type = le16(b, 0);
    const uint64_t header = le16(b, 2);
    if ((type != 1 && type != 2) || header < kWmfHeaderWords || header * 2 > b.size())
        return MetafileCheck::Broken;
    const uint64_t objects = le16(b, 10);
    uint64_t at = header * 2;
    for (;;) {
        if (b.size() - at < kWmfRecordWords * 2) return MetafileCheck::Broken;
        const uint64_t words = le32(b, at);
        const uint32_t function = le16(b, at + 4);
        if (words < kWmfRecordWords || words > (b.size() - at) / 2) return MetafileCheck::Broken;
        if (function == kMetaEof)
            return words == kWmfRecordWords ? MetafileCheck::Sound : MetafileCheck::Broken;
        if (!windowsRecordInside(function, b.subspan(at, words * 2)) ||
            !windowsObjectInside(function, b.subspan(at, words * 2), objects))
            return MetafileCheck::Broken;
        at += words * 2;
    }
}

}  // namespace

MetafileCheck checkMetafile(std::span<const uint8_t> bytes) {
    if (bytes.size() < 4) return MetafileCheck::NotMetafile;
    // Picture loaders know a placeable metafile by its first word alone.
    if (le16(bytes, 0) == (kPlaceableKey & 0xFFFF)) {
        if (le32(bytes, 0) != kPlaceableKey || bytes.size() < kPlaceableBytes)
            return MetafileCheck::Broken;
        return windows(bytes.subspan(kPlaceableBytes));
    }
    if (le32(bytes, 0) == kEmrHeader) return enhanced(bytes);
    const uint32_t type = le16(bytes, 0);
    if ((type == 1 || type == 2) && le16(bytes, 2) == kWmfHeaderWords) return windows(bytes);
    return MetafileCheck::NotMetafile;
}

}  // namespace tarvik
