#include "sysaccess/ini.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/text.hpp"
#include "sysaccess/ending.hpp"
#include "sysaccess/regimes.hpp"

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

// A real profile is under 1 KiB; a larger file is no profile, and is never read whole.
constexpr size_t kLargestProfileFile = 64u << 10;

// Characters of the scripts a double-byte code page is for (CJK ideographs and
// their punctuation, kana, Hangul) and the general punctuation their texts use.
bool isEastAsian(uint32_t c) {
    return (c >= 0x2010 && c <= 0x2027) || (c >= 0x2E80 && c <= 0x9FFF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) || c >= 0x20000;
}

bool isAsciiLetter(uint8_t b) { return (b | 0x20) >= 'a' && (b | 0x20) <= 'z'; }

uint32_t utf8Character(std::span<const uint8_t> text, size_t i, size_t length) {
    if (length == 1) return text[i];
    uint32_t c = text[i] & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) c = c << 6 | (text[i + k] & 0x3F);
    return c;
}

// What the bytes without a signature show of UTF-8.
struct Utf8Evidence {
    size_t beyondAscii = 0;   // characters of two bytes or more
    size_t eastAsian = 0;     // of those, in the scripts above
    size_t wide = 0;          // of three bytes or more
    size_t latinInWords = 0;  // two-byte Latin letters next to an ASCII letter
    size_t invalid = 0;       // runs of bytes that begin no valid sequence
    size_t firstInvalid = 0;
};

Utf8Evidence utf8Evidence(std::span<const uint8_t> bytes) {
    Utf8Evidence e;
    bool afterInvalid = false;
    for (size_t i = 0; i < bytes.size();) {
        const size_t length = utf8Sequence(bytes, i);
        if (length == 0) {
            if (e.invalid == 0) e.firstInvalid = i;
            if (i == 0 || !afterInvalid) ++e.invalid;
            afterInvalid = true;
            ++i;
            continue;
        }
        afterInvalid = false;
        if (length > 1) {
            const uint32_t c = utf8Character(bytes, i, length);
            ++e.beyondAscii;
            e.eastAsian += isEastAsian(c);
            e.wide += length > 2;
            const bool nextToLetter = (i > 0 && isAsciiLetter(bytes[i - 1])) ||
                                      (i + length < bytes.size() && isAsciiLetter(bytes[i + length]));
            e.latinInWords += c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7 && nextToLetter;
        }
        i += length;
    }
    return e;
}

// The offset of the first byte that begins no character of the code page, or
// nullopt when the bytes are all its text (they come back from a round trip).
std::optional<size_t> codePageDamage(const AnsiCodec& ansi, std::string_view bytes) {
    if (ansi.toAnsi(ansi.fromAnsi(bytes)) == bytes) return std::nullopt;
    for (size_t i = 0; i < bytes.size();) {
        const size_t step = std::min(ansi.characterBytes(static_cast<unsigned char>(bytes[i])),
                                     bytes.size() - i);
        const std::string_view one = bytes.substr(i, step);
        if (ansi.toAnsi(ansi.fromAnsi(one)) != one) return i;
        i += step;
    }
    return bytes.size();
}

// Whether the code page's reading has double-byte characters whose second byte
// is in 0x80..0xA0: the extension areas (GBK's, UHC's) that common text never
// uses, and that UTF-8's continuation bytes fall into.
bool extensionTrails(const AnsiCodec& ansi, std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const size_t step = ansi.characterBytes(static_cast<unsigned char>(bytes[i]));
        if (step == 2 && i + 1 < bytes.size()) {
            const auto trail = static_cast<unsigned char>(bytes[i + 1]);
            if (trail >= 0x80 && trail <= 0xA0) return true;
        }
        i += step;
    }
    return false;
}

ProfileText refused(std::string problem) { return {ProfileText::Form::Refused, std::move(problem)}; }

// The key's value in the code page's bytes, or nullopt when it is missing: from
// `text`, the file as UTF-8, or by the service when its bytes could not be read. A
// Unicode file's value must be one the code page holds: written as "?" it would
// not be the profile's.
std::optional<std::string> lookUp(Session& os, const std::optional<std::string>& text,
                                  const std::string& section, const std::string& key,
                                  const std::string& path) {
    if (text) {
        std::optional<std::string> value = profileValue(*text, section, key);
        if (!value) return std::nullopt;
        value->resize(std::min(value->size(), value->find('\0')));  // as the service ends it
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

ProfileText profileText(const AnsiCodec& ansi, std::span<const uint8_t> bytes) {
    using Form = ProfileText::Form;
    if (bytes.size() > kLargestProfileFile) return refused("文件大于64KB，不是配置文件");
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        return {Form::Unicode, fromUtf16(bytes.subspan(2))};
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return {Form::Unicode, std::string(bytes.begin() + 3, bytes.end())};

    const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const Utf8Evidence e = utf8Evidence(bytes);
    if (e.beyondAscii == 0 && e.invalid == 0) return {Form::CodePage, {}};
    const std::optional<size_t> damage = codePageDamage(ansi, raw);
    // A single-byte code page's text is almost never valid UTF-8 beyond ASCII. A
    // double-byte one's often is (GBK D7 BF D4 BD, "卓越", is U+05FF U+053D): there
    // UTF-8 must also read as text, of the code page's scripts or of Latin words.
    const bool doubleByte = ansi.isLeadByte(0x81) || ansi.isLeadByte(0xA1) || ansi.isLeadByte(0xE0);
    if (e.invalid == 0) {
        const bool readsAsText = e.wide > 0 ? e.eastAsian * 2 >= e.beyondAscii
                                            : e.latinInWords == e.beyondAscii;
        if (!doubleByte || damage || readsAsText) return {Form::Unicode, std::string(raw)};
        return {Form::CodePage, {}};
    }
    // A stray byte among many characters of UTF-8's long forms is damage, not the
    // code page: read as the code page it would be applied as mojibake.
    if (e.eastAsian >= 2 && (e.eastAsian >= 3 * e.invalid ||
                             (e.eastAsian >= 2 * e.invalid && extensionTrails(ansi, raw))))
        return refused("文件是UTF-8编码，但从第" + std::to_string(e.firstInvalid + 1) +
                       "个字节起已损坏");
    if (!damage) return {Form::CodePage, {}};
    return refused("文件既不是有效的UTF-8，也不是系统代码页的文本（第" +
                   std::to_string(*damage + 1) + "个字节）");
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
    const std::optional<std::vector<uint8_t>> bytes = os_.profiles.fileBytes(path_, kLargestProfileFile);
    if (!bytes) return;
    ProfileText text = profileText(os_.ansi, *bytes);
    if (text.form == ProfileText::Form::Refused)
        endAfterMessage(os_, kEndProfileRead, std::string(kReadFailureText) + "\n\n" + text.text,
                        kIconCritical, "警告");
    // The bytes are here already: the code page's are read by the same rules,
    // as the service would read them after converting them whole.
    text_ = text.form == ProfileText::Form::Unicode
                ? std::move(text.text)
                : os_.ansi.fromAnsi(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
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
    const std::optional<std::string> value = lookUp(os_, text_, section, key, path_);
    if (!value) return std::nullopt;
    return cut(os_, *value, length);
}

std::string profileFileText(Session& os, const std::string& section, const ProfileKeys& keys) {
    std::string text = "[" + os.ansi.toAnsi(section) + "]\r\n";
    for (const auto& [key, value] : keys)
        text += os.ansi.toAnsi(key) + "=" + os.ansi.toAnsi(value) + "\r\n";
    return text;
}

}  // namespace tarvik
