#include "auto/unattended.hpp"

#include "form/form.hpp"
#include "platform/platform.hpp"
#include "profile/apply.hpp"
#include "profile/backup.hpp"
#include "profile/loaders.hpp"
#include "profile/profile.hpp"
#include "sysaccess/regimes.hpp"

namespace tarvik {

namespace {

const char* const kRule =
    "----------------------------------------------------------------------------";

}  // namespace

// The log is the only report an unattended run leaves, so it is written with
// whatever could be gathered; a log that cannot be written is given up silently.
void logFailure(Tarvik& w, int32_t number, const std::string& description) {
    auto& system = w.os.system;
    std::string version, time;
    attempt([&] {
        Version v = system.programVersion();
        version = std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
                  std::to_string(v.revision);
    });
    attempt([&] { time = system.formatDateTime(system.localTime()); });
    attempt([&] {
        w.os.files.appendLines(kErrorLogName,
                               errorBlock(w.L_OS.caption, version, time, number, description));
    });
}

namespace {

void work(Tarvik& w, const Switches& s) {
    auto& os = w.os;
    const std::string dir = os.system.programDirectory();
    if (s.backup) Backup_OEM(w);
    if (s.write) {
        Input_INI(w, joinPath(dir, kInstallProfileSuffix));
        Save_OEM(w);
    }
    if (s.del) {
        os.files.deleteFile(joinPath(dir, kInstallProfileSuffix));
        os.files.deleteFile(joinPath(dir, kInstallLogoSuffix));
        os.files.deleteFile(joinPath(dir, kInstallBackSuffix));
    }
}

}  // namespace

std::string commandText(const std::string& arguments) {
    // ASCII letters only: the bytes of other scripts pass through unchanged.
    std::string text = arguments;
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    text += ' ';
    return text;
}

Switches parseSwitches(const std::string& text) {
    auto has = [&](const char* word) { return text.find(word) != std::string::npos; };
    Switches s;
    s.autoMode = text.compare(0, 5, "/AUTO") == 0;
    s.backup = has(" -BACKUP ");
    s.write = has(" -WRITE ");
    s.del = has(" -DEL ");
    return s;
}

std::vector<std::string> errorBlock(const std::string& osText, const std::string& version,
                                    const std::string& time, int32_t number,
                                    const std::string& description) {
    return {kRule,
            "系统：" + osText,
            "版本：" + version,
            "模式：装机模式",
            "时间：" + time,
            "错误号码：" + std::to_string(number),
            "错误描述：" + description,
            kRule};
}

// ProgramEnded (a profile-file message, or the end after the work) passes through.
void runUnattended(Tarvik& w) {
    bool done = false;
    trap(
        [&] {
            Switches s = parseSwitches(commandText(w.os.system.commandArguments()));
            if (!s.autoMode) return;
            work(w, s);
            done = true;
        },
        [&](const Failure& f) { logFailure(w, f.number(), f.description()); });
    if (done) w.os.system.endProgram();
}

}  // namespace tarvik
