#include "sysaccess/ini.hpp"

#include <string_view>
#include <vector>

#include "sysaccess/regimes.hpp"
#include "sysaccess/text.hpp"

namespace tarvik {

namespace {

// A read's default that no value in a file can equal: values never hold a line
// feed, so a result that starts with one is the default coming back. This tells
// a missing key from one that is present but empty.
constexpr std::string_view kMissing = "\n\x01";

inline const char* const kReadFailureText = "分析配置文件时错误！";
inline const char* const kUnrepresentableText = "值含有系统代码页无法表示的字符";

// The bytes without a character whose last bytes the cut removed.
std::string wholeCharacters(const AnsiCodec& ansi, std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        size_t step = ansi.characterBytes(static_cast<unsigned char>(bytes[i]));
        if (i + step > bytes.size()) break;
        i += step;
    }
    return std::string(bytes.substr(0, i));
}

bool isMissing(std::string_view result) { return !result.empty() && result[0] == kMissing[0]; }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The length of the UTF-8 sequence at text[i], or 0 when it is not a valid one
// (overlong forms, surrogates and values beyond U+10FFFF are not).
size_t utf8Sequence(std::span<const uint8_t> text, size_t i) {
    const uint8_t lead = text[i];
    if (lead < 0x80) return 1;
    size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k)
        if ((text[i + k] & 0xC0) != 0x80) return 0;
    const uint8_t second = text[i + 1];
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
        return 0;
    return length;
}

void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// A lone surrogate becomes U+FFFD, which no code page holds: a value with one fails.
std::string fromUtf16(std::span<const uint8_t> bytes) {
    std::string out;
    auto unit = [&](size_t i) { return static_cast<uint32_t>(bytes[i] | bytes[i + 1] << 8); };
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        uint32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 &&
            unit(i + 2) <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

// Profile files are small; a larger one is left to the platform.
constexpr size_t kLargestUnicodeFile = 1u << 20;

// The key's value in the code page's bytes, or nullopt when it is missing. A
// Unicode file's value must be one the code page holds: written as "?" it would
// not be the profile's.
std::optional<std::string> lookUp(Session& os, const std::optional<std::string>& unicode,
                                  const std::string& section, const std::string& key,
                                  const std::string& path) {
    if (unicode) {
        std::optional<std::string> value = profileValue(*unicode, section, key);
        if (!value) return std::nullopt;
        std::string ansi = os.ansi.toAnsi(*value);
        if (os.ansi.fromAnsi(ansi) != *value) {
            endAfterMessage(os, kEndProfileRead,
                            std::string(kReadFailureText) + "\n\n区域：" + section + "\n键：" + key +
                                "\n" + kUnrepresentableText,
                            kIconCritical, "警告");
        }
        return ansi;
    }
    std::string value =
        os.profiles.getString(os.ansi.toAnsi(section), os.ansi.toAnsi(key), kMissing, path);
    if (isMissing(value)) return std::nullopt;
    return value;
}

// What a buffer of `length` bytes holds: length - 1 bytes of the code page.
std::string cut(Session& os, const std::string& ansi, int32_t length) {
    const size_t room = length > 0 ? static_cast<size_t>(length) - 1 : 0;
    return os.ansi.fromAnsi(wholeCharacters(os.ansi, std::string_view(ansi).substr(0, room)));
}

}  // namespace

std::optional<std::string> unicodeProfileText(std::span<const uint8_t> bytes) {
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return fromUtf16(bytes.subspan(2));
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return std::string(bytes.begin() + 3, bytes.end());
    bool beyondAscii = false;
    for (size_t i = 0; i < bytes.size();) {
        const size_t length = utf8Sequence(bytes, i);
        if (length == 0) return std::nullopt;
        beyondAscii = beyondAscii || length > 1;
        i += length;
    }
    if (!beyondAscii) return std::nullopt;
    return std::string(bytes.begin(), bytes.end());
}

std::optional<std::string> profileValue(std::string_view text, std::string_view section,
                                        std::string_view key) {
    bool inSection = false, sectionSeen = false;
    while (!text.empty()) {
        const size_t end = text.find_first_of("\r\n");
        std::string_view line = trimmed(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.front() == '[') {
            if (sectionSeen) return std::nullopt;  // only the first section of the name counts
            const std::string_view name = trimmed(line.substr(1, line.find(']') - 1));
            inSection = equalIgnoringCase(name, section);
            sectionSeen = inSection;
            continue;
        }
        const size_t equals = line.find('=');
        if (!inSection || equals == std::string_view::npos) continue;
        if (!equalIgnoringCase(trimmed(line.substr(0, equals)), key)) continue;
        std::string_view value = trimmed(line.substr(equals + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return std::string(value);
    }
    return std::nullopt;
}

ProfileFile::ProfileFile(Session& os, std::string path) : os_(os), path_(std::move(path)) {
    const std::optional<std::vector<uint8_t>> bytes = os_.profiles.fileBytes(path_, kLargestUnicodeFile);
    if (bytes) unicode_ = unicodeProfileText(*bytes);
}

std::string ProfileFile::read(const std::string& section, const std::string& key, int32_t length) const {
    std::optional<std::string> value = readOptional(section, key, length);
    if (!value) {
        endAfterMessage(os_, kEndProfileRead,
                        std::string(kReadFailureText) + "\n\n区域：" + section + "\n键：" + key,
                        kIconCritical, "警告");
    }
    return std::move(*value);
}

std::optional<std::string> ProfileFile::readOptional(const std::string& section, const std::string& key,
                                                     int32_t length) const {
    if (length < 0) throw Failure(5, "无效的过程调用或参数");
    const std::optional<std::string> value = lookUp(os_, unicode_, section, key, path_);
    if (!value) return std::nullopt;
    return cut(os_, *value, length);
}

std::string Read_INI(Session& os, const std::string& section, const std::string& key,
                     int32_t length, const std::string& path) {
    return ProfileFile(os, path).read(section, key, length);
}

std::optional<std::string> readOptionalIni(Session& os, const std::string& section,
                                           const std::string& key, int32_t length,
                                           const std::string& path) {
    return ProfileFile(os, path).readOptional(section, key, length);
}

std::string profileFileText(Session& os, const std::string& section, const ProfileKeys& keys) {
    std::string text = "[" + os.ansi.toAnsi(section) + "]\r\n";
    for (const auto& [key, value] : keys)
        text += os.ansi.toAnsi(key) + "=" + os.ansi.toAnsi(value) + "\r\n";
    return text;
}

}  // namespace tarvik
