/*
 * Reads, writes, creates and deletes registry values, converting names and text to and from the
 * ANSI code page on the way. A read runs from KeyReader through queryValue to decodeValue, a write
 * from KeyWriter through encodeValue to setValue. Both take their access mask from accessMask,
 * which needs os.OS_Bit set beforehand unless os.target is. A key or value that cannot be opened
 * or queried reads as the caller's fallback, whereas a refused write or deletion throws.
 */
#include "sysaccess/registry.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tarvik {

namespace {

constexpr int32_t kMoreData = 234;
constexpr int32_t kFileNotFound = 2;  // ERROR_FILE_NOT_FOUND
constexpr int32_t kDivisionByZero = 11;
const char* const kDivisionByZeroText = "除数为零";
constexpr int32_t kInvalidArgument = 5;
const char* const kInvalidArgumentText = "无效的过程调用或参数";
constexpr size_t kFirstBuffer = 1024;
// RegSetValueExA is never given more than this many bytes of text.
constexpr size_t kTextBound = 255;

int32_t littleEndian(std::span<const uint8_t> bytes) {
    uint32_t v = 0;
    // Missing bytes count as zero: 01 02 alone gives 0x0201, that is 513, and no bytes give 0.
    for (size_t i = 0; i < 4 && i < bytes.size(); ++i) v |= uint32_t(bytes[i]) << (8 * i);
    return static_cast<int32_t>(v);
}

std::string bytesText(std::span<const uint8_t> bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Drops up to `count` closing NULs, and only those that are really there: data
// stored without its terminator keeps its last character.
std::span<const uint8_t> withoutClosingNuls(std::span<const uint8_t> bytes, int count) {
    while (count-- > 0 && !bytes.empty() && bytes.back() == 0) bytes = bytes.first(bytes.size() - 1);
    return bytes;
}

// The longest prefix of at most `limit` bytes that does not split a character.
size_t characterBoundary(const AnsiCodec& ansi, const std::string& text, size_t limit) {
    size_t at = 0;
    while (at < text.size()) {
        size_t step = ansi.characterBytes(static_cast<unsigned char>(text[at]));
        // With a limit of 254, a two-byte character starting at 253 would end at 255, so the cut
        // falls at 253 and the character is dropped whole.
        if (at + step > limit) break;
        at += step;
    }
    return at;
}

std::vector<uint8_t> dword(int32_t value) {
    auto v = static_cast<uint32_t>(value);
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

}  // namespace

int16_t viewFlag(int16_t osBit) {
    if (osBit == 0) throw Failure(kDivisionByZero, kDivisionByZeroText);
    // Gives 256 for a 64-bit host and 512 for a 32-bit one, the flags Windows calls
    // KEY_WOW64_64KEY and KEY_WOW64_32KEY.
    return static_cast<int16_t>(std::nearbyint(64.0 / osBit * 256.0));
}

uint32_t accessMask(Session& os, uint32_t baseMask) {
    // A loaded hive has its native keys at its root. The 64-bit view reaches them
    // on every host: 32-bit Windows ignores the flag, and without it Wine sends a
    // 32-bit process into the hive's Wow6432Node.
    os.REG_View = viewFlag(os.target ? 64 : os.OS_Bit);
    // Adding equals setting the flag only while baseMask has neither view bit set. The view also
    // stays behind in os.REG_View.
    return baseMask + static_cast<uint32_t>(static_cast<int32_t>(os.REG_View));
}

int32_t Swap_DWORD(int32_t x) {
    // Works on the unsigned form so that right shifts bring in zeros instead of copies of the sign
    // bit. 0x01020304 becomes 0x04030201.
    auto v = static_cast<uint32_t>(x);
    return static_cast<int32_t>((v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24));
}

std::string Expand_ENV(Session& os, const std::string& text) {
    std::string source = os.ansi.toAnsi(text);
    // The first call has no buffer and only asks for the size, which includes the closing NUL;
    // that is why one byte is cut off after the second call.
    uint32_t size = os.system.expandEnvironmentStrings(source, nullptr, 0);
    if (size == 0) throw Failure(kInvalidArgument, kInvalidArgumentText);
    std::string buffer(size, '\0');
    os.system.expandEnvironmentStrings(source, buffer.data(), size);
    buffer.resize(size - 1);
    return os.ansi.fromAnsi(buffer);
}

REG_Value decodeValue(Session& os, uint32_t type, std::span<const uint8_t> buffer, uint32_t n) {
    std::span<const uint8_t> data = buffer.first(std::min<size_t>(n, buffer.size()));
    switch (type) {
    case REG_DWORD_TYPE:
        // Takes four bytes from the whole buffer, not just from the n stored ones. KeyReader::read
        // passes a zero-filled buffer of at least 1024 bytes unless the value was larger, so a
        // shorter number is completed with zeros.
        return littleEndian(buffer);
    case REG_DWORD_BIG_ENDIAN_TYPE:
        return Swap_DWORD(littleEndian(buffer));
    case REG_SZ_TYPE:
    case REG_EXPAND_SZ_TYPE: {
        std::string text = os.ansi.fromAnsi(bytesText(withoutClosingNuls(data, 1)));
        if (type == REG_EXPAND_SZ_TYPE && !text.empty()) return Expand_ENV(os, text);
        return text;
    }
    case REG_MULTI_SZ_TYPE:
        // Fewer than two bytes cannot hold a list; it reads as no text at all.
        if (data.size() < 2) return std::string();
        // The two closing NULs go, but those between entries stay: "a", NUL, "b", NUL, NUL becomes
        // "a", NUL, "b". valueText would then return just "a".
        return os.ansi.fromAnsi(bytesText(withoutClosingNuls(data, 2)));
    default:
        return std::vector<uint8_t>(data.begin(), data.end());
    }
}

EncodedValue encodeValue(const AnsiCodec& ansi, const REG_Value& value, int32_t textKind) {
    if (auto* v = std::get_if<uint8_t>(&value)) return {REG_DWORD_TYPE, dword(*v)};
    // Widened with its sign, so -1 is stored as FF FF FF FF; the unsigned byte above stores 200 as
    // C8 00 00 00.
    if (auto* v = std::get_if<int16_t>(&value)) return {REG_DWORD_TYPE, dword(*v)};
    if (auto* v = std::get_if<int32_t>(&value)) return {REG_DWORD_TYPE, dword(*v)};
    if (auto* v = std::get_if<std::string>(&value)) {
        uint32_t type = textKind == 1   ? REG_EXPAND_SZ_TYPE
                        : textKind == 2 ? REG_MULTI_SZ_TYPE
                                        : REG_SZ_TYPE;
        // The bound counts converted bytes, so the conversion comes before the cut: 300
        // single-byte characters end as 254 bytes and a NUL.
        std::string bytes = ansi.toAnsi(*v);
        // Within the bound the value stays terminated and whole characters only.
        if (bytes.size() + 1 > kTextBound) bytes.resize(characterBoundary(ansi, bytes, kTextBound - 1));
        std::vector<uint8_t> data(bytes.begin(), bytes.end());
        data.push_back(0);
        return {type, std::move(data)};
    }
    if (auto* v = std::get_if<std::vector<uint8_t>>(&value)) return {REG_BINARY_TYPE, *v};
    throw Failure(kUnsupportedValueError, kUnsupportedValueText);
}

KeyReader::KeyReader(Session& os, uint32_t root, const std::string& subkey) : os_(os) {
    try {
        if (os.registry.openKey(root, os.ansi.toAnsi(subkey), accessMask(os, kReadAccess), key_) != 0)
            key_.reset();
    } catch (const Failure& failure) {
        // Kept instead of thrown, so that constructing a reader does not fail on it; each read
        // throws it again. A key that merely does not open leaves key_ empty, and reads then
        // return the fallback.
        failure_ = failure;
    }
}

REG_Value KeyReader::read(const std::string& name, const REG_Value& fallback) const {
    if (failure_) throw *failure_;
    if (!key_) return fallback;
    std::string valueName = os_.ansi.toAnsi(name);
    std::vector<uint8_t> buffer(kFirstBuffer, 0);
    uint32_t type = 0;
    uint32_t size = static_cast<uint32_t>(buffer.size());
    int32_t result = key_->queryValue(valueName, type, buffer, size);
    // size now holds the length the value needs, so the second query gets a buffer to match.
    // Should the value grow in between, that query fails as well and the fallback is returned.
    if (result == kMoreData) {
        buffer.assign(size, 0);
        result = key_->queryValue(valueName, type, buffer, size);
    }
    if (result != 0) return fallback;
    return decodeValue(os_, type, buffer, size);
}

REG_Value Read_REG(Session& os, uint32_t root, const std::string& subkey, const std::string& name,
                   const REG_Value& fallback) {
    return KeyReader(os, root, subkey).read(name, fallback);
}

// Opens nothing yet. The first write creates or opens the key, and later writes through the same
// object reuse it.
KeyWriter::KeyWriter(Session& os, uint32_t root, std::string subkey)
    : os_(os), root_(root), subkey_(std::move(subkey)) {}

void KeyWriter::write(const std::string& name, const REG_Value& value, int32_t textKind) {
    // Mask and encoding come before the key is touched, so an unsupported value or an unknown
    // bitness throws without leaving a new, empty key behind.
    uint32_t mask = accessMask(os_, kWriteAccess);
    EncodedValue encoded = encodeValue(os_.ansi, value, textKind);
    // A key that is not there is made, as Windows' Setup makes OEMInformation; one
    // that refuses writing is a failure, never a value passed over.
    if (!key_ && (os_.registry.createKey(root_, os_.ansi.toAnsi(subkey_), mask, key_) != 0 || !key_)) {
        // Leaves no half-made key, so a later write tries again from the start.
        key_.reset();
        throw Failure(kRegistryWriteError, kRegistryWriteText);
    }
    if (key_->setValue(os_.ansi.toAnsi(name), encoded.type, encoded.data) != 0)
        throw Failure(kRegistryWriteError, kRegistryWriteText);
}

void Write_REG(Session& os, uint32_t root, const std::string& subkey, const std::string& name,
               const REG_Value& value, int32_t textKind) {
    KeyWriter(os, root, subkey).write(name, value, textKind);
}

std::unique_ptr<RegistryKey> keyToDeleteFrom(Session& os, uint32_t root, const std::string& subkey) {
    uint32_t mask = accessMask(os, kWriteAccess);
    std::unique_ptr<RegistryKey> key;
    int32_t result = os.registry.openKey(root, os.ansi.toAnsi(subkey), mask, key);
    // A null result means there is nothing to delete from, which callers treat as done; any other
    // refusal throws.
    if (result == kFileNotFound) return nullptr;
    if (result != 0 || !key) throw Failure(kRegistryWriteError, kRegistryDeleteText);
    return key;
}

void createRegistryKey(Session& os, uint32_t root, const std::string& subkey) {
    uint32_t mask = accessMask(os, kWriteAccess);
    std::unique_ptr<RegistryKey> key;
    // Only the key's existence matters here; the handle is released on return.
    if (os.registry.createKey(root, os.ansi.toAnsi(subkey), mask, key) != 0 || !key)
        throw Failure(kRegistryWriteError, kRegistryWriteText);
}

void deleteValueIfPresent(Session& os, uint32_t root, const std::string& subkey,
                          const std::string& name) {
    std::unique_ptr<RegistryKey> key = keyToDeleteFrom(os, root, subkey);
    if (!key) return;
    int32_t result = key->deleteValue(os.ansi.toAnsi(name));
    key.reset();
    // A value that was already gone counts as deleted, so repeating the call does no harm.
    if (result != 0 && result != kFileNotFound) throw Failure(kRegistryWriteError, kRegistryDeleteText);
}

std::string valueText(const REG_Value& value) {
    // Without a NUL, find returns npos and substr takes the whole text.
    if (auto* v = std::get_if<std::string>(&value)) return v->substr(0, v->find('\0'));
    if (auto* v = std::get_if<uint8_t>(&value)) return std::to_string(*v);
    if (auto* v = std::get_if<int16_t>(&value)) return std::to_string(*v);
    if (auto* v = std::get_if<int32_t>(&value)) return std::to_string(*v);
    // Binary data has no text form here, so parseVersion or the build check sees an empty text and
    // finds no number.
    return {};
}

}  // namespace tarvik
