#include "sysaccess/target.hpp"

#include <algorithm>
#include <optional>

#include "platform/text.hpp"

namespace tarvik {

namespace {

constexpr int32_t kFileNotFound = 2;
constexpr int32_t kPathNotFound = 3;
constexpr int32_t kNotAFolder = 267;  // ERROR_DIRECTORY

const char* const kSoftwarePrefix = "SOFTWARE\\";

}  // namespace

std::string windowsFolderOf(const std::string& folder) {
    char drive = upperAscii(folder.empty() ? '\0' : folder[0]);
    // A relative folder would depend on the current folder of whoever started us.
    if (folder.size() < 3 || drive < 'A' || drive > 'Z' || folder[1] != ':' || folder[2] != '\\')
        throw Failure(kTargetArgumentError,
                      "目标须是以盘符开始的完整路径（例如 -TARGET:D:\\）：" + folder);
    // One backslash before Windows, however many the folder was typed with.
    std::string base = folder;
    while (base.size() > 2 && base.back() == '\\') base.pop_back();
    return base + "\\Windows";
}

std::string softwareKey(const Session& os, const std::string& key) {
    if (!os.target || !startsWithIgnoringCase(key, kSoftwarePrefix)) return key;
    return os.target->hiveName + key.substr(std::string_view(kSoftwarePrefix).size() - 1);
}

std::string windowsFolder(Session& os) {
    return os.target ? os.target->windowsDirectory : os.system.windowsDirectory();
}

namespace {

std::string moved(const std::string& path, const std::string& from, const std::string& to) {
    if (!startsWithIgnoringCase(path, from)) return path;
    if (path.size() > from.size() && path[from.size()] != '\\') return path;
    return to + path.substr(from.size());
}

}  // namespace

std::string pathForTarget(const Session& os, const std::string& path) {
    return os.target ? moved(path, os.target->windowsDirectory, os.target->systemRoot) : path;
}

namespace {

bool isSlash(char c) { return c == '\\' || c == '/'; }

// Windows' reserved device names, which it opens as devices in any folder and
// with any extension (NUL.txt is NUL).
bool isDeviceName(std::string_view part) {
    std::string base = upperAscii(std::string(part.substr(0, part.find('.'))));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (const char* name : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"})
        if (base == name) return true;
    return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '0' &&
           base[3] <= '9';
}

// The folder names of a path after its drive, "." and ".." taken out; nullopt
// when ".." leaves the root or a name is no plain name.
std::optional<std::vector<std::string>> partsBelowRoot(std::string_view rest) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= rest.size()) {
        size_t end = i;
        while (end < rest.size() && !isSlash(rest[end])) ++end;
        const std::string part(rest.substr(i, end - i));
        i = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (parts.empty()) return std::nullopt;
            parts.pop_back();
            continue;
        }
        // Windows drops trailing dots and blanks, so ". ." or "..." could be "..";
        // a colon would name a stream or another drive.
        if (part.find_first_not_of(". ") == std::string::npos || part.find(':') != std::string::npos ||
            isDeviceName(part))
            return std::nullopt;
        parts.push_back(part);
    }
    return parts;
}

bool isDriveLetter(char c) { return upperAscii(c) >= 'A' && upperAscii(c) <= 'Z'; }

bool hasDriveRoot(std::string_view path) {
    return path.size() >= 3 && isDriveLetter(path[0]) && path[1] == ':' && isSlash(path[2]);
}

std::string joined(std::string base, const std::vector<std::string>& parts) {
    for (const std::string& part : parts) base += (base.empty() || base.back() == '\\' ? "" : "\\") + part;
    return base;
}

}  // namespace

bool namesShareOrDevice(std::string_view path) {
    if (path.size() >= 2 && isSlash(path[0]) && isSlash(path[1])) return true;
    if (path.size() >= 4 && isSlash(path[0]) && path[1] == '?' && path[2] == '?' && isSlash(path[3]))
        return true;
    size_t i = 0;
    while (i < path.size()) {
        size_t end = i;
        while (end < path.size() && !isSlash(path[end])) ++end;
        if (isDeviceName(path.substr(i, end - i))) return true;
        i = end + 1;
    }
    return false;
}

