/*
 * Builds enhanced and Windows metafiles byte by byte and compares checkMetafile's verdict on them:
 * Sound, Broken, Costly or NotMetafile. Small writers make single records, and emf and wmf put a
 * header in front whose sizes fit what follows, so that a row can spoil one field and leave the
 * rest right. The three tables go from the outside in: the walk from record to record, then the
 * offsets, counts and object numbers inside records, then the size of what drawing them would
 * take. Rows share no state, but within one file the order of records matters, since selected
 * objects, mappings and saved states carry on to later records.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "pictures/metafile.hpp"

namespace tarvik {
namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low 16 bits, low byte first, as both formats store their numbers. Higher bits are
// dropped, which put32 relies on when it splits a value.
void put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
// Overwrites four bytes of a finished file or record to spoil one field. There is no bounds check,
// so at + 4 must not pass the end.
void set32(Bytes& b, size_t at, uint32_t v) {
    Bytes le;
    put32(le, v);
    std::memcpy(b.data() + at, le.data(), 4);
}
Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// Shortens a file or record and leaves the sizes written in it alone, so that they claim more than
// is there.
Bytes cut(Bytes b, size_t size) {
    b.resize(size);
    return b;
}

// ---- enhanced metafiles

constexpr uint32_t kEmrEof = 14, kEmrGdiComment = 70, kEmrSelectObject = 37;

// A record of whole 32-bit fields; `size` overrides the size it claims.
Bytes emr(uint32_t type, std::initializer_list<uint32_t> fields = {}, int64_t size = -1) {
    // The default size is 8 bytes for type and size plus 4 for each field, so emr(kEmrGdiComment,
    // {0}) is 12 bytes. A size of -1 means "work it out", which leaves 0 and 0xFFFFFFFC free to be
    // claimed; the 64-bit parameter is needed to hold both.
    Bytes b;
    put32(b, type);
    put32(b, size >= 0 ? static_cast<uint32_t>(size) : static_cast<uint32_t>(8 + 4 * fields.size()));
    for (uint32_t f : fields) put32(b, f);
    return b;
}
// The end record is 20 bytes: no palette entries, and the record's own size repeated in its last
// field.
Bytes emrEof() { return emr(kEmrEof, {0, 16, 20}); }

// The header, of `headerSize` bytes, claims the length of itself and the records.
Bytes emf(const Bytes& records, uint32_t headerSize = 88) {
    // The offsets used by the rows come from this layout: signature at 40, total length at 48,
    // device size in pixels at 72 and 76, in millimetres at 80 and 84. A field added or moved here
    // would make set32 hit the wrong one.
    Bytes b;
    put32(b, 1);
    put32(b, headerSize);
    for (uint32_t v : {0u, 0u, 95u, 47u, 0u, 0u, 2540u, 1270u}) put32(b, v);
    put32(b, 0x464D4520);
    put32(b, 0x10000);
    put32(b, static_cast<uint32_t>(headerSize + records.size()));
    // The record count stays 2 however many records follow, and files with more are still expected
    // to be Sound, so the verdict does not rest on it.
    put32(b, 2);
    put32(b, 2);  // handles (the own entry and one), and the reserved half
    for (int i = 0; i < 3; ++i) put32(b, 0);
    for (uint32_t v : {1024u, 768u, 320u, 240u}) put32(b, v);
    // A headerSize of 108 is filled up with zeros, and one of 84 cuts off the last field, the
    // device height in millimetres.
    b.resize(headerSize, 0);
    return join({b, records});
}
// Changes the total length in the header and not the bytes, so the claimed end can fall inside a
// record or before the header's own end.
Bytes emfClaiming(Bytes file, uint32_t total) {
    set32(file, 48, total);
    return file;
}

// ---- Windows metafiles

constexpr uint32_t kMetaSetBkMode = 0x0102;

// A record of 16-bit parameters; `words` overrides the size it claims.
Bytes mr(uint32_t function, std::initializer_list<uint16_t> params = {}, int64_t words = -1) {
    // Sizes count 16-bit words here: two for the size, one for the function and one for each
    // parameter. mr(kMetaSetBkMode, {1}) is therefore 4 words, or 8 bytes, and the end record is 3
    // words.
    Bytes b;
    put32(b, words >= 0 ? static_cast<uint32_t>(words) : static_cast<uint32_t>(3 + params.size()));
    put16(b, function);
    for (uint16_t p : params) put16(b, p);
    return b;
}
Bytes metaEof() { return mr(0x0000); }

// The header is 18 bytes, the 9 words it claims. Type 1 is a metafile in memory and 2 one on disk.
// Its table has room for one object, so entry 0 is valid and entry 1 is already past it.
Bytes wmfHeader(uint32_t type = 1, uint32_t headerWords = 9) {
    Bytes b;
    put16(b, type);
    put16(b, headerWords);
    put16(b, 0x300);
    put32(b, 0);  // the total size, which no walk relies on
    put16(b, 1);  // objects
    put32(b, 0);
    put16(b, 0);
    return b;
}
// The 22 bytes in front of the ordinary header: key, a box of 96 x 48 units at 96 units to the
// inch, and a checksum. The checksum is left at 0, so a Sound verdict here does not depend on it.
Bytes placeable() {
    Bytes b;
    put32(b, 0x9AC6CDD7);
    for (uint32_t v : {0u, 0u, 0u, 96u, 48u, 96u, 0u, 0u, 0u}) put16(b, v);
    return b;
}
Bytes wmf(const Bytes& records) { return join({placeable(), wmfHeader(), records}); }

// Parameters are stored last argument first, so {48, 96} sets a window 96 wide and 48 high, the
// size of the placeable box.
Bytes drawing() { return join({mr(kMetaSetBkMode, {1}), mr(0x020C, {48, 96})}); }

// One row of the three tables. The name goes into the failure message, because all rows of a table
// are compared on the same source line.
struct Case {
    const char* name;
    Bytes bytes;
    MetafileCheck expected;
};

// A size is dangerous when adding it does not move the walk forward. A size of 0 stays in place,
// 0xFFFFFFFC added to offset 88 in 32 bits gives 84 and steps back, and 0x80000000 words doubled
// to bytes wraps to 0. The walk also goes on past an end record up to the claimed length, so the
// last record has to be an end record too.
TEST(CheckMetafile, WalksEveryRecordToTheEndOfFileRecord) {
    using enum MetafileCheck;
    // The smallest comment, 12 bytes with no data. The cut rows count on that: 88 + 12 + 8 keeps
    // the header, this comment and 8 of the end record's 20 bytes.
    const Bytes comment = emr(kEmrGdiComment, {0});
    const Case cases[] = {
        // Sound files, as GDI writes them or as the formats allow.
        {"emf: header and end", emf(emrEof()), Sound},
        {"emf: records", emf(join({comment, emr(kEmrSelectObject, {0x80000008}), emrEof()})), Sound},
        {"emf: a later, longer header", emf(join({comment, emrEof()}), 108), Sound},
        {"emf: bytes after its length", join({emf(emrEof()), Bytes(7, 0)}), Sound},
        {"emf: sound records after an end", emf(join({emrEof(), comment, emrEof()})), Sound},
        {"wmf: placeable", wmf(join({drawing(), metaEof()})), Sound},
        {"wmf: placeable, end only", wmf(metaEof()), Sound},
        {"wmf: bare, in memory", join({wmfHeader(1), drawing(), metaEof()}), Sound},
        {"wmf: bare, on disk", join({wmfHeader(2), drawing(), metaEof()}), Sound},
        {"wmf: bytes after the end", join({wmf(metaEof()), Bytes{1, 0, 0, 0, 0, 0, 0}}), Sound},

        // Other kinds go on to their own checks.
        {"nothing", {}, NotMetafile},
        {"three bytes", {1, 0, 0}, NotMetafile},
        {"jpeg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16}, NotMetafile},
        {"bitmap", {'B', 'M', 0x36, 0, 0, 0}, NotMetafile},
        {"icon", {0, 0, 1, 0, 1, 0}, NotMetafile},
        {"text", {'E', 'M', 'F', ' ', 'w', 'm', 'f'}, NotMetafile},

        // The records that send a player round forever.
        {"emf: record of size 0", emf(join({emr(kEmrGdiComment, {}, 0), emrEof()})), Broken},
        {"emf: record of size 0 after the end", emf(join({emrEof(), emr(kEmrGdiComment, {}, 0)})), Broken},
        {"emf: record size wrapping", emf(join({emr(kEmrGdiComment, {0}, 0xFFFFFFFC), emrEof()})), Broken},
        {"wmf: record of 0x80000000 words", wmf(join({mr(kMetaSetBkMode, {1}, 0x80000000), metaEof()})), Broken},
        {"wmf: record of 0 words", wmf(join({mr(kMetaSetBkMode, {1}, 0), metaEof()})), Broken},
        {"wmf: bare, record of 0 words", join({wmfHeader(), mr(kMetaSetBkMode, {}, 0), metaEof()}), Broken},

        // Records under their minimum, unaligned or outside the file.
        {"emf: record of 4 bytes", emf(join({emr(kEmrGdiComment, {0}, 4), emrEof()})), Broken},
        {"emf: record of 10 bytes", emf(join({cut(emr(kEmrGdiComment, {0}, 10), 10), emrEof()})), Broken},
        {"emf: record past its length", emf(join({emr(kEmrGdiComment, {0}, 100), emrEof()})), Broken},
        {"emf: end record past its length", emf(emr(kEmrEof, {0, 16, 20}, 40)), Broken},
        {"emf: length ends inside a record",
         emfClaiming(emf(join({emrEof(), comment})), 88 + 20 + 4), Broken},
        {"emf: file ends inside a record", emf(join({emrEof(), cut(comment, 4)})), Broken},
        {"emf: length past the file", cut(emf(join({comment, emrEof()})), 88 + 12 + 8), Broken},
        {"emf: end record of 12 bytes", emf(emr(kEmrEof, {0}, 12)), Broken},
        {"wmf: record of 2 words", wmf(join({cut(mr(kMetaSetBkMode, {}, 2), 4), metaEof()})), Broken},
        {"wmf: record past the file", wmf(join({mr(kMetaSetBkMode, {1}, 40), metaEof()})), Broken},
        {"wmf: end record of 4 words", wmf(mr(0x0000, {0})), Broken},
        {"wmf: end record cut", cut(wmf(metaEof()), 22 + 18 + 4), Broken},

        // No end-of-file record.
        {"emf: header only", emf({}), Broken},
        {"emf: last record not the end", emf(join({emrEof(), comment})), Broken},
        {"wmf: records only", wmf(drawing()), Broken},
        {"wmf: header only", wmf({}), Broken},

        // Headers that do not hold.
        {"emf: header cut", cut(emf(emrEof()), 60), Broken},
        {"emf: no signature", [] { Bytes b = emf(emrEof()); b[40] = 'X'; return b; }(), Broken},
        {"emf: header of 84 bytes", emf(emrEof(), 84), Broken},
        {"emf: header of 90 bytes", emf(emrEof(), 90), Broken},
        {"emf: length shorter than its header", emfClaiming(emf(emrEof()), 80), Broken},
        {"emf: reference device 1577059264 pixels wide", [] { Bytes b = emf(emrEof()); set32(b, 72, 1577059264); return b; }(), Broken},
        {"emf: reference device 0 millimetres high", [] { Bytes b = emf(emrEof()); set32(b, 84, 0); return b; }(), Broken},
        {"emf: reference device of a 1200 dpi A3 printer", [] { Bytes b = emf(emrEof()); set32(b, 72, 14032); set32(b, 76, 19842); return b; }(), Sound},
        {"wmf: placeable key cut to its first word", [] { Bytes b = wmf(metaEof()); b[2] = b[3] = 0; return b; }(), Broken},
        {"wmf: placeable header cut", cut(placeable(), 12), Broken},
        {"wmf: placeable, inner header cut", join({placeable(), cut(wmfHeader(), 10)}), Broken},
        {"wmf: placeable, inner type 3", join({placeable(), wmfHeader(3), metaEof()}), Broken},
        {"wmf: placeable, inner header of 8 words", join({placeable(), wmfHeader(1, 8), metaEof()}), Broken},
        {"wmf: header size past the file", join({placeable(), wmfHeader(1, 0xFFFF), metaEof()}), Broken},
    };
    for (const Case& c : cases) EXPECT_EQ(checkMetafile(c.bytes), c.expected) << c.name;
}

// ---- what records claim inside themselves

// A 24-bit BITMAPINFOHEADER as 32-bit fields.
std::vector<uint32_t> dibHeader(int32_t width, int32_t height, uint32_t headerSize = 40) {
    // The fourth field packs two 16-bit numbers, 1 plane in the low half and 24 bits per pixel in
    // the high half. The image size stays 0, so the bytes needed follow from the rows: 2 pixels
    // are 6 bytes, padded to 8, and 2 rows make the 16 bytes used throughout. headerSize changes
    // the claim alone; 40 bytes are written in any case.
    return {headerSize, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1u | (24u << 16),
            0, 0, 0, 0, 0, 0};
}
Bytes fields(const std::vector<uint32_t>& values) {
    Bytes b;
    for (uint32_t v : values) put32(b, v);
    return b;
}
// The record's own size is always right, so a Broken verdict on such a record comes from what its
// body claims.
Bytes record(uint32_t type, const Bytes& body) {
    Bytes b;
    put32(b, type);
    put32(b, static_cast<uint32_t>(8 + body.size()));
    return join({b, body});
}

// EMR_STRETCHDIBITS (fixed part 80 bytes), then a header and `bits` bytes of rows.
struct Dib { uint32_t offInfo = 80, info = 40, offBits = 120, bits = 16; int32_t w = 2, h = 2; uint32_t given = 16; };
Bytes stretchDibits(const Dib& d) {
    Bytes body = fields({0, 0, 1, 1, 0, 0, 0, 0, 2, 2, d.offInfo, d.info, d.offBits, d.bits, 0, 0xCC0020, 2, 2});
    return record(81, join({body, fields(dibHeader(d.w, d.h)), Bytes(d.given, 0x40)}));
}
// EMR_SETDIBITSTODEVICE's fixed part is 76 bytes, its bitmap fields where STRETCHDIBITS has them.
Bytes setDibits(const Dib& d) {
    // One field fewer than above, so the header is at 76 and the rows at 116. The rows of the
    // table must pass these, since Dib's defaults are those of the longer record.
    Bytes body = fields({0, 0, 1, 1, 0, 0, 0, 0, 2, 2, d.offInfo, d.info, d.offBits, d.bits, 0, 0, 2});
    return record(80, join({body, fields(dibHeader(d.w, d.h)), Bytes(d.given, 0x40)}));
}
// EMR_BITBLT (fixed part 100 bytes); no bitmap at all when its sizes are 0.
Bytes bitBlt(uint32_t offInfo, uint32_t info, uint32_t offBits, uint32_t bits, size_t tail) {
    // Field i lies at byte 8 + 4 * i of the record, so f[19] to f[22] are the bitmap's offsets and
    // sizes at bytes 84 to 96. The tail counts the bitmap header too, 56 being 40 + 16, so it must
    // be 0 or at least 40.
    std::vector<uint32_t> f(23, 0);
    f[8] = 0xCC0020;
    f[19] = offInfo, f[20] = info, f[21] = offBits, f[22] = bits;
    Bytes t = tail ? join({fields(dibHeader(2, 2)), Bytes(tail - 40, 0)}) : Bytes{};
    return record(76, join({fields(f), t}));
}
// EMR_POLYLINE16 and EMR_POLYPOLYGON16: bounds, counts, then 4-byte points.
Bytes polyline16(uint32_t count, size_t points) {
    // count is what the record claims and points what it holds, so the two can be set against each
    // other.
    return record(87, join({fields({0, 0, 9, 9, count}), Bytes(4 * points, 1)}));
}
// Two claims can be wrong here: the total, and the sum of the single counts. {2, 30} with a total
// of 5 names 32 points, although the total itself fits the record.
Bytes polyPolygon16(std::vector<uint32_t> counts, uint32_t total, size_t points) {
    std::vector<uint32_t> f = {0, 0, 9, 9, static_cast<uint32_t>(counts.size()), total};
    f.insert(f.end(), counts.begin(), counts.end());
    return record(91, join({fields(f), Bytes(4 * points, 1)}));
}
// EMR_EXTTEXTOUTW: the text's characters at offString, 2 bytes each.
Bytes extTextOutW(uint32_t chars, uint32_t offString, size_t given) {
    // The fixed part is 8 + 17 * 4 = 76 bytes, so a whole string starts at 76. Three characters
    // take 6 of the 8 bytes given, while 300 would need 600.
    std::vector<uint32_t> f = {0, 0, 9, 9, 1, 0, 0, 0, 0, chars, offString, 0, 0, 0, 0, 0, 0};
    return record(84, join({fields(f), Bytes(given, 'a')}));
}
Bytes gdiComment(uint32_t claimed, size_t given) { return record(70, join({fields({claimed}), Bytes(given, 0)})); }

// META_STRETCHDIB: 11 words of parameters, then the header, colour table and rows.
Bytes stretchDib16(int32_t w, int32_t h, size_t rows) {
    // The size is in words, so the rows must come to an even number of bytes. For 2 x 2 pixels it
    // is 3 + 11 + 56 / 2 = 42 words.
    Bytes b = join({fields(dibHeader(w, h)), Bytes(rows, 0x40)});
    Bytes head;
    put32(head, static_cast<uint32_t>(3 + 11 + b.size() / 2));
    put16(head, 0x0F43);
    put32(head, 0xCC0020);
    for (int i = 0; i < 9; ++i) put16(head, 2);
    return join({head, b});
}

// Here the walk from record to record would succeed, and the fault lies in what a record says
// about its own content. Offsets, sizes and counts must stay inside the record, also when their
// sum wraps, and the part of the bitmap that is drawn must lie within it.
TEST(CheckMetafile, RecordsKeepTheirBitmapsAndCountsInsideThemselves) {
    using enum MetafileCheck;
    // An offset of 0xFFFFFFF8 plus 16 bytes gives 8 in 32 bits and would look as if it fitted. A
    // 4096 x 4096 header asks for 12288 * 4096 = 50331648 bytes where 16 are given. The 20000 x 1
    // bitmap has all its 60000 bytes and is refused all the same. In the object rows an emf may
    // use entry 1, as entry 0 is the metafile's own, and a wmf entry 0.
    const Case cases[] = {
        {"StretchDIBits, whole", emf(join({stretchDibits({}), emrEof()})), Sound},
        {"SetDIBitsToDevice, whole", emf(join({setDibits({.offInfo = 76, .offBits = 116}), emrEof()})), Sound},
        {"BitBlt without a bitmap", emf(join({bitBlt(0, 0, 0, 0, 0), emrEof()})), Sound},
        {"BitBlt with one", emf(join({bitBlt(100, 40, 140, 16, 56), emrEof()})), Sound},
        {"PolyLine16, whole", emf(join({polyline16(3, 3), emrEof()})), Sound},
        {"PolyPolygon16, whole", emf(join({polyPolygon16({2, 3}, 5, 5), emrEof()})), Sound},
        {"ExtTextOutW, whole", emf(join({extTextOutW(3, 76, 8), emrEof()})), Sound},
        {"StretchDIB, whole", wmf(join({stretchDib16(2, 2, 16), metaEof()})), Sound},

        {"StretchDIBits, bits past the record",
         emf(join({stretchDibits({.bits = 0x7FFFFFF0}), emrEof()})), Broken},
        {"StretchDIBits, bits offset wrapping", emf(join({stretchDibits({.offBits = 0xFFFFFFF8}), emrEof()})), Broken},
        {"StretchDIBits, header past the record", emf(join({stretchDibits({.offInfo = 0x7FFFFF00}), emrEof()})), Broken},
        {"StretchDIBits, header inside the fixed part", emf(join({stretchDibits({.offInfo = 8}), emrEof()})), Broken},
        {"StretchDIBits, fewer bits than rows", emf(join({stretchDibits({.bits = 8}), emrEof()})), Broken},
        {"StretchDIBits, header claiming 4096 x 4096", emf(join({stretchDibits({.w = 4096, .h = 4096}), emrEof()})), Broken},
        {"StretchDIBits, over the pixel cap", emf(join({stretchDibits({.bits = 60000, .w = 20000, .h = 1, .given = 60000}), emrEof()})), Broken},
        {"StretchDIBits without a bitmap, read all the same",
         emf(join({stretchDibits({.offInfo = 0, .info = 0, .offBits = 0, .bits = 0}), emrEof()})), Broken},
        {"BitBlt, sizes of 0 but a header offset", emf(join({bitBlt(0x3F000000, 0, 0, 0, 0), emrEof()})), Broken},
        {"StretchDIBits, source wider than the bitmap",
         emf(join({record(81, join({fields({0, 0, 1, 1, 0, 0, 0, 0, 64, 2, 80, 40, 120, 16, 0, 0xCC0020, 2, 2}),
                                    fields(dibHeader(2, 2)), Bytes(16, 0)})), emrEof()})), Broken},
        {"StretchDIBits, source from a negative row",
         emf(join({record(81, join({fields({0, 0, 1, 1, 0, 0, 0, 0xFFFFFFFF, 2, 2, 80, 40, 120, 16, 0, 0xCC0020, 2, 2}),
                                    fields(dibHeader(2, 2)), Bytes(16, 0)})), emrEof()})), Broken},
        {"BitBlt, destination wider than its bitmap", emf(join({[] {
             // BitBlt has no source size of its own, so the destination's width says how many
             // pixels are read. Three from a bitmap of two would run past the row.
             Bytes b = bitBlt(100, 40, 140, 16, 56);
             set32(b, 32, 3);  // cxDest
             return b;
         }(), emrEof()})), Broken},
        {"StretchDIBits, header size cut", emf(join({stretchDibits({.info = 20}), emrEof()})), Broken},
        {"StretchDIBits, fixed part cut", emf(join({record(81, fields({0, 0, 1, 1})), emrEof()})), Broken},
        {"SetDIBitsToDevice, bits past the record", emf(join({setDibits({.offInfo = 76, .offBits = 116, .bits = 4096}), emrEof()})), Broken},
        {"BitBlt, header past the record", emf(join({bitBlt(100, 400, 140, 16, 56), emrEof()})), Broken},
        {"PolyLine16, count past the record", emf(join({polyline16(1000, 3), emrEof()})), Broken},
        {"PolyPolygon16, polygons naming more points", emf(join({polyPolygon16({2, 30}, 5, 5), emrEof()})), Broken},
        {"PolyPolygon16, count of points past the record", emf(join({polyPolygon16({2, 3}, 500, 5), emrEof()})), Broken},
        {"ExtTextOutW, characters past the record", emf(join({extTextOutW(300, 76, 8), emrEof()})), Broken},
        {"ExtTextOutW, string inside the fixed part", emf(join({extTextOutW(3, 12, 8), emrEof()})), Broken},
        {"GdiComment, data past the record", emf(join({gdiComment(64, 4), emrEof()})), Broken},
        {"StretchDIB, rows cut", wmf(join({stretchDib16(2, 2, 8), metaEof()})), Broken},
        {"StretchDIB, header claiming 30000 x 30000", wmf(join({stretchDib16(30000, 30000, 16), metaEof()})), Broken},
        {"Polygon, count past the record", wmf(join({mr(0x0324, {400, 1, 1}), metaEof()})), Broken},

        // Object tables: the header's emf holds one entry besides its own, the wmf one.
        {"CreateBrushIndirect into entry 1", emf(join({emr(39, {1, 0, 0xFF, 0}), emr(kEmrSelectObject, {1}), emrEof()})), Sound},
        {"CreateBrushIndirect past the table", emf(join({emr(39, {0x71000001, 0, 0xFF, 0}), emrEof()})), Broken},
        {"CreateBrushIndirect into entry 0", emf(join({emr(39, {0, 0, 0xFF, 0}), emrEof()})), Broken},
        {"SelectObject past the table", emf(join({emr(kEmrSelectObject, {0x00C10001}), emrEof()})), Broken},
        {"DeleteObject past the table", emf(join({emr(40, {2}), emrEof()})), Broken},
        {"SelectObject cut", emf(join({emr(kEmrSelectObject), emrEof()})), Broken},
        {"wmf SelectObject of a brush made", wmf(join({mr(0x02FC, {0, 0xFF, 0, 0}), mr(0x012D, {0}), metaEof()})), Sound},
        {"wmf SelectObject of an entry never made", wmf(join({mr(0x012D, {0}), metaEof()})), Broken},
        {"wmf SelectObject past the table", wmf(join({mr(0x012D, {1}), metaEof()})), Broken},
        {"wmf DeleteObject past the table", wmf(join({mr(0x01F0, {0xFFFF}), metaEof()})), Broken},
    };
    // The name is the one thing that tells which row failed.
    for (const Case& c : cases) EXPECT_EQ(checkMetafile(c.bytes), c.expected) << c.name;
}

// ---- what drawing the records costs

uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }
Bytes pen(uint32_t width) { return emr(38, {1, 0, width, 0, 0}); }  // EMR_CREATEPEN into entry 1
// From 0,0 to side,side in logical units. How many pixels that makes depends on the transform and
// mapping set before it.
Bytes rectangle(int32_t side) { return emr(43, {0, 0, static_cast<uint32_t>(side), static_cast<uint32_t>(side)}); }
Bytes font(uint32_t height) {  // EMR_EXTCREATEFONTINDIRECTW into entry 1
    std::vector<uint32_t> f(24, 0);
    f[0] = 1, f[1] = height;
    return record(82, fields(f));
}
// Scales by m11 and m22 and moves by dx, with no rotation. The floats go in as their bit patterns,
// which also lets a row pass infinity.
Bytes world(float m11, float m22, float dx = 0) {  // EMR_SETWORLDTRANSFORM
    return emr(35, {bits(m11), 0, 0, bits(m22), bits(dx), 0});
}
// The scale is viewport / window, so (1, 100000) enlarges 100000 times. The mapping mode has to
// come first, because GDI ignores extents set in its fixed modes.
Bytes anisotropic(uint32_t window, uint32_t viewport) {
    return join({emr(17, {8}), emr(9, {window, window}), emr(11, {viewport, viewport})});
}
// Claims exactly the points it holds, so the record itself is in order and a refusal is about the
// amount of drawing.
Bytes polyline16Of(uint32_t points) {
    return record(87, join({fields({0, 0, 9, 9, points}), Bytes(4 * points, 1)}));
}
// Replaces the reference device, the same in both directions. At 1 pixel for 65536 mm, 97 units
// stand for more than 6 km, so a small rectangle turns into an enormous one.
Bytes emfOnDevice(const Bytes& records, uint32_t px, uint32_t mm) {
    Bytes b = emf(records);
    for (size_t at : {72, 76}) set32(b, at, px);
    for (size_t at : {80, 84}) set32(b, at, mm);
    return b;
}
// The width is the second parameter, after the style. The new pen goes into entry 0, the one entry
// that wmfHeader provides, so the rows select it by 0.
Bytes wmfPen(uint16_t width) { return mr(0x02FA, {0, width, 0, 0, 0}); }
// Stored as bottom, right, top, left, so the two sides come before the zeros.
Bytes wmfRectangle(uint16_t side) { return mr(0x041B, {side, side, 0, 0}); }

// Files whose records are all well formed but whose drawing would be too large. Cost is judged in
// device pixels after transform and mapping: a pen of 100 under a scale of 1000 is 100000 pixels
// wide and Costly, though the same pen unscaled is Sound. The work also adds up, since 10,000
// points pass with the default pen but not with one of width 150.
TEST(CheckMetafile, DrawingIsBoundedBeforeAnyRecordIsPlayed) {
    using enum MetafileCheck;
    // Selects what pen and font put into entry 1. It must come after them in a file, as selecting
    // an entry that holds nothing is Broken.
    const Bytes select1 = emr(kEmrSelectObject, {1});
    // RestoreDC in an emf counts back from the last state saved: 0xFFFFFFFF is -1, and 0xFFFFFFFE
    // is -2, which one SaveDC cannot serve. A wmf may also name a level, so 1 is Sound after two
    // saves. Restoring brings the old mapping back, and the rectangle after it is measured without
    // the scale of a million. In the wmf rows the window is spread over the 96-unit box, so 30000
    // units are huge in a window of 1 and just fill one of 30000.
    const Case cases[] = {
        // Pens and fonts, in the device pixels the mappings make of them.
        {"pen of 100 px round a rectangle", emf(join({pen(100), select1, rectangle(97), emrEof()})), Sound},
        {"pen of 13,107,200 px", emf(join({pen(13107200), select1, rectangle(97), emrEof()})), Costly},
        {"pen of 100 px, scaled 1000 times", emf(join({pen(100), select1, world(1000, 1000), rectangle(1), emrEof()})), Costly},
        {"font of 20 px", emf(join({font(20), select1, extTextOutW(3, 76, 8), emrEof()})), Sound},
        {"font of 10,000,000 px", emf(join({font(10000000), select1, extTextOutW(3, 76, 8), emrEof()})), Costly},
        {"stock font in a mapping of 100,000 times",
         emf(join({anisotropic(1, 100000), extTextOutW(3, 76, 8), emrEof()})), Costly},
        // A small shape taken to millions of pixels by a transform.
        {"rectangle of 97", emf(join({rectangle(97), emrEof()})), Sound},
        {"rectangle of 1, world transform of a million", emf(join({world(1e6f, 1e6f), rectangle(1), emrEof()})), Costly},
        {"rectangle of 1, moved a million", emf(join({world(1, 1, 1e6f), rectangle(1), emrEof()})), Costly},
        {"world transform not finite", emf(join({world(std::bit_cast<float>(0x7F800000u), 1), emrEof()})), Costly},
        {"rectangle of 1, viewport a million times the window",
         emf(join({anisotropic(1, 1000000), rectangle(1), emrEof()})), Costly},
        {"rectangle of 1, the window's extent scaled down a million times",
         emf(join({emr(17, {8}), emr(32, {1, 1000000, 1, 1000000}), rectangle(1), emrEof()})), Costly},
        {"rectangle of a billion", emf(join({rectangle(1000000000), emrEof()})), Costly},
        // A state put back must have been saved: the lowest number sends Wine's player
        // through memory.
        {"RestoreDC of the lowest number", emf(join({emr(33), emr(34, {0x80000000}), emrEof()})), Broken},
        {"RestoreDC of two states, one saved", emf(join({emr(33), emr(34, {0xFFFFFFFE}), emrEof()})), Broken},
        {"RestoreDC of a positive level", emf(join({emr(33), emr(34, {1}), emrEof()})), Broken},
        {"RestoreDC of nothing saved", emf(join({emr(34, {0xFFFFFFFF}), emrEof()})), Broken},
        {"wmf RestoreDC to the first state saved", wmf(join({mr(0x001E), mr(0x001E), mr(0x0127, {1}), metaEof()})), Sound},
        {"wmf RestoreDC of the lowest number", wmf(join({mr(0x001E), mr(0x0127, {0x8000}), metaEof()})), Broken},
        {"rectangle after the mapping saved and put back",
         emf(join({emr(33), anisotropic(1, 1000000), emr(34, {0xFFFFFFFF}), rectangle(97), emrEof()})), Sound},
        {"reference device of 1 px over 65536 mm", emfOnDevice(join({rectangle(97), emrEof()}), 1, 65536), Costly},
        {"clip rectangle of a billion", emf(join({emr(30, {0, 0, 1000000000, 1000000000}), emrEof()})), Costly},
        {"bitmap stretched over a billion",
         emf(join({[] { Bytes b = stretchDibits({}); set32(b, 72, 1000000000); return b; }(), emrEof()})), Costly},
        // Points, strokes and characters add up.
        {"polyline of 10,000 points", emf(join({polyline16Of(10000), emrEof()})), Sound},
        {"polyline of 3,000,000 points", emf(join({polyline16Of(3000000), emrEof()})), Costly},
        {"polyline of 10,000 points, pen of 900 px",
         emf(join({pen(150), select1, polyline16Of(10000), emrEof()})), Costly},

        // Objects the file never made: stock ones are the system's, for selecting only.
        {"SelectObject of a stock pen", emf(join({emr(kEmrSelectObject, {0x80000008}), emrEof()})), Sound},
        {"SelectObject of no stock object", emf(join({emr(kEmrSelectObject, {0x80000040}), emrEof()})), Broken},
        {"DeleteObject of a stock pen", emf(join({emr(40, {0x80000008}), emrEof()})), Broken},
        {"DeleteObject of a pen made", emf(join({pen(1), emr(40, {1}), emrEof()})), Sound},
        {"DeleteObject of an entry never made", emf(join({emr(40, {1}), emrEof()})), Broken},
        {"DeleteObject twice", emf(join({pen(1), emr(40, {1}), emr(40, {1}), emrEof()})), Broken},
        {"SelectObject after its DeleteObject", emf(join({pen(1), emr(40, {1}), select1, emrEof()})), Broken},
        {"SelectObject of an entry never made", emf(join({select1, emrEof()})), Broken},
        {"FillRgn with a stock brush", emf(join({record(71, fields({0, 0, 9, 9, 0, 0x80000004})), emrEof()})), Broken},
        {"SetPaletteEntries of the stock palette", emf(join({emr(50, {0x8000000F, 0, 0}), emrEof()})), Broken},

        // Windows metafiles: the box at the screen's size, then their own window.
        {"wmf pen of 20 round its box", wmf(join({wmfPen(20), mr(0x012D, {0}), wmfRectangle(96), metaEof()})), Sound},
        {"wmf pen of 30000 in a window of 1",
         wmf(join({mr(0x020C, {1, 1}), wmfPen(30000), mr(0x012D, {0}), wmfRectangle(1), metaEof()})), Costly},
        {"wmf rectangle of 30000 in a window of 1", wmf(join({mr(0x020C, {1, 1}), wmfRectangle(30000), metaEof()})), Costly},
        {"wmf rectangle of 30000 in a window of 30000",
         wmf(join({mr(0x020C, {30000, 30000}), wmfRectangle(30000), metaEof()})), Sound},
        {"wmf font of 30000 in a window of 1",
         wmf(join({mr(0x020C, {1, 1}), mr(0x02FB, {30000, 0, 0, 0, 0, 0, 0, 0, 0}), mr(0x012D, {0}),
                   mr(0x0521, {2, 0x6161, 0, 0}), metaEof()})), Costly},
        {"wmf DeleteObject of an entry never made", wmf(join({mr(0x01F0, {0}), metaEof()})), Broken},
        {"wmf SelectObject after its DeleteObject",
         wmf(join({wmfPen(1), mr(0x01F0, {0}), mr(0x012D, {0}), metaEof()})), Broken},
        {"wmf a new object in the entry a DeleteObject freed",
         wmf(join({wmfPen(1), mr(0x01F0, {0}), wmfPen(2), mr(0x012D, {0}), metaEof()})), Sound},
    };
    for (const Case& c : cases) EXPECT_EQ(checkMetafile(c.bytes), c.expected) << c.name;
}

}  // namespace
}  // namespace tarvik
