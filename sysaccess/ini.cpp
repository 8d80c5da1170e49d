#include "sysaccess/ini.hpp"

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

// The bytes without a lead byte whose partner the cut removed.
std::string wholeCharacters(const AnsiCodec& ansi, std::string_view bytes) {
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
    const std::string value =
        os.profiles.getString(os.ansi.toAnsi(section), os.ansi.toAnsi(key), kMissing, path);
    if (isMissing(value)) {
        endAfterMessage(os, kEndProfileRead,
                        std::string(kReadFailureText) + "\n\n区域：" + section + "\n键：" + key,
                        kIconCritical, "警告");
    }
    // What a buffer of `length` bytes holds: length - 1 bytes of the code page.
    const size_t room = length > 0 ? static_cast<size_t>(length) - 1 : 0;
    return os.ansi.fromAnsi(wholeCharacters(os.ansi, std::string_view(value).substr(0, room)));
}

void Write_INI(Services& os, const std::string& section, const std::string& key,
               const std::string& value, const std::string& path) {
    if (os.profiles.writeString(os.ansi.toAnsi(section), os.ansi.toAnsi(key), os.ansi.toAnsi(value),
                                path))
        return;
    profileWriteFailed(os);
}

std::string profileFileText(Services& os, const std::string& section, const ProfileKeys& keys) {
    std::string text = "[" + os.ansi.toAnsi(section) + "]\r\n";
    for (const auto& [key, value] : keys)
        text += os.ansi.toAnsi(key) + "=" + os.ansi.toAnsi(value) + "\r\n";
    return text;
}

namespace {

// What a read gives for a value written as it is: the service drops the blanks
// around it and a pair of single or double quotes that encloses it.
std::string asRead(std::string value) {
    const size_t begin = value.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    value = value.substr(begin, value.find_last_not_of(" \t") - begin + 1);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

}  // namespace

bool profileReadsBack(Services& os, const std::string& section, const ProfileKeys& keys,
                      const std::string& path) {
    const std::string sectionAnsi = os.ansi.toAnsi(section);
    for (const auto& [key, value] : keys) {
        const std::string read = os.profiles.getString(sectionAnsi, os.ansi.toAnsi(key), kMissing, path);
        if (isMissing(read) || read != asRead(os.ansi.toAnsi(value))) return false;
    }
    return true;
}

void profileWriteFailed(Services& os) {
    endAfterMessage(os, kEndProfileWrite, kWriteFailureText, kIconExclamation, "消息");
}

}  // namespace tarvik
