#include "pictures/metafile.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "pictures/dib.hpp"
#include "platform/bytes.hpp"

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

// ---- what drawing the records costs. Players draw whatever a record asks, at
// whatever size the transforms make of it, and only then clip to the picture:
// a pen millions of pixels wide is widened for minutes before a pixel is seen.
// So every size is taken through the mappings in force to device pixels, and
// the strokes, points and characters add up to a cost with a ceiling.

constexpr double kMaxDpi = 480;          // a display at 500 %
constexpr double kMaxExtent = 32768;     // device pixels a coordinate or a shape may reach
constexpr double kMaxStroke = 1024;      // device pixels of a pen's width or a font's height
constexpr double kMaxCost = 2e6;         // about a second of the slowest player
constexpr double kStockFont = 16;        // the stock fonts' height, in logical units

struct Mapping {
    double wx = 1, wy = 1, vx = 1, vy = 1;  // window and viewport extents
    double world = 1, shift = 0;            // the world transform's stretch and offset
    double windowOrigin = 0, viewportOrigin = 0;
    double pen = 0;                         // the selected pen, logical (0: cosmetic)
    double font = kStockFont;
};

class Budget {
public:
    Budget(double base, Mapping start) : base_(base), m_(start) {}

    bool over() const { return over_; }
    Mapping& mapping() { return m_; }

    double scale() const {
        return base_ * std::max(std::fabs(m_.vx / m_.wx), std::fabs(m_.vy / m_.wy)) * m_.world;
    }
    // A logical coordinate's farthest device position.
    void coordinate(double v) {
        const double map = std::max(std::fabs(m_.vx / m_.wx), std::fabs(m_.vy / m_.wy));
        const double device = base_ * (m_.viewportOrigin + map * (m_.world * std::fabs(v) + m_.shift + m_.windowOrigin));
        if (!(device <= kMaxExtent)) over_ = true;
    }
    void stroke(double logical) {
        if (!(logical * scale() <= kMaxStroke)) over_ = true;
    }
    // What one point of a line costs with the pen selected.
    double penCost() {
        const double width = m_.pen == 0 ? 1 : m_.pen * scale();
        if (!(width <= kMaxStroke)) over_ = true;
        return 1 + width / 4;
    }
    double glyphCost() {
        const double height = m_.font * scale();
        if (!(height <= kMaxStroke)) over_ = true;
        return 1 + height * height / 256;
    }
    void spend(double cost) {
        cost_ += cost;
        if (!(cost_ <= kMaxCost)) over_ = true;
    }
    void refuse() { over_ = true; }

    void save() {
        if (saved_.size() < 1024) saved_.push_back(m_);
        else over_ = true;
    }
    // Relative (negative) or, in Windows metafiles, absolute (positive). A state
    // never saved is refused: players take the level on trust (Wine's walks its
    // list of states far past the end with the lowest 32-bit number).
    bool restore(int64_t level, bool absolute) {
        const int64_t depth = static_cast<int64_t>(saved_.size());
        const int64_t to = level < 0 ? depth + level : absolute ? level - 1 : -1;
        if (to < 0 || to >= depth) return false;
        m_ = saved_[static_cast<size_t>(to)];
        saved_.resize(static_cast<size_t>(to));
        return true;
    }
    // An extent of 0 is refused by the players, and so leaves it as it was.
    static void extent(double& to, double value) {
        if (value != 0) to = value;
    }
    static void scaleExtent(double& to, double num, double denom) {
        if (num != 0 && denom != 0) to = to * num / denom;
    }

private:
    double base_;
    Mapping m_;
    std::vector<Mapping> saved_;
    double cost_ = 0;
    bool over_ = false;
};

