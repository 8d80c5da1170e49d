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
               const std::string& value, const std::string& path,
               const std::function<void()>& beforeRetry) {
    auto write = [&] {
        return os.profiles.writeString(os.ansi.toAnsi(section), os.ansi.toAnsi(key),
                                       os.ansi.toAnsi(value), path);
    };
    if (write()) return;
    if (beforeRetry) {
        beforeRetry();
        if (write()) return;
    }
    profileWriteFailed(os);
}

void profileWriteFailed(Services& os) {
    endAfterMessage(os, kEndProfileWrite, kWriteFailureText, kIconExclamation, "消息");
}

}  // namespace tarvik