std::string insideTarget(const std::string& path, const std::string& systemRoot,
                         const std::string& windowsFolder) {
    if (!hasDriveRoot(path) || namesShareOrDevice(path)) return {};
    const char drive = hasDriveRoot(systemRoot) ? systemRoot[0] : 'C';
    if (upperAscii(path[0]) != upperAscii(drive)) return {};
    const auto parts = partsBelowRoot(std::string_view(path).substr(3));
    if (!parts) return {};
    // Below the target's own Windows folder: under ours for it.
    if (hasDriveRoot(systemRoot)) {
        const auto own = partsBelowRoot(std::string_view(systemRoot).substr(3));
        if (own && !own->empty() && own->size() <= parts->size() &&
            std::equal(own->begin(), own->end(), parts->begin(),
                       [](const std::string& a, const std::string& b) { return equalIgnoringCase(a, b); }))
            return joined(windowsFolder, std::vector<std::string>(parts->begin() + own->size(), parts->end()));
    }
    const size_t cut = windowsFolder.find_last_of('\\');
    if (cut == std::string::npos) return {};
    return joined(windowsFolder.substr(0, cut + 1), *parts);
}

std::string storedPath(const Session& os, const std::string& value) {
    if (namesShareOrDevice(value)) return {};
    if (!os.target) return value;
    return insideTarget(value, os.target->systemRoot, os.target->windowsDirectory);
}

std::string ownWindowsFolder(Session& os) {
    return os.target ? os.target->systemRoot : os.system.windowsDirectory();
}

bool isFolderOnDrive(std::string_view path) {
    if (!hasDriveRoot(path) || namesShareOrDevice(path)) return false;
    const auto parts = partsBelowRoot(path.substr(3));
    return parts && !parts->empty();
}

std::string folderOf(const std::string& path) {
    const size_t cut = path.find_last_of('\\');
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

std::string rootOf(const std::string& windowsFolder) {
    return windowsFolder.substr(0, windowsFolder.find_last_of('\\') + 1);
}

KeptFolders::KeptFolders(Session& os) : os_(os), owner_(!os.kept) {
    if (owner_) os.kept = this;
}

KeptFolders::~KeptFolders() {
    if (!owner_) return;
    os_.kept = nullptr;
    os_.readPath.clear();
}

bool isKept(const Session& os, const std::string& folder) {
    std::string_view bare = folder;
    while (bare.size() > 3 && bare.back() == '\\') bare.remove_suffix(1);
    if (os.kept)
        for (const std::string& name : os.kept->names_)
            if (equalIgnoringCase(name, bare)) return true;
    return false;
}

void releaseKept(Session& os) {
    if (!os.kept) return;
    os.kept->held_.clear();
    os.kept->names_.clear();
    os.readPath.clear();
}

HeldFolders holdFoldersBelow(Session& os, const std::string& root, const std::string& folder) {
    HeldFolders held;
    if (root.empty() || !startsWithIgnoringCase(folder, root)) return held;
    // Kept already, with every folder above it: nothing to ask. Else the holds
    // in one turn of redirection.
    if (isKept(os, folder)) return held;
    const auto native = os.files.nativeStretch(folder);
    for (size_t at = root.size(); at < folder.size();) {
        size_t end = folder.find('\\', at);
        if (end == std::string::npos) end = folder.size();
        if (end > at) {
            const std::string part = folder.substr(0, end);
            try {
                if (!os.kept) {
                    held.push_back(os.files.holdFolder(part));
                } else if (!isKept(os, part)) {
                    os.kept->held_.push_back(os.files.holdFolder(part));
                    os.kept->names_.push_back(part);
                }
            } catch (const Failure& f) {
                // Nothing below it can be reached: the write fails with its own number.
                if (f.number() == kFileNotFound || f.number() == kPathNotFound || f.number() == kNotAFolder) break;
                throw;
            }
        }
        at = end + 1;
    }
    return held;
}

HeldFolders holdTargetFolders(Session& os, const std::string& folder) {
    if (!os.target) return holdFoldersBelow(os, windowsFolder(os) + "\\System32\\", folder);
    return holdFoldersBelow(os, rootOf(os.target->windowsDirectory), folder);
}

int16_t describedBits(const Session& os) { return os.target ? os.target->bits : os.OS_Bit; }

}  // namespace tarvik