// The table of objects a file has made: a record may use an entry only while
// it holds an object made there.
class Objects {
public:
    enum Kind : uint8_t { None, Pen, Font, Other };
    struct Entry {
        Kind kind = None;
        double size = 0;  // a pen's width (0: cosmetic), a font's height
    };
    explicit Objects(uint64_t entries) : table_(entries) {}
    bool fits(uint64_t i) const { return i < table_.size(); }
    bool live(uint64_t i) const { return fits(i) && table_[i].kind != None; }
    Entry& at(uint64_t i) { return table_[i]; }
    // Windows metafiles put each new object in the lowest free entry.
    void add(Entry e) {
        for (Entry& slot : table_)
            if (slot.kind == None) {
                slot = e;
                return;
            }
    }

private:
    std::vector<Entry> table_;
};

float f32(std::span<const uint8_t> b, uint64_t at) {
    const uint32_t bits = le32(b, at);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The largest magnitude of `count` 32-bit (or 16-bit) coordinates from `at`.
double farthest32(Record r, uint64_t at, uint64_t count) {
    double most = 0;
    for (uint64_t i = 0; i < count && at + 4 * i + 4 <= r.size(); ++i)
        most = std::max(most, std::fabs(static_cast<double>(s32(r, at + 4 * i))));
    return most;
}
double farthest16(Record r, uint64_t at, uint64_t count) {
    double most = 0;
    for (uint64_t i = 0; i < count && at + 2 * i + 2 <= r.size(); ++i)
        most = std::max(most, std::fabs(static_cast<double>(s16(r, at + 2 * i))));
    return most;
}

// The stretch and offset of an XFORM: how far it takes a point of magnitude 1.
bool xform(Record r, uint64_t at, double& stretch, double& shift) {
    if (r.size() < at + 24) return false;
    double m[6];
    for (int i = 0; i < 6; ++i) {
        m[i] = f32(r, at + 4 * i);
        if (!std::isfinite(m[i])) return false;
    }
    stretch = std::max(std::fabs(m[0]) + std::fabs(m[2]), std::fabs(m[1]) + std::fabs(m[3]));
    shift = std::max(std::fabs(m[4]), std::fabs(m[5]));
    return true;
}

constexpr uint32_t kStockLast = 19;  // DC_PEN
bool stockPen(uint32_t n) { return n == 6 || n == 7 || n == 8 || n == 19; }
bool stockFont(uint32_t n) { return n >= 10 && n <= 17; }

// The extents a mapping mode sets, for a device of `px` pixels over `mm` millimetres.
void fixedMode(Mapping& m, int64_t mode, double pxX, double mmX, double pxY, double mmY) {
    static constexpr double kUnitsPerMm[] = {0, 0, 10, 100, 100 / 25.4, 1000 / 25.4, 1440 / 25.4};
    if (mode == 1) {
        m.wx = m.wy = m.vx = m.vy = 1;
    } else if (mode >= 2 && mode <= 6) {
        m.wx = mmX * kUnitsPerMm[mode], m.wy = mmY * kUnitsPerMm[mode];
        m.vx = pxX, m.vy = pxY;
    }
    // Isotropic and anisotropic keep the extents they find.
}

// One enhanced record against the budget and the table. False: it names an
// object the file did not make.
bool enhancedCost(uint32_t type, Record r, Budget& budget, Objects& objects, double pxX, double mmX,
                  double pxY, double mmY, uint64_t& pathPoints) {
    Mapping& m = budget.mapping();
    auto field = [&](uint64_t at) -> double { return at + 4 <= r.size() ? s32(r, at) : 0; };
    auto u = [&](uint64_t at) -> uint64_t { return at + 4 <= r.size() ? le32(r, at) : 0; };
    auto points32 = [&](uint64_t at, uint64_t n, double each) {
        budget.coordinate(farthest32(r, at, 2 * n));
        budget.spend((n + 1) * each * budget.penCost());
        pathPoints += n;
    };
    auto points16 = [&](uint64_t at, uint64_t n, double each) {
        budget.coordinate(farthest16(r, at, 2 * n));
        budget.spend((n + 1) * each * budget.penCost());
        pathPoints += n;
    };
    // A rectangle's shape, with the pixels of its outline a curve is drawn through.
    auto shape = [&](uint64_t at, uint64_t coordinates) {
        const double far = farthest32(r, at, coordinates);
        budget.coordinate(far);
        budget.spend((8 + far * budget.scale() / 4) * budget.penCost());
        pathPoints += 8;
    };
    auto text = [&](uint64_t at) {
        if (at + 40 > r.size()) return;
        budget.coordinate(farthest32(r, at, 2));        // its reference point
        budget.coordinate(farthest32(r, at + 20, 4));   // its rectangle
        budget.spend(u(at + 8) * budget.glyphCost());
    };
    // A bitmap drawn at (x, y) over (cx, cy) from `source` pixels.
    auto blit = [&](uint64_t at, uint64_t sizeAt, uint64_t infoAt) {
        budget.coordinate(std::fabs(field(at)) + std::fabs(field(sizeAt)));
        budget.coordinate(std::fabs(field(at + 4)) + std::fabs(field(sizeAt + 4)));
        double pixels = 0;
        const uint64_t offInfo = infoAt ? u(infoAt) : 0;
        if (offInfo && offInfo + 12 <= r.size()) {
            const bool core = le32(r, offInfo) == 12;
            pixels = core ? double(le16(r, offInfo + 4)) * le16(r, offInfo + 6)
                          : std::fabs(double(s32(r, offInfo + 4)) * s32(r, offInfo + 8));
        }
        budget.spend(1 + pixels / 16);
    };
    auto index = [&](uint64_t at) -> uint64_t { return at + 4 <= r.size() ? le32(r, at) : ~0ull; };
    auto made = [&](uint64_t at) { return objects.live(index(at)); };
    auto madeOrStock = [&](uint64_t at) {
        const uint64_t i = index(at);
        return (i & 0x80000000u) ? (i & 0x7FFFFFFFu) <= kStockLast : objects.live(i);
    };
    switch (type) {
        // ---- objects
        case 38: {  // CREATEPEN: LOGPEN, its width a POINT; 0 draws one pixel
            const double width = std::fabs(field(16));
            if (objects.fits(index(8))) objects.at(index(8)) = {Objects::Pen, width <= 1 ? 0 : width};
            budget.stroke(width);
            return true;
        }
        case 95: {  // EXTCREATEPEN: cosmetic pens are one pixel whatever the mapping
            const bool geometric = (u(28) & 0x000F0000u) == 0x00010000u;
            const double width = geometric ? std::fabs(static_cast<double>(u(32))) : 0;
            if (objects.fits(index(8))) objects.at(index(8)) = {Objects::Pen, width};
            budget.stroke(width);
            return true;
        }
        case 82: {  // EXTCREATEFONTINDIRECTW: LOGFONTW's height and width
            const double size = std::max({std::fabs(field(12)), std::fabs(field(16)), 1.0});
            if (objects.fits(index(8))) objects.at(index(8)) = {Objects::Font, size};
            budget.stroke(size);
            return true;
        }
        case 39: case 93: case 94: case 49: case 99: case 122:  // brushes, palettes, colour spaces
            if (objects.fits(index(8))) objects.at(index(8)) = {Objects::Other, 0};
            return true;
        case 37: {  // SELECTOBJECT: stock objects are asked of the system
            if (!madeOrStock(8)) return false;
            const uint64_t i = index(8);
            if (i & 0x80000000u) {
                const uint32_t n = i & 0x7FFFFFFFu;
                if (stockPen(n)) m.pen = 0;
                if (stockFont(n)) m.font = kStockFont;
            } else if (objects.at(i).kind == Objects::Pen) {
                m.pen = objects.at(i).size;
            } else if (objects.at(i).kind == Objects::Font) {
                m.font = objects.at(i).size;
            }
            return true;
        }
        case 48: case 100: return madeOrStock(8);  // SELECTPALETTE, SETCOLORSPACE
        case 40: case 101:  // DELETEOBJECT, DELETECOLORSPACE: only what the file made
            if (!made(8)) return false;
            objects.at(index(8)) = {};
            return true;
        case 50: case 51: return made(8);  // SETPALETTEENTRIES, RESIZEPALETTE
        case 71: case 72: {  // FILLRGN, FRAMERGN: their brush; the frame's own width
            if (!made(28)) return false;
            if (type == 72) budget.stroke(std::max(std::fabs(field(32)), std::fabs(field(36))));
            budget.spend(1 + u(type == 72 ? 48 : 40));
            return true;
        }
        case 73: case 74: case 75:  // INVERTRGN, PAINTRGN, EXTSELECTCLIPRGN: their rectangles
            budget.spend(1 + (r.size() / 16));
            return true;

        // ---- mappings
        case 9: Budget::extent(m.wx, field(8)), Budget::extent(m.wy, field(12)); break;   // SETWINDOWEXTEX
        case 11: Budget::extent(m.vx, field(8)), Budget::extent(m.vy, field(12)); break;  // SETVIEWPORTEXTEX
        case 10: m.windowOrigin = std::max(std::fabs(field(8)), std::fabs(field(12))); break;
        case 12: m.viewportOrigin = std::max(std::fabs(field(8)), std::fabs(field(12))); break;
        case 31:  // SCALEVIEWPORTEXTEX
            Budget::scaleExtent(m.vx, field(8), field(12)), Budget::scaleExtent(m.vy, field(16), field(20));
            break;
        case 32:  // SCALEWINDOWEXTEX
            Budget::scaleExtent(m.wx, field(8), field(12)), Budget::scaleExtent(m.wy, field(16), field(20));
            break;
        case 17: fixedMode(m, static_cast<int64_t>(field(8)), pxX, mmX, pxY, mmY); break;  // SETMAPMODE
        case 33: budget.save(); break;
        case 34: return r.size() >= 12 && budget.restore(static_cast<int64_t>(field(8)), false);
        case 35: case 36: {  // SETWORLDTRANSFORM, MODIFYWORLDTRANSFORM
            double stretch = 1, shift = 0;
            if (!xform(r, 8, stretch, shift)) {
                if (r.size() >= 32) budget.refuse();  // not finite
                break;
            }
            const uint32_t mode = type == 35 ? 4 : u(32);
            if (mode == 1) {
                m.world = 1, m.shift = 0;
            } else if (mode == 2) {  // the new one first, then the old
                m.shift = m.world * shift + m.shift, m.world *= stretch;
            } else if (mode == 3) {  // the old one first
                m.shift = stretch * m.shift + shift, m.world *= stretch;
            } else if (mode == 4) {
                m.world = stretch, m.shift = shift;
            }
            if (!(m.world * (1 + m.shift) < 1e12)) budget.refuse();
            break;
        }

        // ---- drawing
        case 2: case 5: points32(28, u(24), 16); break;  // POLYBEZIER, POLYBEZIERTO: flattened
        case 3: case 4: case 6: points32(28, u(24), 1); break;
        case 85: case 88: points16(28, u(24), 16); break;
        case 86: case 87: case 89: points16(28, u(24), 1); break;
        case 7: case 8:  // POLYPOLYLINE, POLYPOLYGON
            if (r.size() >= 32) points32(32 + 4 * uint64_t{u(24)}, u(28), 1), budget.spend(u(24));
            break;
        case 90: case 91:
            if (r.size() >= 32) points16(32 + 4 * uint64_t{u(24)}, u(28), 1), budget.spend(u(24));
            break;
        case 56: points32(28, u(24), 16); break;  // POLYDRAW, its curves among them
        case 92: points16(28, u(24), 16); break;
        case 27: case 54: case 15: case 53:  // MOVETOEX, LINETO, SETPIXELV, EXTFLOODFILL
            budget.coordinate(farthest32(r, 8, 2));
            budget.spend(budget.penCost());
            pathPoints += 1;
            break;
        case 42: case 43: shape(8, 4); break;       // ELLIPSE, RECTANGLE
        case 44: shape(8, 6); break;                // ROUNDRECT
        case 45: case 46: case 47: case 55: shape(8, 8); break;  // ARC, CHORD, PIE, ARCTO
        case 41: {  // ANGLEARC: its centre and radius
            const double far = std::fabs(field(8)) + std::fabs(field(12)) + static_cast<double>(u(16));
            budget.coordinate(far);
            budget.spend((8 + far * budget.scale() / 4) * budget.penCost());
            pathPoints += 8;
            break;
        }
        case 29: case 30: budget.coordinate(farthest32(r, 8, 4)); break;  // EXCLUDE/INTERSECTCLIPRECT
        case 59: pathPoints = 0; break;                                     // BEGINPATH
        case 62: case 63: case 64: case 65: case 66: case 67:  // the path filled, stroked, widened
            budget.spend((pathPoints + 1) * budget.penCost());
            break;
        case 83: case 84: text(36); break;  // EXTTEXTOUTA, EXTTEXTOUTW
        case 96: case 97:                   // POLYTEXTOUTA, POLYTEXTOUTW
            for (uint64_t i = 0, n = u(36); i < n && 40 + 40 * i + 40 <= r.size(); ++i) text(40 + 40 * i);
            break;
        case 108:  // SMALLTEXTOUT
            budget.coordinate(farthest32(r, 8, 2));
            if (!(u(20) & 0x100)) budget.coordinate(farthest32(r, 36, 4));
            budget.spend(u(16) * budget.glyphCost());
            break;
        case 76: blit(24, 32, 84); break;                     // BITBLT
        case 77: case 114: case 116: blit(24, 32, 84); break; // STRETCHBLT, ALPHABLEND, TRANSPARENTBLT
        case 78: blit(24, 32, 84); break;                     // MASKBLT
        case 79:                                              // PLGBLT: three corners
            budget.coordinate(farthest32(r, 24, 6));
            blit(48, 56, 96);
            break;
        case 80: blit(24, 40, 48); break;  // SETDIBITSTODEVICE: as big as its source
        case 81: blit(24, 72, 48); break;  // STRETCHDIBITS
        case 118: {                        // GRADIENTFILL
            const uint64_t vertices = u(24);
            for (uint64_t i = 0; i < vertices && 36 + 16 * i + 8 <= r.size(); ++i)
                budget.coordinate(farthest32(r, 36 + 16 * i, 2));
            budget.spend(1 + 64.0 * u(28));
            break;
        }
        default: break;
    }
    budget.spend(1);
    return true;
}

// One Windows metafile record against the budget and the table; its parameters
// are 16-bit words from offset 6, most of them coordinates.
bool windowsCost(uint32_t function, Record r, Budget& budget, Objects& objects) {
    Mapping& m = budget.mapping();
    const uint64_t params = r.size() >= 6 ? (r.size() - 6) / 2 : 0;
    auto word = [&](uint64_t i) -> double { return i < params ? s16(r, 6 + 2 * i) : 0; };
    auto uword = [&](uint64_t i) -> uint64_t { return i < params ? le16(r, 6 + 2 * i) : 0; };
    auto allCoordinates = [&](uint64_t from, uint64_t to) {
        const double far = farthest16(r, 6 + 2 * from, std::min(to, params) - std::min(from, params));
        budget.coordinate(far);
        return far;
    };
    auto shape = [&] {
        const double far = allCoordinates(0, params);
        budget.spend((8 + far * budget.scale() / 4) * budget.penCost());
    };
    auto points = [&](uint64_t at, uint64_t n) {
        budget.coordinate(farthest16(r, at, 2 * n));
        budget.spend((n + 1) * budget.penCost());
    };
    auto used = [&](uint64_t i) { return objects.live(uword(i)); };
    switch (function) {
        // ---- objects, each in the lowest free entry
        case 0x02FA: {  // CREATEPENINDIRECT: its width a POINTS; 0 draws one pixel
            const double width = std::fabs(word(1));
            objects.add({Objects::Pen, width <= 1 ? 0 : width});
            budget.stroke(width);
            return true;
        }
        case 0x02FB: {  // CREATEFONTINDIRECT: height and width
            const double size = std::max({std::fabs(word(0)), std::fabs(word(1)), 1.0});
            objects.add({Objects::Font, size});
            budget.stroke(size);
            return true;
        }
        case 0x02FC: case 0x01F9: case 0x0142: case 0x00F7: case 0x06FF:
            objects.add({Objects::Other, 0});  // brushes, the palette, regions
            return true;
        case 0x012D: {  // SELECTOBJECT
            if (!used(0)) return false;
            const Objects::Entry& e = objects.at(uword(0));
            if (e.kind == Objects::Pen) m.pen = e.size;
            if (e.kind == Objects::Font) m.font = e.size;
            return true;
        }
        case 0x01F0:  // DELETEOBJECT
            if (!used(0)) return false;
            objects.at(uword(0)) = {};
            return true;
        case 0x0234: case 0x012C: case 0x012A: case 0x012B:  // SELECTPALETTE, SELECTCLIPREGION, INVERT/PAINTREGION
            return used(0);
        case 0x0228: return used(0) && used(1);  // FILLREGION
        case 0x0429:                             // FRAMEREGION: region, brush, the frame's height and width
            if (!used(0) || !used(1)) return false;
            budget.stroke(std::max(std::fabs(word(2)), std::fabs(word(3))));
            budget.spend(8);
            return true;

        // ---- mappings: points are (y, x)
        case 0x020C: Budget::extent(m.wy, word(0)), Budget::extent(m.wx, word(1)); break;  // SETWINDOWEXT
        case 0x020E: Budget::extent(m.vy, word(0)), Budget::extent(m.vx, word(1)); break;  // SETVIEWPORTEXT
        case 0x020B: case 0x020F:  // SETWINDOWORG, OFFSETWINDOWORG
            m.windowOrigin = (function == 0x020F ? m.windowOrigin : 0) + std::max(std::fabs(word(0)), std::fabs(word(1)));
            break;
        case 0x020D: case 0x0211:  // SETVIEWPORTORG, OFFSETVIEWPORTORG
            m.viewportOrigin = (function == 0x0211 ? m.viewportOrigin : 0) + std::max(std::fabs(word(0)), std::fabs(word(1)));
            break;
        case 0x0410:  // SCALEWINDOWEXT: yDenom, yNum, xDenom, xNum
            Budget::scaleExtent(m.wy, word(1), word(0)), Budget::scaleExtent(m.wx, word(3), word(2));
            break;
        case 0x0412:  // SCALEVIEWPORTEXT
            Budget::scaleExtent(m.vy, word(1), word(0)), Budget::scaleExtent(m.vx, word(3), word(2));
            break;
        case 0x0103:  // SETMAPMODE: on the screen's pixels
            fixedMode(m, static_cast<int64_t>(word(0)), kMaxDpi / 25.4, 1, kMaxDpi / 25.4, 1);
            break;
        case 0x001E: budget.save(); break;
        case 0x0127: return params >= 1 && budget.restore(static_cast<int64_t>(word(0)), true);

        // ---- drawing
        case 0x0324: case 0x0325: points(8, uword(0)); break;  // POLYGON, POLYLINE
        case 0x0538: {                                         // POLYPOLYGON
            uint64_t total = 0;
            for (uint64_t i = 0, n = uword(0); i < n; ++i) total += uword(1 + i);
            points(8 + 2 * uword(0), total);
            budget.spend(uword(0));
            break;
        }
        case 0x0213: case 0x0214: case 0x041F: case 0x0419: case 0x0548:  // LINETO ... EXTFLOODFILL
            allCoordinates(0, params);
            budget.spend(budget.penCost());
            break;
        case 0x041B: case 0x0418: case 0x061C: case 0x0817: case 0x081A: case 0x0830:
            shape();  // RECTANGLE, ELLIPSE, ROUNDRECT, ARC, PIE, CHORD
            break;
        case 0x0415: case 0x0416: case 0x061D: allCoordinates(0, params); break;  // clip rectangles, PATBLT
        case 0x0521: {  // TEXTOUT: the string, then its position
            const uint64_t length = uword(0);
            allCoordinates(1 + (length + 1) / 2, 3 + (length + 1) / 2);
            budget.spend(length * budget.glyphCost());
            break;
        }
        case 0x0A32: {  // EXTTEXTOUT: y, x, count, options, its rectangle if any
            const bool rect = uword(3) & 0x0006;
            allCoordinates(0, rect ? 8 : 2);
            budget.spend(uword(2) * budget.glyphCost());
            break;
        }
        // The bitmap records: their raster operation, then sizes and places.
        case 0x0F43: case 0x0D33: case 0x0B41: case 0x0940: case 0x0B23: case 0x0922:
            allCoordinates(2, 11);
            budget.spend(1 + static_cast<double>(r.size()) / 16);
            break;
        default: break;
    }
    budget.spend(1);
    return true;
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
    // The player maps the reference device onto the screen's pixels.
    const double pxX = le32(b, 72), pxY = le32(b, 76), mmX = le32(b, 80), mmY = le32(b, 84);
    Budget budget(kMaxDpi / 25.4 * std::max(mmX / pxX, mmY / pxY), Mapping{});
    Objects objects(handles);
    uint64_t pathPoints = 0;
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
        const Record r = b.subspan(at, size);
        if (!enhancedRecordInside(type, r) || !enhancedObjectInside(type, r, handles) ||
            !enhancedCost(type, r, budget, objects, pxX, mmX, pxY, mmY, pathPoints))
            return MetafileCheck::Broken;
        if (budget.over()) return MetafileCheck::Costly;
        last = type;
        at += size;
    }
    return last == kEmrEof ? MetafileCheck::Sound : MetafileCheck::Broken;
}

