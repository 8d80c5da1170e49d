#include "platform/versioninfo.hpp"

#include <string_view>

#include "platform/bytes.hpp"

namespace tarvik {

namespace {

constexpr uint32_t kFixedSignature = 0xFEEF04BDu;
constexpr size_t kFixedSize = 13 * 4;  // VS_FIXEDFILEINFO: thirteen DWORDs
constexpr std::u16string_view kKey = u"VS_VERSION_INFO";

}  // namespace

Version parseVersionResource(std::span<const uint8_t> block) {
    // wLength, wValueLength, wType, then the key with its NUL, padded to 32 bits.
    const size_t keyAt = 6;
    // 15 characters and the NUL: 6 + 32 = 38, rounded up to 40.
    const size_t valueAt = (keyAt + (kKey.size() + 1) * 2 + 3) & ~size_t{3};
    if (block.size() < valueAt) return {};
    const size_t length = le16(block, 0);
    const size_t valueLength = le16(block, 2);
    // Past this check 40 + 52 bytes lie inside the block, so no later read leaves it.
    if (length > block.size() || valueLength < kFixedSize || valueAt + kFixedSize > length) return {};
    for (size_t i = 0; i <= kKey.size(); ++i) {
        char16_t expected = i < kKey.size() ? kKey[i] : u'\0';
        if (le16(block, keyAt + 2 * i) != expected) return {};
    }
    if (le32(block, valueAt) != kFixedSignature) return {};
    const uint32_t fileMS = le32(block, valueAt + 8), fileLS = le32(block, valueAt + 12);
    // fileMS 0x00020005 and fileLS 0x00010007 give 2.5.7.
    return Version{static_cast<int>(fileMS >> 16), static_cast<int>(fileMS & 0xFFFF),
                   static_cast<int>(fileLS & 0xFFFF)};
}

}  // namespace tarvik
