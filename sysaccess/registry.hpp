// Typed registry values in the host's native view.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "sysaccess/session.hpp"

namespace tarvik {

inline constexpr uint32_t REG_NONE_TYPE = 0, REG_SZ_TYPE = 1, REG_EXPAND_SZ_TYPE = 2,
                          REG_BINARY_TYPE = 3, REG_DWORD_TYPE = 4, REG_DWORD_BIG_ENDIAN_TYPE = 5,
                          REG_MULTI_SZ_TYPE = 7;

inline constexpr uint32_t kReadAccess = 0x20019;  // KEY_READ
inline constexpr uint32_t kWriteAccess = 0x3F;
inline constexpr int32_t kRegistryWriteError = 70;
inline const char* const kRegistryWriteText = "写入注册表时出错！";
inline const char* const kRegistryDeleteText = "删除注册表时出错！";
inline constexpr int32_t kUnsupportedValueError = 1001;
inline const char* const kUnsupportedValueText = "不支持的值类型";

// Kinds that only ever reach Write_REG to be refused.
struct Boolean {
    bool value = false;
    bool operator==(const Boolean&) const = default;
};
struct Real {
    double value = 0;
    bool operator==(const Real&) const = default;
};

// empty, 8-bit unsigned, 16-bit signed, 32-bit signed, text, byte array, or a kind
// the registry cannot store.
using REG_Value = std::variant<std::monostate, uint8_t, int16_t, int32_t, std::string,
                               std::vector<uint8_t>, Boolean, Real>;

// The REG_View rule: nearest 16-bit integer to 64 / OS_Bit * 256; OS_Bit 0 fails.
int16_t viewFlag(int16_t osBit);
// Base mask + REG_View; recomputes REG_View into the services. With a target the
// view is always the 64-bit one.
uint32_t accessMask(Session& os, uint32_t baseMask);

int32_t Swap_DWORD(int32_t x);
std::string Expand_ENV(Session& os, const std::string& text);

// Decodes n data bytes of the given registry type; buffer holds at least n bytes.
REG_Value decodeValue(Session& os, uint32_t type, std::span<const uint8_t> buffer, uint32_t n);

struct EncodedValue {
    uint32_t type = 0;
    std::vector<uint8_t> data;
};
// textKind: 1 REG_EXPAND_SZ, 2 REG_MULTI_SZ, other REG_SZ. Throws 1001.
EncodedValue encodeValue(const AnsiCodec& ansi, const REG_Value& value, int32_t textKind);

REG_Value Read_REG(Session& os, uint32_t root, const std::string& subkey, const std::string& name,
                   const REG_Value& fallback = {});
// Several values of one key, as Read_REG reads each, with the key opened once: a
// failure to open it fails each read as it would fail Read_REG.
class KeyReader {
public:
    KeyReader(Session& os, uint32_t root, const std::string& subkey);
    REG_Value read(const std::string& name, const REG_Value& fallback = {}) const;

private:
    Session& os_;
    std::unique_ptr<RegistryKey> key_;  // null: the key could not be opened
    std::optional<Failure> failure_;
};
// Several values into one key, as Write_REG writes each, with the key made or
// opened once, at the first write.
class KeyWriter {
public:
    KeyWriter(Session& os, uint32_t root, std::string subkey);
    void write(const std::string& name, const REG_Value& value, int32_t textKind = 0);

private:
    Session& os_;
    uint32_t root_;
    std::string subkey_;
    std::unique_ptr<RegistryKey> key_;
};

// A missing key is made (with its parents); a key that cannot be opened or made for
// writing throws 70. Deleting from a key that is not there does nothing.
void Write_REG(Session& os, uint32_t root, const std::string& subkey, const std::string& name,
               const REG_Value& value, int32_t textKind = 0);
// The key to delete from, or null when it is not there (nothing to delete); a key
// that refuses writing is a failure (70).
std::unique_ptr<RegistryKey> keyToDeleteFrom(Session& os, uint32_t root, const std::string& subkey);

// The key in the native view, made with its missing parents when it is not there.
// Throws 70 when it can be neither opened nor made.
void createRegistryKey(Session& os, uint32_t root, const std::string& subkey);
// Deletes the value; a value or key that is not there counts as deleted.
void deleteValueIfPresent(Session& os, uint32_t root, const std::string& subkey,
                          const std::string& name);

// What a field shows for a value read: texts up to their first NUL, numbers in decimal.
std::string valueText(const REG_Value& value);

}  // namespace tarvik