// Sizes count 16-bit words; players stop at the end-of-file record.
MetafileCheck windows(std::span<const uint8_t> b, Mapping start) {
    if (b.size() < kWmfHeaderWords * 2) return MetafileCheck::Broken;
    const uint32_t type = le16(b, 0);
    const uint64_t header = le16(b, 2);
    if ((type != 1 && type != 2) || header < kWmfHeaderWords || header * 2 > b.size())
        return MetafileCheck::Broken;
    const uint64_t objects = le16(b, 10);
    Budget budget(1, start);
    Objects table(objects);
    uint64_t at = header * 2;
    for (;;) {
        if (b.size() - at < kWmfRecordWords * 2) return MetafileCheck::Broken;
        const uint64_t words = le32(b, at);
        const uint32_t function = le16(b, at + 4);
        if (words < kWmfRecordWords || words > (b.size() - at) / 2) return MetafileCheck::Broken;
        if (function == kMetaEof)
            return words == kWmfRecordWords ? MetafileCheck::Sound : MetafileCheck::Broken;
        const Record r = b.subspan(at, words * 2);
        if (!windowsRecordInside(function, r) || !windowsObjectInside(function, r, objects) ||
            !windowsCost(function, r, budget, table))
            return MetafileCheck::Broken;
        if (budget.over()) return MetafileCheck::Costly;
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
        // The loader draws the bounding box at the screen's size, from a window
        // of its size in hundredths of a millimetre, which the records may change.
        const double inch = std::max<uint32_t>(le16(bytes, 14), 1);
        const double w = std::max(std::fabs(double(s16(bytes, 10)) - s16(bytes, 6)), 1.0);
        const double h = std::max(std::fabs(double(s16(bytes, 12)) - s16(bytes, 8)), 1.0);
        Mapping start;
        start.vx = w * kMaxDpi / inch, start.vy = h * kMaxDpi / inch;
        start.wx = std::max(w * 2540 / inch, 1.0), start.wy = std::max(h * 2540 / inch, 1.0);
        return windows(bytes.subspan(kPlaceableBytes), start);
    }
    if (le32(bytes, 0) == kEmrHeader) return enhanced(bytes);
    const uint32_t type = le16(bytes, 0);
    if ((type == 1 || type == 2) && le16(bytes, 2) == kWmfHeaderWords) {
        // Without a box, the size it is drawn at is anyone's: the largest.
        Mapping start;
        start.vx = start.vy = kMaxPictureSide;
        return windows(bytes, start);
    }
    return MetafileCheck::NotMetafile;
}

}  // namespace tarvik
