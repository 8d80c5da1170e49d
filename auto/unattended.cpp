#include "auto/unattended.hpp"

#include <utility>
#include <vector>

#include "auto/answer_file.hpp"
#include "form/form.hpp"
#include "profile/apply.hpp"
#include "profile/backup.hpp"
#include "profile/check.hpp"
#include "profile/loaders.hpp"
#include "profile/profile.hpp"
#include "sysaccess/regimes.hpp"
#include "sysaccess/target.hpp"

namespace tarvik {

namespace {

// Deletion failures go to `left`, one per file: each file is tried, since a
// file left holds the builder's profile or pictures.
void work(Tarvik& w, const Switches& s, std::vector<Failure>& left) {
    auto& os = w.os;
    const std::string dir = os.system.programDirectory();
    const KeptFolders kept(os);
    // Before any work: a run that cannot export does nothing of what it was asked.
    if (s.xml) refuseExportIntoWindows(os);
    // The form holds the system's profile as the start sequence read it just now.
    if (s.backup) Backup_OEM(w, std::exchange(w.systemProfileRead, std::nullopt));
    // The answer file holds what -WRITE would apply, so it loads the same profile.
    if (s.write || s.xml) Input_INI(w, fileIn(dir, kInstallProfileName));
    // As the window's Save (a fresh Windows 7 has no oobe\INFO, it is made).
    if (s.write) Save_OEM(w);
    if (s.xml) exportAnswerFile(w);
    if (s.del) {
        // Copied from a DVD or an ISO they keep the read-only attribute, which
        // DeleteFile refuses; they are ours to delete. Most have none: the
        // attribute is cleared only for a file whose deletion was refused.
        for (const char* name : {kInstallProfileName, kInstallLogoName, kInstallBackName}) {
            const std::string path = fileIn(dir, name);
            trap(
                [&] {
                    try {
                        os.files.deleteFile(path);
                    } catch (const Failure& failure) {
                        if (failure.number() != 5) throw;  // ERROR_ACCESS_DENIED
                        os.files.clearReadOnly(path);
                        os.files.deleteFile(path);
                    }
                },
                [&](const Failure& failure) { left.push_back(failure); });
        }
    }
}

// -CHECK answers whether the work of -WRITE is done, so it does no work itself.
std::vector<Difference> check(Tarvik& w, const Switches& s) {
    if (s.write || s.backup || s.del || s.xml) throw Failure(kCheckCombinedError, kCheckCombinedText);
    Input_INI(w, fileIn(w.os.system.programDirectory(), kInstallProfileName));
    return Check_OEM(w);
}

// The answer goes to whoever reads the standard output, if anybody does; its
// exit code says the same.
void tell(Session& os, const std::vector<Difference>& differences) {
    std::string text;
    for (const std::string& line : checkReport(differences)) text += line + "\r\n";
    attempt([&] { os.system.writeStandardOutput(text); });
}

}  // namespace

// ProgramEnded (a profile-file message, or the end after the work) passes through.
void runUnattended(Tarvik& w, const Switches& s) {
    if (!s.autoMode) return;
    std::vector<Failure> failed;
    std::optional<std::vector<Difference>> differences;
    trap(
        [&] {
            if (s.check) differences = check(w, s);
            else work(w, s, failed);
        },
        [&](const Failure& f) { failed.push_back(f); });
    if (differences) {
        tell(w.os, *differences);
        w.os.system.endProgram(differences->empty() ? 0 : kCheckDiffers);
    }
    if (failed.empty()) w.os.system.endProgram(0);
    for (const Failure& f : failed) appendErrorLog(w.os, w.L_OS.caption, f);
    w.exitCode = exitCodeFor(failed.front());
    // 1 is the check's "differs": a failure of that number is told by its log entry.
    if (s.check && w.exitCode == kCheckDiffers) w.exitCode = kCheckFailedAsOne;
    if (w.os.quiet) w.os.system.endProgram(w.exitCode);
}

}  // namespace tarvik
