// Numbers read out of a file's bytes, for every reader that walks one (pictures,
// metafiles, the version resource). A read that runs past the end gives 0 and a
// part past the end is empty, so a damaged or hostile file can make a reader
// misjudge a picture but never read outside its bytes.
#pragma once

#include <cstdint>
#include <span>

namespace tarvik {

using ByteSpan = std::span<const uint8_t>;

// n bytes from at lie inside b; no sum that could wrap.
inline bool holds(ByteSpan b, uint64_t at, uint64_t n) { return at <= b.size() && n <= b.size() - at; }

inline uint32_t u8(ByteSpan b, uint64_t at) { return holds(b, at, 1) ? b[at] : 0; }
inline uint32_t le16(ByteSpan b, uint64_t at) {
    return holds(b, at, 2) ? b[at] | (uint32_t{b[at + 1]} << 8) : 0;
}
inline uint32_t le32(ByteSpan b, uint64_t at) {
    return holds(b, at, 4) ? le16(b, at) | (le16(b, at + 2) << 16) : 0;
}
inline uint32_t be16(ByteSpan b, uint64_t at) {
    return holds(b, at, 2) ? (uint32_t{b[at]} << 8) | b[at + 1] : 0;
}
inline uint32_t be32(ByteSpan b, uint64_t at) {
    return holds(b, at, 4) ? (be16(b, at) << 16) | be16(b, at + 2) : 0;
}
inline int16_t s16(ByteSpan b, uint64_t at) { return static_cast<int16_t>(le16(b, at)); }
inline int32_t s32(ByteSpan b, uint64_t at) { return static_cast<int32_t>(le32(b, at)); }

// The bytes from at on, and n bytes from at; empty when they are not all there.
inline ByteSpan after(ByteSpan b, uint64_t at) { return at <= b.size() ? b.subspan(at) : ByteSpan{}; }
inline ByteSpan slice(ByteSpan b, uint64_t at, uint64_t n) { return holds(b, at, n) ? b.subspan(at, n) : ByteSpan{}; }

}  // namespace tarvik
