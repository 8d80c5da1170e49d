#include "sysaccess/ini.hpp"

#include <algorithm>
#include <span>
#include <string_view>

#include "sysaccess/regimes.hpp"

namespace tarvik {

namespace {

// A read's default that no value in a file can equal: values never hold a line
// feed, so a result that starts with one is the default coming back. This tells
// a missing key from one that is present but empty.
constexpr std::string_view kMissing = "\n\x01";

inline const char* const kReadFailureText = "分析配置文件时错误！";
inline const char* const kWriteFailureText = "写入失败";

// Bytes up to the first NUL, without a lead byte whose partner the cut removed.
std::string wholeCharacters(const AnsiCodec& ansi, std::string_view bytes) {
    bytes = bytes.substr(0, bytes.find('\0'));
    size_t i = 0;
    while (i < bytes.size()) {
        if (!ansi.isLeadByte(static_cast<unsigned char>(bytes[i]))) {
            ++i;
        } else if (i + 1 < bytes.size()) {
            i += 2;
        } else {
            break;
        }
    }
    return std::string(bytes.substr(0, i));
}

bool isMissing(std::string_view result) { return !result.empty() && result[0] == kMissing[0]; }

}  // namespace

std::string Read_INI(Services& os, const std::string& section, const std::string& key,
                     int32_t length, const std::string& path) {
    if (length < 0) throw Failure(5, "无效的过程调用或参数");
    const std::string sectionAnsi = os.ansi.toAnsi(section);
    const std::string keyAnsi = os.ansi.toAnsi(key);
    const std::string pathAnsi = os.ansi.toAnsi(path);

    // NULs, not blanks: a service that stops short of a double-byte character
    // it cannot fit still counts that byte, and a blank there would reach the caller.
    std::string buffer(static_cast<size_t>(length) + 1, '\0');
    uint32_t n = os.profiles.getString(sectionAnsi, keyAnsi, kMissing,
                                       std::span<char>(buffer.data(), static_cast<size_t>(length)),
                                       pathAnsi);
    std::string_view got(buffer.data(), buffer.size());
    got = got.substr(0, std::min<size_t>(got.find('\0'), n));

    bool missing = isMissing(got);
    if (n == 0 && static_cast<size_t>(length) <= kMissing.size()) {
        // Too small a buffer to hold the default: ask once more with room for it.
        char probe[kMissing.size() + 2] = {};
        uint32_t m = os.profiles.getString(sectionAnsi, keyAnsi, kMissing, probe, pathAnsi);
        missing = isMissing(std::string_view(probe, m));
    }
    if (missing) {
        endAfterMessage(os, std::string(kReadFailureText) + "\n\n区域：" + section + "\n键：" + key,
                        kIconCritical, "警告");
    }
    return os.ansi.fromAnsi(wholeCharacters(os.ansi, got));
}

void Write_INI(Services& os, const std::string& section, const std::string& key,
               const std::string& value, const std::string& path) {
    if (!os.profiles.writeString(os.ansi.toAnsi(section), os.ansi.toAnsi(key), os.ansi.toAnsi(value),
                                 os.ansi.toAnsi(path))) {
        profileWriteFailed(os);
    }
}

void profileWriteFailed(Services& os) {
    endAfterMessage(os, kWriteFailureText, kIconExclamation, "消息");
}

}  // namespace tarvik
