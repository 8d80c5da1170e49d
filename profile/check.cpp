#include "profile/check.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "form/form.hpp"
#include "platform/platform.hpp"
#include "profile/apply.hpp"
#include "profile/plan.hpp"
#include "sysaccess/registry.hpp"
#include "sysaccess/target.hpp"

namespace tarvik {

namespace {

constexpr int32_t kNotFound = 2;      // ERROR_FILE_NOT_FOUND
constexpr int32_t kPathNotFound = 3;  // ERROR_PATH_NOT_FOUND
const char* const kAbsent = "（无）";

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

    // Only the type and bytes that -WRITE stores match: a text of another type,
    // or with bytes past its end, differs even when it reads the same.
    void operator()(const PlannedValue& v) {
        const std::optional<EncodedValue> stored = storedValue(os_, v.key, v.name);
        if (!v.value) {
            if (stored) differs(v.name, shown(stored->type, stored->data), kAbsent);
            return;
        }
        const EncodedValue wanted = encodeValue(os_.ansi, *v.value, 0);
        std::string wantedText = shown(wanted.type, wanted.data);
        if (!stored) {
            differs(v.name, kAbsent, wantedText);
            return;
        }
        if (stored->type == wanted.type && stored->data == wanted.data) return;
        std::string storedText = shown(stored->type, stored->data);
        if (stored->type != wanted.type) {
            storedText = typeName(stored->type) + (" " + storedText);
        } else if (storedText == wantedText) {
            storedText += sizeText(stored->data.size());
            wantedText += sizeText(wanted.data.size());
        }
        differs(v.name, storedText, wantedText);
    }

    // Compared by size first: a file of another size is not read at all.
    void operator()(const PlannedFile& f) {
        const auto held = holdTargetFolders(os_, folderOf(f.path));
        std::optional<uint64_t> size;
        try {
            size = os_.files.fileSize(f.path);
        } catch (const Failure& failure) {
            if (failure.number() != kNotFound && failure.number() != kPathNotFound) throw;
        }
        if (!f.bytes) {
            if (size) differs(f.path, "存在", kAbsent);
            return;
        }
        const std::vector<uint8_t>& wanted = *f.bytes;
        const std::string wantedText = fileText(wanted);
        if (!size) {
            differs(f.path, kAbsent, wantedText);
            return;
        }
        if (*size != wanted.size()) {
            differs(f.path, std::to_string(*size) + " 字节", wantedText);
            return;
        }
        std::optional<std::vector<uint8_t>> bytes;
        try {
            bytes = storedFile(os_, f.path);
        } catch (const Failure& failure) {
            // A link is replaced by a file of our own: it differs, whatever it leads to.
            if (failure.number() != kLinkRefused) throw;
            differs(f.path, "链接", wantedText);
            return;
        }
        if (bytes == wanted) return;
        differs(f.path, bytes ? fileText(*bytes) : kAbsent, wantedText);
    }

    std::vector<Difference> found;

private:
    void differs(const std::string& what, const std::string& system, const std::string& profile) {
        found.push_back({what, oneLine(system), oneLine(profile)});
    }

    static std::string sizeText(size_t bytes) { return "（" + std::to_string(bytes) + " 字节）"; }

    std::string shown(uint32_t type, const std::vector<uint8_t>& data) const {
        if (type == REG_DWORD_TYPE && data.size() != 4) return sizeText(data.size());
        // Unexpanded: a REG_EXPAND_SZ is shown as it is stored.
        const uint32_t as = type == REG_EXPAND_SZ_TYPE ? REG_SZ_TYPE : type;
        return valueText(decodeValue(os_, as, data, static_cast<uint32_t>(data.size())));
    }

    Session& os_;
};

}  // namespace

// Exactly what -WRITE would do, step by step, so the two cannot part: the plan
// is made once, by the apply's own planning, and each step is looked up.
std::vector<Difference> Check_OEM(Tarvik& w) {
    const ApplyPlan plan = planApply(w);
    Comparison compare(w.os);
    for (const PlannedStep& step : plan.steps) std::visit(compare, step);
    return compare.found;
}

std::vector<std::string> checkReport(const std::vector<Difference>& differences) {
    if (differences.empty()) return {"相同：本机已带有此配置"};
    std::vector<std::string> lines;
    for (const Difference& d : differences) lines.push_back(d.what + "\t" + d.system + "\t" + d.profile);
    return lines;
}

}  // namespace tarvik
