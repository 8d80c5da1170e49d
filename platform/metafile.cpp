#include "platform/metafile.hpp"

namespace tarvik {
namespace {

constexpr uint32_t kEmrHeader = 1;
constexpr uint32_t kEmrEof = 14;
constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr uint64_t kEmfHeaderBytes = 88;        // the first version's header
constexpr uint64_t kEmfRecordBytes = 8;         // type and size
constexpr uint64_t kEmfEofBytes = 20;

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr uint64_t kPlaceableBytes = 22;
constexpr uint64_t kWmfHeaderWords = 9;
constexpr uint64_t kWmfRecordWords = 3;  // size and function
constexpr uint32_t kMetaEof = 0x0000;

uint32_t le16(std::span<const uint8_t> b, uint64_t at) { return b[at] | (b[at + 1] << 8); }
uint32_t le32(std::span<const uint8_t> b, uint64_t at) {
    return le16(b, at) | (le16(b, at + 2) << 16);
}

MetafileCheck enhanced(std::span<const uint8_t> b) {
    if (b.size() < kEmfHeaderBytes || le32(b, 40) != kEmfSignature) return MetafileCheck::Broken;
    const uint64_t header = le32(b, 4);
    const uint64_t total = le32(b, 48);
    if (header < kEmfHeaderBytes || header % 4 || total > b.size())
        return MetafileCheck::Broken;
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
    uint64_t at = header * 2;
    for (;;) {
        if (b.size() - at < kWmfRecordWords * 2) return MetafileCheck::Broken;
        const uint64_t words = le32(b, at);
        const uint32_t function = le16(b, at + 4);
        if (words < kWmfRecordWords || words > (b.size() - at) / 2) return MetafileCheck::Broken;
        if (function == kMetaEof)
            return words == kWmfRecordWords ? MetafileCheck::Sound : MetafileCheck::Broken;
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
