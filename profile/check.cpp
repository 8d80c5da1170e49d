#include "profile/check.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

#include "form/form.hpp"
#include "platform/platform.hpp"
#include "profile/apply.hpp"
#include "profile/loaders.hpp"
#include "profile/profile.hpp"
#include "sysaccess/registry.hpp"
#include "sysaccess/target.hpp"
#include "sysaccess/text.hpp"

namespace tarvik {

namespace {

constexpr int32_t kNotFound = 2;      // ERROR_FILE_NOT_FOUND
constexpr int32_t kPathNotFound = 3;  // ERROR_PATH_NOT_FOUND
constexpr int32_t kMoreData = 234;    // ERROR_MORE_DATA
const char* const kAbsent = "（无）";
const char* const kRegistryReadText = "读取注册表时出错！";

struct Stored {
    uint32_t type = 0;
    std::vector<uint8_t> data;
};

// One key's values as they are stored, the key opened once and only for reading.
// A key that is not there holds no value; one that cannot be opened is a failure.
class StoredValues {
public:
    StoredValues(Session& os, const std::string& subkey) : os_(os) {
        const int32_t result =
            os.registry.openKey(kHkeyLocalMachine, os.ansi.toAnsi(subkey), accessMask(os, kReadAccess), key_);
        if (result == kNotFound || result == kPathNotFound) key_.reset();
        else if (result != 0) throw Failure(result, kRegistryReadText);
    }

