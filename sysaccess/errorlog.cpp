/*
 * Turns a Failure into a block of labelled lines and appends it to the log. The version and the
 * time are gathered first, the block is built from them, and a single append writes it.
 */
#include "sysaccess/errorlog.hpp"

#include "sysaccess/regimes.hpp"

namespace tarvik {

namespace {

// Opens and closes a block, so two blocks in a row meet at two of these lines.
const char* const kRule =
    "----------------------------------------------------------------------------";

std::string oneLine(const std::string& text) {
    std::string out;
    bool breakPending = false;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            breakPending = true;
            continue;
        }
        // A run of breaks becomes one blank, and only once more text follows: "\r\nA\r\n\r\nB\r\n"
        // gives "A B", with nothing at either end.
        if (breakPending && !out.empty()) out += ' ';
        breakPending = false;
        out += c;
    }
    return out;
}

}  // namespace

std::vector<std::string> errorBlock(const std::string& osText, const std::string& version,
                                    const std::string& time, int32_t number,
                                    const std::string& description) {
    return {kRule,
            "系统：" + osText,
            "版本：" + version,
            "模式：装机模式",
            "时间：" + time,
            "错误号码：" + std::to_string(number),
            "错误描述：" + oneLine(description),
            kRule};
}

void appendErrorLog(Session& os, const std::string& osText, const Failure& failure) {
    // Both start empty and are gathered in separate attempts: if one fails, its label stands with
    // nothing after it, and the other is still logged.
    std::string version, time;
    attempt([&] {
        Version v = os.system.programVersion();
        version = std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
                  std::to_string(v.revision);
    });
    attempt([&] { time = os.system.formatDateTime(os.system.localTime()); });
    attempt([&] {
        os.files.appendLines(kErrorLogName,
                             errorBlock(osText, version, time, failure.number(), failure.description()));
    });
}

}  // namespace tarvik
