/*
 * Imitates in memory the Windows services a program calls, so that tests can prepare a machine,
 * run code against it and inspect the result. State sits in plain containers, mostly keyed by
 * paths and names folded to lower case, and switches and lists in the same objects make chosen
 * operations fail. Registry calls answer with Windows error numbers, while the file, picture and
 * hive calls throw Failure through fail. Many calls are logged before they are checked, so refused
 * attempts can be asserted too. The parts share data: a pending file passes its text to the
 * profile strings, pictures read the file system's entries, and loading a hive copies its keys
 * into the registry until it is unloaded.
 */
#include "fakes/fake_platform.hpp"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace tarvik::fake {

// Only the ASCII letters A to Z change, whatever the locale; bytes of other characters pass
// through as they are. Separators are not normalised, so "C:\Temp\" becomes "c:\temp\" and is a
// different map key from "c:\temp". Code that accepts a trailing backslash has to strip it itself.
std::string foldCase(std::string_view path) {
    std::string out(path);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

namespace {

// Applied repeatedly it climbs to the drive and then ends: "C:\Temp\a" gives "C:\Temp", then "C:",
// then an empty string. addFolder uses that empty result as its stop condition.
std::string parentOf(const std::string& path) {
    auto slash = path.find_last_of('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// A path ending in a backslash yields an empty name, which is why createFolder cuts the backslash
// off before asking for one.
std::string nameOf(const std::string& path) {
    auto slash = path.find_last_of('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr int32_t kFileNotFound = 2, kPathNotFound = 3, kAccessDenied = 5, kAlreadyExists = 183;
constexpr uint32_t kSetValue = 2;  // KEY_SET_VALUE

// Being marked noreturn, it can stand as the last act of a failed check without a return after it;
// no caller continues past it.
[[noreturn]] void fail(int32_t number, const char* text) { throw Failure(number, text); }

// ------------------------------------------------------------------ registry

class Key : public RegistryKey {
public:
    // Holds the registry by reference and the already folded path, not the values themselves. Each
    // call looks the key up again and so sees changes made through other handles or directly by
    // the test. The registry must outlive the handle.
    Key(Registry& registry, std::string path) : registry_(registry), path_(std::move(path)) {}

    // On entry size is the room in the buffer, on return the size of the data. A value of 5 bytes
    // asked for with size 4 returns 234, sets size to 5 and leaves the buffer alone, though type
    // is already filled in; a second call with size 5 then copies it. Room is judged by size and
    // not by the span's own length, so size must not exceed that length.
    int32_t queryValue(std::string_view name, uint32_t& type, std::span<uint8_t> buffer,
                       uint32_t& size) override {
        // Recorded before the lookup, so questions about absent values show up as well. Both
        // halves of the entry are in lower case.
        registry_.queried.push_back(path_ + "|" + foldCase(name));
        auto& values = registry_.keys[path_];
        auto it = values.find(foldCase(name));
        if (it == values.end()) return kFileNotFound;
        const auto& data = it->second.data;
        type = it->second.type;
        if (data.size() > size) {
            size = static_cast<uint32_t>(data.size());
            return 234;
        }
        std::copy(data.begin(), data.end(), buffer.begin());
        size = static_cast<uint32_t>(data.size());
        return 0;
    }

    // The name is logged in the caller's spelling and before the refusal check, so writeLog lists
    // attempts and not only successes.
    int32_t setValue(std::string_view name, uint32_t type, std::span<const uint8_t> data) override {
        registry_.writeLog.emplace_back(name);
        if (registry_.refuseWrites.count(foldCase(name))) return kAccessDenied;
        registry_.keys[path_][foldCase(name)] = {type, {data.begin(), data.end()}};
        return 0;
    }

    // Refusal is tested before existence: a name in refuseWrites answers 5 even when there is no
    // such value. Deletions leave no entry in writeLog.
    int32_t deleteValue(std::string_view name) override {
        if (registry_.refuseWrites.count(foldCase(name))) return kAccessDenied;
        return registry_.keys[path_].erase(foldCase(name)) ? 0 : kFileNotFound;
    }

private:
    Registry& registry_;
    std::string path_;
};

}  // namespace

// Meant for preparing or changing state directly: it creates the key if needed and passes by
// writeLog, refuseWrites and lockedKeys, which act only on access through openKey, createKey and
// the handles they give.
void Registry::set(const std::string& key, const std::string& name, uint32_t type,
                   std::vector<uint8_t> data) {
    keys[foldCase(key)][foldCase(name)] = {type, std::move(data)};
}

// The terminating zero is part of the stored data, so "6.1" takes 4 bytes and a reader needs room
// for 4, not 3.
void Registry::setText(const std::string& key, const std::string& name, const std::string& text) {
    std::vector<uint8_t> data(text.begin(), text.end());
    data.push_back(0);
    set(key, name, 1, std::move(data));
}

// Stored with the lowest byte first: 0x01020304 becomes the bytes 04 03 02 01.
void Registry::setDword(const std::string& key, const std::string& name, uint32_t v) {
    set(key, name, 4, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}

// Looks up without the subscript operator, so asking about a missing key does not create it. The
// result points at the stored value itself and must not be used after that value or its key is
// erased.
const RegValue* Registry::find(const std::string& key, const std::string& name) const {
    auto k = keys.find(foldCase(key));
    if (k == keys.end()) return nullptr;
    auto v = k->second.find(foldCase(name));
    return v == k->second.end() ? nullptr : &v->second;
}

// The order of the checks decides the answer. A missing key gives 2 even if it is also listed as
// locked; a locked key refuses only when write access is asked for, so it can still be opened for
// reading; an entry in unreadableKeys then refuses with its own number for any access. The access
// and path are logged first, and key is assigned only on success.
int32_t Registry::openKey(uint32_t root, std::string_view subkey, uint32_t access,
                          std::unique_ptr<RegistryKey>& key) {
    openedWith.push_back(access);
    std::string path = foldCase(subkey);
    opened.push_back(path);
    if (root != kHkeyLocalMachine || !keys.count(path)) return kFileNotFound;
    if ((access & kSetValue) && lockedKeys.count(path)) return kAccessDenied;
    if (auto refused = unreadableKeys.find(path); refused != unreadableKeys.end()) return refused->second;
    key = std::make_unique<Key>(*this, path);
    return 0;
}

// Opens an existing key with its values intact or makes an empty one. It logs the access but not
// the path, and does not consult unreadableKeys.
int32_t Registry::createKey(uint32_t root, std::string_view subkey, uint32_t access,
                            std::unique_ptr<RegistryKey>& key) {
    openedWith.push_back(access);
    if (root != kHkeyLocalMachine || refuseCreates) return kAccessDenied;
    std::string path = foldCase(subkey);
    if ((access & kSetValue) && lockedKeys.count(path)) return kAccessDenied;
    // The subscript alone does the work: it inserts an empty key when there is none and leaves an
    // existing one unchanged.
    keys[path];
    key = std::make_unique<Key>(*this, path);
    return 0;
}

// As in Windows, a key that still has subkeys is refused, so callers must delete from the deepest
// key upwards. Only successful deletions reach deletedKeys.
int32_t Registry::deleteKey(uint32_t root, std::string_view subkey, uint32_t access) {
    const std::string path = foldCase(subkey);
    auto it = keys.find(path);
    if (root != kHkeyLocalMachine || it == keys.end()) return kFileNotFound;
    // The backslash added to the path keeps siblings apart: "a\bc" does not count as a subkey of
    // "a\b", but "a\b\c" does.
    for (auto& [other, values] : keys)
        if (other.rfind(path + "\\", 0) == 0) return kAccessDenied;
    keys.erase(it);
    deletedKeys.push_back(path);
    return 0;
}

// ------------------------------------------------------------ profile strings

void ProfileStrings::flush(const std::string& path) { reads.push_back("flush " + path); }

// Replaces everything known for the path with what the text holds. Lines without an equals sign,
// and lines ahead of the first section heading, are dropped. Section and key names keep their
// spelling; only the path is folded.
void ProfileStrings::parse(const std::string& path, std::string_view bytes) {
    auto& file = files[foldCase(path)];
    file.clear();
    std::string section;
    auto trim = [](std::string_view t) {
        size_t b = t.find_first_not_of(" \t"), e = t.find_last_not_of(" \t");
        return b == std::string_view::npos ? std::string() : std::string(t.substr(b, e - b + 1));
    };
    while (!bytes.empty()) {
        size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        // When the last line has no newline, end is npos: the substr above has taken the whole
        // rest, and emptying bytes here ends the loop.
        bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            section = std::string(line.substr(1, line.size() - 2));
            // Registers the section even if no key follows, so an empty section still exists in
            // the result.
            file[section];
            continue;
        }
        size_t equals = line.find('=');
        if (equals == std::string_view::npos || section.empty()) continue;
        std::string value = trim(line.substr(equals + 1));
        // Blanks were trimmed first, so quotes protect the blanks inside them: = " x " is stored
        // with its inner blanks. The length test stops a lone quote from matching itself, and only
        // one pair is removed.
        if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
            value = value.substr(1, value.size() - 2);
        file[section][trim(line.substr(0, equals))] = value;
    }
}

// Section and key names are stored as spelled, so both are compared folded in a scan instead of a
// direct lookup. The scan does not stop at a match: of two keys differing only in case, the later
// one in map order wins. The default comes back when nothing matches or readsNothing is set.
std::string ProfileStrings::getString(std::string_view section, std::string_view key,
                                      std::string_view def, const std::string& path) {
    reads.push_back("get " + path + "|" + std::string(key));
    std::string value(def);
    if (readsNothing) return value;
    auto f = files.find(foldCase(path));
    if (f != files.end()) {
        for (auto& [s, keys] : f->second) {
            if (foldCase(s) != foldCase(section)) continue;
            for (auto& [k, v] : keys)
                if (foldCase(k) == foldCase(key)) value = v;
        }
    }
    return value;
}

// Content placed in bytes by a test takes precedence over what a pending file has put in written.
std::optional<std::vector<uint8_t>> ProfileStrings::fileBytes(const std::string& path, size_t limit) {
    reads.push_back("bytes " + path);
    if (readsNothing) return std::nullopt;
    const std::string folded = foldCase(path);
    auto it = bytes.find(folded);
    if (it == bytes.end()) {
        it = written.find(folded);
        if (it == written.end()) return std::nullopt;
    }
    // One byte more than the limit is let through so that the caller can tell a file that is too
    // long from one that just fits: with limit 10, a 50-byte file gives 11 bytes and a 10-byte
    // file gives 10.
    const size_t kept = std::min(it->second.size(), limit + 1);
    std::vector<uint8_t> out(it->second.begin(), it->second.begin() + kept);
    if (bytesCut && !out.empty()) out.pop_back();
    return out;
}

// A refused write changes nothing and is not recorded. keyOrder keeps the sequence of successful
// writes, which the map of values cannot show.
bool ProfileStrings::writeString(std::string_view section, std::string_view key,
                                 std::string_view value, const std::string& path) {
    if (refuseWrites) return false;
    files[foldCase(path)][std::string(section)][std::string(key)] = std::string(value);
    keyOrder.push_back(path + "|" + std::string(key));
    return true;
}

// ---------------------------------------------------------------- file system

void FileSystem::addFolder(const std::string& path) {
    // Registers each level on the way up. "C:\Windows\System32" also adds "C:\Windows" and "C:",
    // and having the bare drive present is what lets createFolder accept a folder directly beneath
    // it.
    for (std::string p = path; !p.empty(); p = parentOf(p)) {
        folders.insert(foldCase(p));
        // emplace keeps the spelling first recorded; adding the same folder later in another case
        // does not rename it.
        folderNames.emplace(foldCase(p), nameOf(p));
    }
}

// Creates the parent folders as needed and replaces an earlier file whole, flags included. Nothing
// is logged and no space is charged, unlike writeFile.
void FileSystem::addFile(const std::string& path, std::string_view bytes) {
    addFolder(parentOf(path));
    files[foldCase(path)] = {nameOf(path), {bytes.begin(), bytes.end()}};
}

// A missing file and an empty one both give an empty string; exists tells them apart.
std::string FileSystem::text(const std::string& path) const {
    auto it = files.find(foldCase(path));
    return it == files.end() ? std::string() : std::string(it->second.bytes.begin(), it->second.bytes.end());
}

bool FileSystem::exists(const std::string& path) const { return files.count(foldCase(path)) != 0; }

// Returns the stored spelling of the name, without its folder. Empty means missing, hidden or a
// system file. Entries in unreachable must already be in lower case, because they are compared
// with the folded path.
std::string FileSystem::existingFile(const std::string& path) {
    std::string folded = foldCase(path);
    for (auto& prefix : unreachable)
        if (folded.rfind(prefix, 0) == 0) fail(21, "设备未就绪。");
    auto it = files.find(folded);
    if (it == files.end() || it->second.hidden || it->second.system) return {};
    return it->second.name;
}

// The search comes first, so a missing or hidden file gives nullopt even if its path is listed as
// a link. It cuts at exactly limit bytes, unlike ProfileStrings::fileBytes, so the length of the
// result does not reveal that there was more.
std::optional<std::vector<uint8_t>> FileSystem::ownFileBytes(const std::string& path, size_t limit, bool) {
    ownReads.push_back(path);
    if (existingFile(path).empty()) return std::nullopt;
    if (links.count(foldCase(path))) fail(kLinkRefused, kLinkRefusedText);
    const std::vector<uint8_t>& bytes = files[foldCase(path)].bytes;
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::min(limit, bytes.size()));
}

uint64_t FileSystem::fileSize(const std::string& path) {
    // A drive that is not ready refuses every query, as it refuses the search.
    for (auto& prefix : unreachable)
        if (foldCase(path).rfind(prefix, 0) == 0) fail(21, "设备未就绪。");
    // A folder is refused with access denied, not reported as missing. Hidden and system files are
    // measured like the others here, although existingFile does not find them.
    if (folders.count(foldCase(path))) fail(kAccessDenied, "拒绝访问。");
    auto it = files.find(foldCase(path));
    if (it == files.end()) fail(kFileNotFound, "系统找不到指定的文件。");
    return it->second.bytes.size();
}

// Creates one level only and requires the parent, where addFolder makes the whole chain. A single
// trailing backslash is accepted. An existing file of that name blocks the folder just as an
// existing folder does, and the attempt is recorded in folderAsks either way.
void FileSystem::createFolder(const std::string& path) {
    folderAsks.push_back(path);
    std::string folded = foldCase(path);
    if (!folded.empty() && folded.back() == '\\') folded.pop_back();
    if (folders.count(folded) || files.count(folded)) fail(kAlreadyExists, "当文件已存在时，无法创建该文件。");
    if (!folders.count(parentOf(folded))) fail(kPathNotFound, "系统找不到指定的路径。");
    folders.insert(folded);
    folderNames.emplace(folded, nameOf(path.back() == '\\' ? path.substr(0, path.size() - 1) : path));
    log.push_back("mkdir " + path);
}

// Builds on createFolder: if that throws, nothing is marked hidden. If it succeeds, its log entry
// is the last one and is rewritten, so the log shows one step and not two.
void FileSystem::createHiddenFolder(const std::string& path, const std::string&) {
    createFolder(path);
    hiddenFolders.insert(foldCase(path));
    log.back() = "mkdir hidden " + path;
}

// A negative spaceLeft means no limit. The check precedes the subtraction, so a refused write
// costs nothing: with 100 left, 60 bytes leave 40, and a second 60 fails with 40 still left.
// Deleting a file here gives no space back.
void FileSystem::spend(size_t bytes) {
    if (spaceLeft < 0) return;
    if (static_cast<int64_t>(bytes) > spaceLeft) fail(112, "磁盘空间不足。");
    spaceLeft -= static_cast<int64_t>(bytes);
}

// Removes the folder with all its files and subfolders, without a log entry and without complaint
// if it is absent. Profile values parsed from files below it go as well, so they cannot be read
// after their file is gone.
void FileSystem::removeTree(const std::string& path) {
    const std::string folded = foldCase(path), prefix = folded + "\\";
    std::erase_if(files, [&](const auto& f) { return f.first.rfind(prefix, 0) == 0; });
    std::erase_if(folders, [&](const auto& f) { return f == folded || f.rfind(prefix, 0) == 0; });
    std::erase_if(hiddenFolders, [&](const auto& f) { return f == folded || f.rfind(prefix, 0) == 0; });
    if (profiles)
        std::erase_if(profiles->files, [&](const auto& f) { return f.first.rfind(prefix, 0) == 0; });
}

// A held folder is refused before its contents are looked at. Files whose names begin with
// "~tarvik.gone-" do not count as contents: they are swept away first, and only then does any
// remaining file or subfolder cause the refusal.
void FileSystem::removeFolder(const std::string& path, const std::vector<std::string>&) {
    const std::string folded = foldCase(path);
    if (!folders.count(folded)) fail(kFileNotFound, "系统找不到指定的文件。");
    if (held.count(folded)) fail(32, "另一个程序正在使用此文件，进程无法访问。");
    const std::string prefix = folded + "\\";
    std::erase_if(files, [&](const auto& f) { return f.first.rfind(prefix + "~tarvik.gone-", 0) == 0; });
    for (auto& [name, entry] : files)
        if (name.rfind(prefix, 0) == 0) fail(145, "目录不是空的。");
    for (auto& f : folders)
        if (f.rfind(prefix, 0) == 0) fail(145, "目录不是空的。");
    folders.erase(folded);
    hiddenFolders.erase(folded);
    log.push_back("rmdir " + path);
}

// Names the hidden folders directly under path that no longer appear to be in use. An empty one
// qualifies, and so does one with a "~tarvik.gone-" file, even beside ordinary files. One holding
// only ordinary files does not, and a "~tarvik.fake-" file, the kind pendingFile creates, always
// rules the folder out.
std::vector<std::string> FileSystem::abandonedFolders(const std::string& path) {
    std::vector<std::string> names;
    const std::string prefix = foldCase(path) + "\\";
    for (auto& f : hiddenFolders) {
        // The second test looks for another backslash after the prefix, which leaves out folders
        // more than one level down.
        if (f.rfind(prefix, 0) != 0 || f.find('\\', prefix.size()) != std::string::npos) continue;
        bool stale = false, live = false, others = false;
        for (auto& [name, entry] : files) {
            if (name.rfind(f + "\\", 0) != 0) continue;
            const std::string bare = name.substr(f.size() + 1);
            if (bare.rfind("~tarvik.gone-", 0) == 0) stale = true;
            else if (bare.rfind("~tarvik.fake-", 0) == 0) live = true;
            else others = true;
        }
        if (!live && (stale || !others)) names.push_back(folderNames.count(f) ? folderNames[f] : f.substr(prefix.size()));
    }
    return names;
}

// Checks each step of the path beneath top, but not top itself. For "C:\A\B\c.txt" below "C:\A" it
// tests "c:\a\b" and then "c:\a\b\c.txt". A path equal to top or outside it returns without any
// check.
void FileSystem::refuseLinksBelow(const std::string& path, const std::string& top) {
    const std::string folded = foldCase(path), base = foldCase(top);
    if (folded.size() <= base.size() + 1 || folded.rfind(base + "\\", 0) != 0) return;
    // Runs one position past the end so that the last component, which has no backslash after it,
    // is tested too.
    for (size_t at = base.size() + 1; at <= folded.size(); ++at) {
        if (at != folded.size() && folded[at] != '\\') continue;
        if (links.count(folded.substr(0, at))) fail(kLinkRefused, kLinkRefusedText);
    }
}

// Showing a folder that is already visible is no error and is still logged.
void FileSystem::showFolder(const std::string& path) {
    if (!folders.count(foldCase(path))) fail(kFileNotFound, "系统找不到指定的文件。");
    hiddenFolders.erase(foldCase(path));
    log.push_back("show " + path);
}

namespace {

// Keeps a folder marked as held for as long as the object lives. It refers to the file system's
// own set, so it must be destroyed before the file system.
struct Held : HeldFolder {
    Held(std::multiset<std::string>& held, std::string path) : held_(held), path_(std::move(path)) {
        held_.insert(path_);
    }
    // Erases through an iterator because the same folder may be held several times: erasing by
    // value would drop all the holds at once, while this gives up just one.
    ~Held() override { held_.erase(held_.find(path_)); }
    std::multiset<std::string>& held_;
    std::string path_;
};

}  // namespace

// While the returned object lives, removeFolder refuses this folder. The folded path is stored
// because that is the form removeFolder looks for. removeTree does not consult the holds.
std::unique_ptr<HeldFolder> FileSystem::holdFolder(const std::string& path) {
    std::string folded = foldCase(path);
    if (links.count(folded)) fail(kLinkRefused, kLinkRefusedText);
    if (!folders.count(folded)) fail(kPathNotFound, "系统找不到指定的路径。");
    log.push_back("hold " + path);
    return std::make_unique<Held>(held, folded);
}

// A read-only file must go through clearReadOnly first; one marked undeletable stays refused even
// then. The link mark goes with the file, so a new file at the same path does not start out as a
// link.
void FileSystem::deleteFile(const std::string& path) {
    auto it = files.find(foldCase(path));
    if (it != files.end() && (it->second.readOnly || it->second.undeletable)) fail(kAccessDenied, "拒绝访问。");
    if (!files.erase(foldCase(path))) fail(kFileNotFound, "系统找不到指定的文件。");
    links.erase(foldCase(path));
    log.push_back("delete " + path);
}

// Does nothing, and logs nothing, for a file that is missing, is a link or is not read-only. A log
// entry therefore means that the flag really changed.
void FileSystem::clearReadOnly(const std::string& path) {
    auto it = files.find(foldCase(path));
    if (it == files.end() || links.count(foldCase(path)) || !it->second.readOnly) return;
    it->second.readOnly = false;
    log.push_back("clear read-only " + path);
}

void FileSystem::writeFile(const std::string& path, std::span<const uint8_t> bytes) {
    // A bare name lies in the current folder, which exists.
    if (!parentOf(path).empty() && !folders.count(foldCase(parentOf(path))))
        fail(kPathNotFound, "系统找不到指定的路径。");
    if (refuseWrites.count(foldCase(path))) fail(kAccessDenied, "拒绝访问。");
    // Charged after the checks and before the entry is touched, so a full disk leaves the old
    // contents in place. The whole new size is charged, even when an existing file is replaced.
    spend(bytes.size());
    files[foldCase(path)] = {nameOf(path), {bytes.begin(), bytes.end()}};
    links.erase(foldCase(path));
    log.push_back("write " + path);
}

namespace {

// A temporary file that takes the target's place on commit. It appears as an empty entry when
// constructed, gets its contents from write, and disappears in the destructor unless commit
// completed. The target is untouched until commit. The file system must outlive the object.
class Pending : public PendingFile {
public:
    Pending(FileSystem& fs, std::string target, std::string path)
        : fs_(fs), target_(std::move(target)), path_(std::move(path)) {
        fs_.files[foldCase(path_)] = {nameOf(path_), {}};
    }
    ~Pending() override {
        if (committed_) return;
        fs_.files.erase(foldCase(path_));
        if (fs_.profiles) fs_.profiles->files.erase(foldCase(path_));
    }
    const std::string& path() const override { return path_; }
    // Each call replaces the contents instead of adding to them. The text is also parsed for the
    // profile strings under the temporary path, so values can be read back and checked before the
    // commit.
    void write(std::span<const uint8_t> bytes) override {
        if (fs_.refuseWrites.count(foldCase(path_))) fail(kAccessDenied, "拒绝访问。");
        fs_.spend(bytes.size());
        fs_.files[foldCase(path_)].bytes.assign(bytes.begin(), bytes.end());
        if (fs_.profiles) {
            const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            fs_.profiles->parse(path_, text);
            fs_.profiles->written[foldCase(path_)] = std::string(text);
        }
        fs_.log.push_back("write pending " + path_);
    }
    void commit() override {
        // Copied, not referenced, because the erase below destroys the stored entry. If the
        // temporary file has been removed meanwhile, at throws and the target stays as it was.
        auto entry = fs_.files.at(foldCase(path_));
        entry.name = nameOf(target_);
        fs_.files.erase(foldCase(path_));
        fs_.files[foldCase(target_)] = entry;
        fs_.links.erase(foldCase(target_));
        if (fs_.profiles) {
            auto& profiles = fs_.profiles->files;
            auto written = profiles.find(foldCase(path_));
            if (written != profiles.end()) {
                profiles[foldCase(target_)] = written->second;
                profiles.erase(foldCase(path_));
            } else {
                // Without profile values under the temporary path, the old values of the target
                // are dropped, since they belonged to the file just replaced.
                profiles.erase(foldCase(target_));
            }
        }
        fs_.log.push_back("commit " + path_ + " -> " + target_);
        // Set last, so that if an earlier step throws the destructor still cleans up the temporary
        // file.
        committed_ = true;
    }

private:
    FileSystem& fs_;
    std::string target_, path_;
    bool committed_ = false;
};

}  // namespace

// The temporary file lies beside its target, whose folder must exist. The counter is shared by all
// file systems in the process, so names do not repeat, but the number a test gets depends on what
// ran before it. The name's prefix is what abandonedFolders takes as a sign of a folder in use.
std::unique_ptr<PendingFile> FileSystem::pendingFile(const std::string& target) {
    static int counter = 0;
    const std::string folder = parentOf(target);
    if (!folders.count(foldCase(folder))) fail(kPathNotFound, "系统找不到指定的路径。");
    std::string path = folder + "\\~tarvik.fake-" + std::to_string(++counter) + ".tmp";
    log.push_back("pending " + path);
    return std::make_unique<Pending>(*this, target, path);
}

// Creates the file if it is missing and otherwise adds to its end. Every line gets its own CR LF:
// "a" and "b" add 6 bytes. Appends are neither logged nor charged against spaceLeft.
void FileSystem::appendLines(const std::string& path, const std::vector<std::string>& lines) {
    if (refuseAppends.count(foldCase(path))) fail(kAccessDenied, "拒绝访问。");
    if (links.count(foldCase(path))) fail(kLinkRefused, kLinkRefusedText);
    if (!folders.count(foldCase(parentOf(path))) && !parentOf(path).empty())
        fail(kPathNotFound, "系统找不到指定的路径。");
    auto& entry = files[foldCase(path)];
    // Only a fresh entry has no name; an existing file keeps its spelling whatever case the caller
    // used.
    if (entry.name.empty()) entry.name = nameOf(path);
    for (auto& line : lines) {
        entry.bytes.insert(entry.bytes.end(), line.begin(), line.end());
        entry.bytes.push_back('\r');
        entry.bytes.push_back('\n');
    }
}

// Gives names, not paths, of the visible folders one level down. The recorded spelling is used
// where there is one, and otherwise the folded form.
std::vector<std::string> FileSystem::subFolders(const std::string& path) {
    std::string folded = foldCase(path);
    if (!folders.count(folded)) fail(kPathNotFound, "系统找不到指定的路径。");
    std::vector<std::string> names;
    std::string prefix = folded + "\\";
    for (auto& f : folders) {
        if (f.rfind(prefix, 0) != 0 || f.find('\\', prefix.size()) != std::string::npos) continue;
        if (hiddenFolders.count(f)) continue;
        auto known = folderNames.find(f);
        names.push_back(known != folderNames.end() ? known->second : f.substr(prefix.size()));
    }
    // A real directory listing has no promised order; give it a reversed one.
    std::reverse(names.begin(), names.end());
    return names;
}

std::vector<std::string> FileSystem::filesIn(const std::string& path) {
    std::string folded = foldCase(path);
    if (!folded.empty() && folded.back() == '\\') folded.pop_back();
    std::vector<std::string> names;
    std::string prefix = folded + "\\";
    bool any = false;  // files may be added without their folder: one in it shows it is there
    for (auto& [key, file] : files) {
        if (key.rfind(prefix, 0) != 0 || key.find('\\', prefix.size()) != std::string::npos) continue;
        // Set before the hidden test, so a folder containing only hidden files gives an empty list
        // instead of a path-not-found failure.
        any = true;
        if (file.hidden || file.system) continue;
        names.push_back(file.name);
    }
    if (!any && !folders.count(folded)) fail(kPathNotFound, "系统找不到指定的路径。");
    std::reverse(names.begin(), names.end());
    return names;
}

// ------------------------------------------------------------------ pictures

PictureRef Pictures::make(int w, int h, std::string tag) {
    auto p = std::make_shared<FakePicture>();
    p->w = w;
    p->h = h;
    p->tag = std::move(tag);
    return p;
}

// The cast gives null both for an empty reference and for a picture of another class, so each
// yields an empty tag.
std::string Pictures::tagOf(const PictureRef& picture) {
    auto* p = dynamic_cast<const FakePicture*>(picture.get());
    return p ? p->tag : std::string();
}

// Pictures are short texts: "PIC 120 120 default-logo" gives a 120 by 120 picture tagged
// default-logo. Another first word, or sizes that are missing or not numbers, fails; a missing tag
// merely stays empty.
PictureRef Pictures::loadBytes(std::span<const uint8_t> bytes) {
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string magic, tag;
    int w = 0, h = 0;
    if (!(in >> magic >> w >> h) || (magic != "PIC" && magic != "BMP")) fail(481, "无效图片");
    if (magic == "BMP") in >> tag;  // a bitmap saved by saveBitmap: its background first
    in >> tag;
    return make(w, h, tag);
}

PictureRef Pictures::loadFile(const std::string& path) { return loadBytes(readFile(path)); }

// Reads the entries directly, so hidden and system files open too. The path is logged even if the
// read then fails.
std::vector<uint8_t> Pictures::readFile(const std::string& path) {
    opened.push_back(path);
    auto it = files_.files.find(foldCase(path));
    if (it == files_.files.end()) fail(kFileNotFound, "系统找不到指定的文件。");
    if (files_.links.count(foldCase(path))) fail(kLinkRefused, kLinkRefusedText);
    return it->second.bytes;
}

// Writes the form loadBytes reads back: 120 by 80 on white with tag x becomes "BMP 120 80 16777215
// x". With no picture the tag is "-", which keeps the number of fields the same.
std::vector<uint8_t> Pictures::bitmapFile(const Picture* picture, int width, int height,
                                          uint32_t bg) {
    auto* p = dynamic_cast<const FakePicture*>(picture);
    // A system colour comes out as the default scheme has it, as the platform's drawing resolves it.
    if (bg == kWindowColor) bg = 0xFFFFFF;
    if (bg == kWindowTextColor) bg = 0;
    std::string text = "BMP " + std::to_string(width) + " " + std::to_string(height) + " " +
                       std::to_string(bg) + " " + (p ? p->tag : std::string("-"));
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Goes through writeFile, so refusals, the space limit and the log apply to saved pictures as
// well.
void Pictures::saveBitmap(const Picture* picture, int width, int height, uint32_t bg,
                          const std::string& path) {
    files_.writeFile(path, bitmapFile(picture, width, height, bg));
}

// Looks only at whether there are any bytes; their content does not influence the icon.
PictureRef Pictures::iconFromBytes(std::span<const uint8_t> iconFile, int size) {
    if (iconFile.empty()) fail(1813, "找不到映像文件中指定的资源类型。");
    return make(size, size, "icon");
}

// Tests the two bytes that open a JPEG stream. What fitJpeg returns is text beginning with "J", so
// it does not pass this test.
bool Pictures::isJpegBytes(std::span<const uint8_t> b) { return b.size() >= 2 && b[0] == 0xFF && b[1] == 0xD8; }

// Scales nothing: the result spells out the request, such as "JPEG 200 100 5000", so a test can
// see which limits were passed. maxBytes is reported, not enforced.
std::vector<uint8_t> Pictures::fitJpeg(std::span<const uint8_t> bytes, uint64_t maxBytes, int width,
                                       int height) {
    if (bytes.empty()) fail(481, "无效图片");
    ++fitted;
    std::string text = "JPEG " + std::to_string(width) + " " + std::to_string(height) + " " +
                       std::to_string(maxBytes);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The word "shape" in the result tells this call apart from fitJpeg; both add to the same counter.
std::vector<uint8_t> Pictures::fitJpegKeepingShape(std::span<const uint8_t> bytes, uint64_t maxBytes,
                                                   int longest) {
    if (bytes.empty()) fail(481, "无效图片");
    ++fitted;
    std::string text = "JPEG shape " + std::to_string(longest) + " " + std::to_string(maxBytes);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The request is logged before anything can fail. A picture of exactly maxBytes is accepted:
// 190492 bytes pass a limit of 190492 and fail one of 190491.
std::vector<uint8_t> Pictures::builtInLogonPicture(int id, uint64_t maxBytes) {
    logonPicturesAsked.emplace_back(id, maxBytes);
    auto it = logonPictures.find(id);
    if (it == logonPictures.end()) fail(1813, "找不到映像文件中指定的资源类型。");
    if (it->second.size() > maxBytes) fail(223, "文件大小超出允许的限制，无法保存。");
    return it->second;
}

// Refuses empty input and input starting with the ZIP signature; everything else passes. The
// length test keeps the comparison from reading past the end of short input.
void Pictures::checkDecodable(std::span<const uint8_t> bytes) {
    static const uint8_t zip[] = {'P', 'K', 3, 4};
    if (bytes.empty() || (bytes.size() >= 4 && std::equal(zip, zip + 4, bytes.begin()))) fail(481, "无效图片");
}

// -------------------------------------------------------------------- system

void System::messageBox(const std::string& text, int icon, const std::string& title) {
    messages.push_back({text, icon, title});
    // Called after the message is stored, so the record survives even if the handler throws.
    if (onMessage) onMessage(messages.back());
}

// Throws instead of ending the process, so the code after the call does not run but the test goes
// on. The count and code are set first and can be checked once the exception is caught.
void System::endProgram(int code) {
    ++ends;
    exitCode = code;
    throw ProgramEnded{code};
}

void System::startProcess(const std::string& program, const std::string& commandLine,
                          int showCode) {
    started.push_back(program + "|" + commandLine + "|" + std::to_string(showCode));
}

// Returns the size needed including the final zero, and writes nothing if capacity is smaller, so
// a call with capacity 0 just measures. Variable names are folded before the lookup, which means
// the keys of env must be in lower case.
uint32_t System::expandEnvironmentStrings(std::string_view source, char* destination,
                                          uint32_t capacity) {
    std::string out;
    for (size_t i = 0; i < source.size();) {
        size_t end = source[i] == '%' ? source.find('%', i + 1) : std::string_view::npos;
        if (end != std::string_view::npos) {
            std::string var(source.substr(i + 1, end - i - 1));
            auto it = env.find(foldCase(var));
            if (it != env.end()) {
                out += it->second;
                i = end + 1;
                continue;
            }
        }
        // An unknown name loses nothing: only its first percent sign is copied and the scan goes
        // on, so its closing sign may open the next variable. With a unknown, "%a%windir%" becomes
        // "%aC:\Windows".
        out += source[i++];
    }
    uint32_t needed = static_cast<uint32_t>(out.size() + 1);
    if (capacity >= needed) std::memcpy(destination, out.c_str(), needed);
    return needed;
}

// Only minutes and seconds are padded to two digits: 2024/3/5 9:07:02.
std::string System::formatDateTime(const LocalTime& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d/%d/%d %d:%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return text;
}

std::vector<uint8_t> System::customResource(int id) {
    auto it = resources.find(id);
    if (it == resources.end()) fail(1813, "找不到映像文件中指定的资源类型。");
    return it->second;
}

// ---------------------------------------------------------------------- host

void* Host::moduleHandle(const std::string& library) {
    std::string name = foldCase(library);
    if (!loaded.count(name)) return nullptr;
    // A handle is the one-based position in this list, so the first is 1 and none is null. Nothing
    // here removes entries, so older handles keep their meaning.
    handles_.push_back(name);
    return reinterpret_cast<void*>(handles_.size());
}

// What can be loaded is decided by exports, not by loaded. A successful load does not add to
// loaded, so moduleHandle does not find the library because of it.
void* Host::loadLibraryEx(const std::string& library, uint32_t flags) {
    std::string name = foldCase(library);
    if (!exports.count(name)) return nullptr;
    log.push_back("load " + name + " " + std::to_string(flags));
    handles_.push_back(name);
    return reinterpret_cast<void*>(handles_.size());
}

// The address is only a non-null marker and must not be called. Function names are matched with
// their case, unlike library names.
void* Host::procedureAddress(void* module, const std::string& name) {
    auto index = reinterpret_cast<uintptr_t>(module);
    if (index == 0 || index > handles_.size()) return nullptr;
    auto& lib = exports[handles_[index - 1]];
    return lib.count(name) ? reinterpret_cast<void*>(0x1000) : nullptr;
}

// Only logs; the handle still works in procedureAddress afterwards.
void Host::freeLibrary(void* module) {
    auto index = reinterpret_cast<uintptr_t>(module);
    if (index && index <= handles_.size()) log.push_back("free " + handles_[index - 1]);
}

bool Host::initCommonControls(uint32_t size, uint32_t classes) {
    log.push_back("init " + std::to_string(size) + " " + std::to_string(classes));
    return true;
}

bool Host::disableFsRedirection() {
    log.push_back("redirection off");
    return true;
}

// ------------------------------------------------------------------- dialogs

int32_t Dialogs::getOpenFileName(OpenFileNameRecord& record) {
    seen.push_back(record);
    // Without a prepared answer the dialog behaves as if cancelled.
    if (answers.empty()) return 0;
    // Taken off the queue before it runs, so an answer that opens another dialog gets the next one
    // and not itself again.
    auto answer = std::move(answers.front());
    answers.pop_front();
    return answer(record);
}


// Builds an answer that picks path. It needs room for the path and its final zero, and otherwise
// returns 0 as a cancelled dialog does. For "C:\Temp\a.bmp" that is 14 characters, and nFileOffset
// is 8, where the file name begins. The title is filled in only if it fits and does not affect
// success.
Dialogs::Answer Dialogs::choose(std::string path, uint32_t filterIndex) {
    return [path = std::move(path), filterIndex](OpenFileNameRecord& r) -> int32_t {
        if (!r.lpstrFile || path.size() + 1 > r.nMaxFile) return 0;
        r.lpstrFile->replace(0, path.size() + 1, path + '\0');
        size_t slash = path.rfind('\\');
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (r.lpstrFileTitle && name.size() + 1 <= r.nMaxFileTitle)
            r.lpstrFileTitle->replace(0, name.size() + 1, name + '\0');
        r.nFileOffset = static_cast<uint16_t>(slash == std::string::npos ? 0 : slash + 1);
        r.nFilterIndex = filterIndex;
        return 1;
    };
}

Dialogs::Answer Dialogs::cancel() {
    return [](OpenFileNameRecord&) -> int32_t { return 0; };
}

// ------------------------------------------------------------- installations

void Installations::addInstallation(const std::string& windowsFolder, bool wow64, Hive keys) {
    const std::string hive = windowsFolder + "\\System32\\config\\SOFTWARE";
    // The file's content is only a token; loadHive checks that the file exists and takes the keys
    // from hives, under the same folded path.
    files_.addFile(hive, "regf");
    files_.addFolder(windowsFolder + "\\System32");
    if (wow64) files_.addFolder(windowsFolder + "\\SysWOW64");
    Hive folded;
    // Only key names are folded. Value names stay as given, and since Key looks them up in lower
    // case they must be supplied that way.
    for (auto& [key, values] : keys) folded[foldCase(key)] = values;
    hives[foldCase(hive)] = std::move(folded);
}

// A path may be listed as a link and as a file or folder at once, so links are tested first. These
// are the links of this object, separate from those of the file system.
PathKind Installations::pathKind(const std::string& path) {
    std::string folded = foldCase(path);
    for (auto& [prefix, error] : unreadable)
        if (folded.rfind(prefix, 0) == 0) fail(error, "设备未就绪。");
    if (links.count(folded)) return PathKind::link;
    if (files_.files.count(folded)) return PathKind::file;
    if (files_.folders.count(folded)) return PathKind::folder;
    return PathKind::missing;
}

// A privilege the account does not hold fails and is not enabled. loadHive needs SeBackupPrivilege
// and SeRestorePrivilege, so both must be enabled before it.
void Installations::enablePrivilege(const std::string& name) {
    log.push_back("enable " + name);
    if (!privileges.count(name)) fail(1300, "并非所有被引用的特权或组都分配给呼叫方。");
    enabled.insert(name);
}

// Copies the hive's keys into the registry below name: the key "microsoft\x" loaded as "T" becomes
// "t\microsoft\x". Since these are copies, changes reach the hive only through unloadHive.
void Installations::loadHive(const std::string& name, const std::string& file) {
    log.push_back("load " + name + " " + file);
    if (!enabled.count("SeBackupPrivilege") || !enabled.count("SeRestorePrivilege"))
        fail(1314, "客户端没有所需的特权。");
    std::string key = foldCase(name), path = foldCase(file);
    // Imitates a key of that name turning up after the caller looked and before the load, which
    // makes the next check fail.
    if (takenAtLoad.count(key)) registry_.keys[key];
    if (registry_.keys.count(key)) fail(kAlreadyExists, "当文件已存在时，无法创建该文件。");
    if (auto refused = refuseLoads.find(path); refused != refuseLoads.end()) {
        // Leaves the bare key behind without an entry in loaded. unloadHive can still remove it
        // and then writes nothing back.
        if (failedLoadLeavesKey) registry_.keys[key];
        fail(refused->second, "无法加载。");
    }
    if (!files_.files.count(path)) fail(kFileNotFound, "系统找不到指定的文件。");
    registry_.keys[key];
    for (auto& [sub, values] : hives[path]) registry_.keys[key + "\\" + sub] = values;
    loaded[key] = path;
}

// Removes the key with everything below it and gives the subkeys back to the hive, with the mount
// name cut off, so a later load of the same file sees the changes. A refusal comes before any
// removal and leaves the hive loaded.
void Installations::unloadHive(const std::string& name) {
    log.push_back("unload " + name);
    std::string key = foldCase(name);
    if (!registry_.keys.count(key)) fail(87, "参数错误。");
    if (auto refused = refuseUnloads.find(key); refused != refuseUnloads.end()) fail(refused->second, "拒绝访问。");
    Hive written;
    std::string prefix = key + "\\";
    for (auto it = registry_.keys.begin(); it != registry_.keys.end();) {
        if (it->first == key || it->first.rfind(prefix, 0) == 0) {
            if (it->first != key) written[it->first.substr(prefix.size())] = it->second;
            // erase returns the next element; the erased iterator could not be advanced.
            it = registry_.keys.erase(it);
        } else {
            ++it;
        }
    }
    if (auto it = loaded.find(key); it != loaded.end()) {
        hives[it->second] = std::move(written);
        loaded.erase(it);
    }
}

// Reduces each path to its first part, so "software\microsoft" counts as "software". The set
// merges duplicates and sorts the names, which come out in lower case.
std::vector<std::string> Installations::machineKeys() {
    std::set<std::string> names;
    for (auto& [key, values] : registry_.keys) names.insert(key.substr(0, key.find('\\')));
    return {names.begin(), names.end()};
}

Platform::Platform() {
    // Links the two parts so that text written to a pending file can be read as profile strings.
    // It points at this object's own member, so it would not follow a copy.
    files.profiles = &profiles;
    system.env["windir"] = "C:\\Windows";
    system.env["temp"] = "C:\\Temp";
    files.addFolder("C:\\Windows\\System32");
    files.addFolder("C:\\Temp");
    files.addFolder(system.directory);
    registry.addKey("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\OEMInformation");
    registry.addKey("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
    registry.addKey("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Authentication\\LogonUI\\Background");
    registry.setText("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentVersion", "6.1");
    registry.setText("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "ProductName",
                     "Windows 7 Ultimate");
    // The three pictures differ in size and fill byte, so a test can tell which one was returned
    // and choose a limit that only some of them meet.
    pictures.logonPictures[101] = std::vector<uint8_t>(190492, 0xA1);
    pictures.logonPictures[102] = std::vector<uint8_t>(217696, 0xB2);
    pictures.logonPictures[106] = std::vector<uint8_t>(232826, 0xC3);
    // Written in the form loadBytes accepts, so resource 104 loads as a 120 by 120 picture tagged
    // default-logo.
    std::string logo = "PIC 120 120 default-logo";
    system.resources[104] = std::vector<uint8_t>(logo.begin(), logo.end());
}

}  // namespace tarvik::fake