    std::optional<Stored> read(const std::string& name) const {
        if (!key_) return std::nullopt;
        const std::string nameAnsi = os_.ansi.toAnsi(name);
        std::vector<uint8_t> buffer(256, 0);
        // A value that grows between the two queries is asked for again.
        for (int tries = 0; tries < 4; ++tries) {
            uint32_t type = 0;
            uint32_t size = static_cast<uint32_t>(buffer.size());
            const int32_t result = key_->queryValue(nameAnsi, type, buffer, size);
            if (result == kMoreData) {
                buffer.assign(size, 0);
                continue;
            }
            if (result == kNotFound) return std::nullopt;
            if (result != 0) throw Failure(result, kRegistryReadText);
            buffer.resize(std::min<size_t>(size, buffer.size()));
            return Stored{type, std::move(buffer)};
        }
        throw Failure(kMoreData, kRegistryReadText);
    }

private:
    Session& os_;
    std::unique_ptr<RegistryKey> key_;
};

const char* typeName(uint32_t type) {
    switch (type) {
    case REG_SZ_TYPE: return "REG_SZ";
    case REG_EXPAND_SZ_TYPE: return "REG_EXPAND_SZ";
    case REG_BINARY_TYPE: return "REG_BINARY";
    case REG_DWORD_TYPE: return "REG_DWORD";
    case REG_DWORD_BIG_ENDIAN_TYPE: return "REG_DWORD_BIG_ENDIAN";
    case REG_MULTI_SZ_TYPE: return "REG_MULTI_SZ";
    default: return "REG_NONE";
    }
}

// A report is one line per difference: a value's own line breaks and tabs would
// split it.
std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    return text;
}

uint32_t crc32(std::span<const uint8_t> bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t b : bytes) {
        crc ^= b;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string fileText(std::span<const uint8_t> bytes) {
    static const char* const digits = "0123456789ABCDEF";
    const uint32_t crc = crc32(bytes);
    std::string hex(8, '0');
    for (int i = 0; i < 8; ++i) hex[7 - i] = digits[(crc >> (4 * i)) & 0xF];
    return std::to_string(bytes.size()) + " 字节，CRC32 " + hex;
}

class Comparison {
public:
    explicit Comparison(Session& os) : os_(os) {}

    // Texts are REG_SZ and numbers REG_DWORD, as Save_OEM writes them; a value of
    // another type differs even when it reads the same.
    void value(const StoredValues& key, const std::string& name, const REG_Value& wanted) {
        const EncodedValue encoded = encodeValue(os_.ansi, wanted, 0);
        const std::string wantedText = shown(encoded.type, encoded.data);
        const std::optional<Stored> stored = key.read(name);
        if (!stored) {
            differs(name, kAbsent, wantedText);
            return;
        }
        const std::string storedText = shown(stored->type, stored->data);
        const bool dwordSize = stored->type != REG_DWORD_TYPE || stored->data.size() == 4;
        if (stored->type != encoded.type || !dwordSize || storedText != wantedText)
            differs(name, stored->type == encoded.type ? storedText : typeName(stored->type) + (" " + storedText),
                    wantedText);
    }

    // A value that Save_OEM deletes.
    void absent(const StoredValues& key, const std::string& name) {
        if (const std::optional<Stored> stored = key.read(name))
            differs(name, shown(stored->type, stored->data), kAbsent);
    }

    // The file is to hold exactly these bytes. Compared by size first: a file of
    // another size is not read at all.
    void file(const std::string& path, const std::vector<uint8_t>& wanted) {
        const std::string wantedText = fileText(wanted);
        uint64_t size = 0;
        try {
            size = os_.files.fileSize(path);
        } catch (const Failure& failure) {
            if (failure.number() != kNotFound && failure.number() != kPathNotFound) throw;
            differs(path, kAbsent, wantedText);
            return;
        }
        if (size != wanted.size()) {
            differs(path, std::to_string(size) + " 字节", wantedText);
            return;
        }
        std::vector<uint8_t> bytes;
        try {
            bytes = os_.pictures.readFile(path);
        } catch (const Failure& failure) {
            // A link is replaced by a file of our own: it differs, whatever it leads to.
            if (failure.number() != kLinkRefused) throw;
            differs(path, "链接", wantedText);
            return;
        }
        if (bytes == wanted) return;
        differs(path, fileText(bytes), wantedText);
    }

    void differs(const std::string& what, const std::string& system, const std::string& profile) {
        found.push_back({what, oneLine(system), oneLine(profile)});
    }

    std::vector<Difference> found;

private:
    std::string shown(uint32_t type, const std::vector<uint8_t>& data) const {
        if (type == REG_DWORD_TYPE && data.size() != 4) return "（" + std::to_string(data.size()) + " 字节）";
        // Unexpanded: a REG_EXPAND_SZ is shown as it is stored.
        const uint32_t as = type == REG_EXPAND_SZ_TYPE ? REG_SZ_TYPE : type;
        return valueText(decodeValue(os_, as, data, static_cast<uint32_t>(data.size())));
    }

    Session& os_;
};

}  // namespace

// Step by step as Save_OEM writes, each comparison where it writes.
std::vector<Difference> Check_OEM(Tarvik& w) {
    auto& os = w.os;
    Comparison c(os);
    {
        const StoredValues oem(os, w.REG_Path[0]);
        const StoredValues owner(os, w.REG_Path[1]);
        auto text = [&](const StoredValues& key, const char* name, const std::string& value) {
            c.value(key, name, REG_Value(value));
        };
        text(oem, "logo", kLogoFileName);
        text(oem, "Model", w.T_Model.text);
        text(oem, "Manufacturer", w.T_Manufacturer.text);
        text(oem, "SupportHours", w.T_SupportHours.text);
        text(oem, "SupportPhone", w.T_SupportPhone.text);
        text(oem, "SupportURL", w.T_SupportURL.text);
        if (readsSupportProvider(w)) {
            text(oem, kSupportProviderKey, supportProviderOf(w));
            if (!w.supportAppUrl.empty()) text(oem, kSupportAppUrlKey, w.supportAppUrl);
            else c.absent(oem, kSupportAppUrlKey);  // -WRITE removes the previous maker's
        }
        text(owner, "RegisteredOwner", w.T_Owner.text);
        text(owner, "RegisteredOrganization", w.T_Organization.text);
    }

    const std::string windows = windowsFolder(os);
    {
        const auto held = holdTargetFolders(os, joinPath(windows, kSystem32Suffix));
        c.file(joinPath(windows, kSystemLogoSuffix), logoBitmap(w));
    }

    if (w.C_CLogonUI.value() != 1 || w.LogonUI_Off) return c.found;
    const auto held = holdTargetFolders(os, joinPath(windows, kBackgroundsSuffix));
    // Drawn and encoded afresh: the same bytes as -WRITE's, run after run.
    auto builtIn = [&](int (*choose)(double, double), uint64_t maxBytes) {
        return os.pictures.builtInLogonPicture(choose(os.system.screenPixelsWide(), os.system.screenPixelsHigh()),
                                               maxBytes);
    };
    auto picture = [&](uint64_t maxBytes, bool onlyJpeg) {
        auto fitted = fittedPicture(os, w.Back_Path, maxBytes, onlyJpeg);
        // Copied as it is: the source's bytes.
        return fitted ? std::move(*fitted) : os.pictures.readFile(w.Back_Path);
    };

    if (w.logonPart == LogonPart::LockScreen) {
        const StoredValues policy(os, softwareKey(os, kLockScreenKey));
        if (w.C_MLogonUI.value() == 1) {
            for (const char* name : kLockScreenValues) c.absent(policy, name);
            return c.found;
        }
        const std::string target = joinPath(windows, kLockScreenFileSuffix);
        if (os.files.existingFile(w.Back_Path).empty()) c.file(target, builtIn(builtInLockScreenFor, kLockScreenMaxBytes));
        else if (!samePath(w.Back_Path, target)) c.file(target, picture(kLockScreenMaxBytes, false));
        const std::string seen = pathForTarget(os, target);
        c.value(policy, "LockScreenImagePath", seen);
        c.value(policy, "LockScreenImageUrl", seen);
        c.value(policy, "LockScreenImageStatus", int32_t{1});
        return c.found;
    }

    const StoredValues background(os, w.REG_Path[2]);
    const StoredValues policy(os, softwareKey(os, kSystemPolicyKey));
    if (w.C_MLogonUI.value() == 1) {
        c.value(background, "OEMBackground", int16_t{0});
        c.absent(policy, kUseOemBackground);
        return c.found;
    }
    c.value(background, "OEMBackground", int16_t{1});
    const std::string target = joinPath(windows, kBackgroundFileSuffix);
    c.file(target, os.files.existingFile(w.Back_Path).empty() ? builtIn(builtInBackgroundFor, kWindows7LogonMaxBytes)
                                                              : picture(kWindows7LogonMaxBytes, true));
    // Save_OEM removes the pictures that Windows 7 would show before ours.
    const std::string folder = joinPath(windows, kBackgroundsSuffix);
    std::vector<std::string> names;
    try {
        names = os.files.filesIn(folder);
    } catch (const Failure& failure) {
        if (failure.number() != kNotFound && failure.number() != kPathNotFound) throw;
    }
    for (const std::string& name : names)
        for (const char* sized : kSizedBackgrounds)
            if (equalIgnoringCase(name, sized)) c.differs(joinPath(folder, name), "存在", kAbsent);
    c.value(policy, kUseOemBackground, int32_t{1});
    return c.found;
}

std::vector<std::string> checkReport(const std::vector<Difference>& differences) {
    if (differences.empty()) return {"相同：本机已带有此配置"};
    std::vector<std::string> lines;
    for (const Difference& d : differences) lines.push_back(d.what + "\t" + d.system + "\t" + d.profile);
    return lines;
}

}  // namespace tarvik
