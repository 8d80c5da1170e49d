// Whole-file replacement. Files that the program writes or copies are first
// written whole beside their target and then moved over it, so that a failure
// (disk full, a vanished source) never leaves a truncated logo or logon picture
// that Windows would later read as valid, and nothing is ever written through a
// name that was there before.
#include <algorithm>
#include <charconv>
#include <cwctype>
#include <functional>
#include <string_view>

#include "platform/rules.hpp"
#include "platform/win32/files_detail.hpp"

namespace tarvik::win32 {
namespace files_detail {
namespace {

// Lower-case hexadecimal digits, as %lx gives them.
std::wstring hex(uint64_t value) {
    char digits[2 * sizeof value];
    char* end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
    return std::wstring(digits, end);
}

// The folder part of a path, "" for a bare name (the current directory).
std::wstring folderOf(const std::wstring& path) {
    size_t cut = path.find_last_of(L"\\/");
    if (cut == std::wstring::npos) {
        // "D:name" lies in the drive's current directory.
        return path.size() >= 2 && path[1] == L':' ? path.substr(0, 2) : std::wstring();
    }
    return path.substr(0, cut + 1);
}

// What GetFullPathNameW would give back as it is: a drive's full path of plain
// names. A part that is empty, ends in a dot or a blank (Windows drops them) or
// may name a device (CON, NUL.txt, COM1: any part that begins as one does) is
// left to it.
bool wholeAlready(const std::wstring& path) {
    if (path.size() < 4 || !std::iswalpha(path[0]) || path[1] != L':' || path[2] != L'\\') return false;
    for (size_t start = 3, i = 3; i <= path.size(); ++i) {
        if (i < path.size() && path[i] == L'/') return false;
        if (i < path.size() && path[i] != L'\\') continue;
        if (i == start || path[i - 1] == L'.' || path[i - 1] == L' ') return false;
        for (const char* device = "CONPRNAUXNULCOMLPTCLO"; *device; device += 3) {
            size_t k = 0;
            while (k < 3 && start + k < i && (path[start + k] & ~0x20) == device[k]) ++k;
            if (k == 3) return false;
        }
        start = i + 1;
    }
    return true;
}

}  // namespace

// A name relative to the current folder, made whole once: ReplaceFileW refuses
// relative names (267), and the temporary must land in the same folder.
std::wstring wholePath(const std::wstring& path) {
    if (path.empty() || wholeAlready(path)) return path;  // the empty one is refused as a name by the caller
    // One call where the whole name fits the first guess (a name already whole
    // does), a second with the size the first one asked for where it does not.
    std::wstring whole(path.size() + MAX_PATH, L'\0');
    DWORD n = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(whole.size()), whole.data(), nullptr);
    if (n >= whole.size()) {
        whole.assign(n, L'\0');
        n = ::GetFullPathNameW(path.c_str(), n, whole.data(), nullptr);
        if (n >= whole.size()) throw lastErrorFailure();
    }
    if (n == 0) throw lastErrorFailure();
    whole.resize(n);
    return whole;
}

void writeAll(HANDLE file, const uint8_t* data, size_t size) {
    while (size > 0) {
        DWORD chunk = size > (1u << 20) ? (1u << 20) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!::WriteFile(file, data, chunk, &written, nullptr)) throw lastErrorFailure();
        if (written == 0) throw systemFailure(ERROR_WRITE_FAULT);
        data += written;
        size -= written;
    }
}

namespace {

// ----------------------------------------------------------- temporary files

constexpr std::wstring_view kTemporaryPrefix = L"~tarvik.";
constexpr std::wstring_view kTemporarySuffix = L".tmp";

uint64_t ticksOf(const FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// When a process started; 0 when that cannot be asked.
uint64_t startOf(HANDLE process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    return ticksOf(created);
}

uint64_t ownStart() {
    static const uint64_t started = startOf(::GetCurrentProcess());
    return started;
}

// The name of the file it becomes, then the writer's process id and start time:
// a process id alone is used again by later processes, and a name without both
// is nobody's we know.
std::wstring temporaryName(const std::wstring& target, DWORD counter) {
    return target + L"." + std::wstring(kTemporaryPrefix) + hex(::GetCurrentProcessId()) + L"-" +
           hex(ownStart()) + L"-" + hex(counter) + std::wstring(kTemporarySuffix);
}

bool hexNumber(std::wstring_view digits, uint64_t& value, size_t most) {
    if (digits.empty() || digits.size() > most) return false;
    value = 0;
    for (wchar_t c : digits) {
        int digit = c >= L'0' && c <= L'9' ? c - L'0' : c >= L'a' && c <= L'f' ? c - L'a' + 10 : -1;
        if (digit < 0) return false;
        value = value * 16 + static_cast<uint64_t>(digit);
    }
    return true;
}

struct Writer {
    DWORD process = 0;
    uint64_t start = 0;
};

// Exactly a name that temporaryName() makes; gives the file it was to become and
// the run that made it.
bool isOurTemporary(std::wstring_view name, std::wstring& target, Writer& writer) {
    const std::wstring mark = L"." + std::wstring(kTemporaryPrefix);
    const size_t at = name.rfind(mark);
    if (at == std::wstring_view::npos || at == 0) return false;
    target = std::wstring(name.substr(0, at));
    name.remove_prefix(at + 1);
    const size_t fixed = kTemporaryPrefix.size() + kTemporarySuffix.size();
    if (name.size() <= fixed || name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix ||
        name.substr(name.size() - kTemporarySuffix.size()) != kTemporarySuffix)
        return false;
    std::wstring_view middle = name.substr(kTemporaryPrefix.size(), name.size() - fixed);
    size_t first = middle.find(L'-');
    if (first == std::wstring_view::npos) return false;
    size_t second = middle.find(L'-', first + 1);
    if (second == std::wstring_view::npos) return false;
    uint64_t process = 0, counter = 0;
    if (!hexNumber(middle.substr(0, first), process, 8) ||
        !hexNumber(middle.substr(first + 1, second - first - 1), writer.start, 16) ||
        !hexNumber(middle.substr(second + 1), counter, 8))
        return false;
    writer.process = static_cast<DWORD>(process);
    return true;
}

// Gone: no process has that id, or the one that has it started at another time
// (the id was given again). A process we may not look at counts as running.
bool writerGone(const Writer& writer) {
    if (writer.process == ::GetCurrentProcessId()) return writer.start != ownStart();
    constexpr DWORD kQueryLimited = 0x1000;  // PROCESS_QUERY_LIMITED_INFORMATION, Vista on
    UniqueObject process(::OpenProcess(SYNCHRONIZE | kQueryLimited, FALSE, writer.process));
    if (!process && ::GetLastError() == ERROR_ACCESS_DENIED)
        process.reset(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, writer.process));
    if (!process) return ::GetLastError() == ERROR_INVALID_PARAMETER;
    if (::WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0) return true;
    const uint64_t start = startOf(process.get());
    return start != 0 && start != writer.start;
}

// A replaced file's name for the moment of its replacement: its own name, then our
// mark. A run ended in that moment leaves it there, and the next run that writes
// into the folder puts it back when nothing has taken its name.
constexpr std::wstring_view kKeptSuffix = L".old";

std::wstring keptName(const std::wstring& target) {
    return target + L"." + std::wstring(kTemporaryPrefix) + hex(::GetCurrentProcessId()) + L"-" +
           hex(ownStart()) + std::wstring(kKeptSuffix);
}

// Exactly a name that keptName() makes; gives the file's own name and its writer.
bool isOurKeptFile(std::wstring_view name, std::wstring& original, Writer& writer) {
    const std::wstring mark = L"." + std::wstring(kTemporaryPrefix);
    const size_t at = name.rfind(mark);
    if (at == std::wstring_view::npos || at == 0 || name.size() < kKeptSuffix.size() ||
        name.substr(name.size() - kKeptSuffix.size()) != kKeptSuffix)
        return false;
    std::wstring_view middle = name.substr(at + mark.size());
    middle.remove_suffix(kKeptSuffix.size());
    const size_t dash = middle.find(L'-');
    uint64_t process = 0;
    if (dash == std::wstring_view::npos || !hexNumber(middle.substr(0, dash), process, 8) ||
        !hexNumber(middle.substr(dash + 1), writer.start, 16))
        return false;
    writer.process = static_cast<DWORD>(process);
    original = std::wstring(name.substr(0, at));
    return true;
}

// A kept file of a run that is gone goes back to its name when nothing has taken
// it, or else goes.
void restoreKept(const std::wstring& folder, const std::wstring& name, const std::wstring& original) {
    const std::wstring kept = folder + name, target = folder + original;
    if (::GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES &&
        ::GetLastError() == ERROR_FILE_NOT_FOUND && ::MoveFileExW(kept.c_str(), target.c_str(), 0))
        return;
    deleteName(kept);
}

// The names we write are ASCII; letters in either case are the same name.
bool sameName(std::wstring_view a, std::wstring_view b) {
    auto upper = [](wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](wchar_t x, wchar_t y) { return upper(x) == upper(y); });
}

bool isPlainFile(const std::wstring& path, bool refuseReadOnly = false);
bool madeByThisRun(const std::wstring& folder);

}  // namespace

// What an earlier run, ended half-way, left of one file we write: its temporary,
// or the file it replaced under our kept name, of a run that is gone (so never a
// run still at work). Only that file's own names are looked at: whatever else
// carries our mark was not made by us for this folder, and a name that is a link
// or has other names is nobody's we made. A file that will not go is left; the
// write itself does not depend on it.
void removeStaleTemporaries(const std::wstring& folder, const std::wstring& file) {
    WIN32_FIND_DATAW found{};
    UniqueFind search(::FindFirstFileW((folder + file + L"." + std::wstring(kTemporaryPrefix) + L"*").c_str(), &found));
    if (!search) return;
    do {
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        Writer writer;
        std::wstring original;
        if (isOurKeptFile(found.cFileName, original, writer)) {
            if (sameName(original, file) && writerGone(writer) && isPlainFile(folder + found.cFileName))
                restoreKept(folder, found.cFileName, file);
        } else if (isOurTemporary(found.cFileName, original, writer) && sameName(original, file) &&
                   writerGone(writer) && isPlainFile(folder + found.cFileName)) {
            deleteName(folder + found.cFileName);
        }
    } while (::FindNextFileW(search.get(), &found));
}

// A hidden folder that holds a stale temporary of ours and none of a run at work,
// or nothing at all.
bool abandoned(const std::wstring& folder) {
    WIN32_FIND_DATAW found{};
    UniqueFind search(::FindFirstFileW((folder + L"\\*").c_str(), &found));
    if (!search) return false;
    bool stale = false, others = false;
    do {
        std::wstring_view name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        Writer writer;
        std::wstring target;
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
            !isOurTemporary(name, target, writer)) {
            others = true;
        } else if (writerGone(writer)) {
            stale = true;
        } else {
            return false;
        }
    } while (::FindNextFileW(search.get(), &found));
    return stale || !others;
}

// A folder being filled carries a temporary of ours named for it, so that no other
// run takes it for abandoned while it is empty, and a folder moved onto its name
// fails on every file system (Wine, like POSIX, moves a folder onto an empty one).
namespace {

constexpr wchar_t kFillingMark[] = L"folder";

// The name of the mark this run made last, until it is taken away.
std::wstring& ownMark() {
    static std::wstring mark;
    return mark;
}

void markFilling(const std::wstring& folder) {
    static LONG counter = 0;
    const std::wstring name = temporaryName(kFillingMark, static_cast<DWORD>(::InterlockedIncrement(&counter)));
    UniqueHandle file(::CreateFileW((folder + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) throw lastErrorFailure();
    ownMark() = name;
}

}  // namespace

void unmarkFilling(const std::wstring& folder) {
    std::wstring base = folder;
    while (!base.empty() && isSeparator(base.back())) base.pop_back();
    base += L"\\";
    // A folder this run made holds no mark but ours, which goes by its name.
    if (madeByThisRun(base)) {
        if (!ownMark().empty() && deleteName(base + ownMark())) ownMark().clear();
        return;
    }
    WIN32_FIND_DATAW found{};
    UniqueFind search(::FindFirstFileW((base + kFillingMark + L"." + std::wstring(kTemporaryPrefix) + L"*").c_str(), &found));
    if (!search) return;
    do {
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        Writer writer;
        std::wstring target;
        if (!isOurTemporary(found.cFileName, target, writer) || !sameName(target, kFillingMark)) continue;
        const bool own = writer.process == ::GetCurrentProcessId() && writer.start == ownStart();
        if ((own || writerGone(writer)) && isPlainFile(base + found.cFileName)) {
            deleteName(base + found.cFileName);
        }
    } while (::FindNextFileW(search.get(), &found));
}

// A folder is made, then hidden: a run ended between the two leaves it seen, so
// it is made where nobody looks, and hidden before it is moved to where it goes.
std::wstring createHiddenStaging(const std::wstring& parent) {
    const std::wstring own = L"folder";
    WIN32_FIND_DATAW found{};
    UniqueFind search(::FindFirstFileW((parent + own + L"." + std::wstring(kTemporaryPrefix) + L"*").c_str(), &found));
    if (search) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
                (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                continue;
            Writer writer;
            std::wstring target;
            // Nothing but its mark is written into it before its move.
            if (isOurTemporary(found.cFileName, target, writer) && sameName(target, own) && writerGone(writer)) {
                unmarkFilling(parent + found.cFileName);
                ::RemoveDirectoryW((parent + found.cFileName).c_str());
            }
        } while (::FindNextFileW(search.get(), &found));
    }
    static LONG counter = 0;
    for (int tries = 0; tries < 100; ++tries) {
        const std::wstring path = parent + temporaryName(own, static_cast<DWORD>(::InterlockedIncrement(&counter)));
        if (::CreateDirectoryW(path.c_str(), nullptr)) {
            if (!::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN)) {
                const DWORD error = ::GetLastError();
                ::RemoveDirectoryW(path.c_str());
                throw systemFailure(error);
            }
            try {
                markFilling(path);
            } catch (const Failure&) {
                ::RemoveDirectoryW(path.c_str());
                throw;
            }
            return path;
        }
        if (::GetLastError() != ERROR_ALREADY_EXISTS) throw lastErrorFailure();
    }
    throw systemFailure(ERROR_ALREADY_EXISTS);
}

namespace {

std::vector<std::wstring>& sweptFolders() {
    static std::vector<std::wstring> swept;
    return swept;
}

// ASCII letters in one case: another spelling of a folder only costs one more search.
std::wstring folderKey(const std::wstring& folder) {
    std::wstring key = folder;
    for (wchar_t& c : key)
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    return key;
}

// A folder this run made (noteNewFolder): nothing in it is anybody's to keep.
bool madeByThisRun(const std::wstring& folder) {
    auto& swept = sweptFolders();
    return std::find(swept.begin(), swept.end(), folderKey(folder)) != swept.end();
}

// What earlier runs left of a file is looked for before its first write in this
// run; later writes find only what this run made and took away. A folder this
// run made holds nothing of earlier runs.
void sweepOnce(const std::wstring& folder, const std::wstring& file) {
    if (madeByThisRun(folder)) return;
    auto& swept = sweptFolders();
    std::wstring key = folderKey(folder + file);
    if (std::find(swept.begin(), swept.end(), key) != swept.end()) return;
    removeStaleTemporaries(folder, file);
    swept.push_back(std::move(key));
}

struct Temporary {
    UniqueHandle file;
    std::wstring path;
};

// A new file of our own beside the target, opened with this access and sharing.
Temporary createTemporary(const std::wstring& target, DWORD access, DWORD share) {
    static LONG counter = 0;
    const std::wstring folder = folderOf(target), file = target.substr(folder.size());
    sweepOnce(folder, file);
    Temporary made;
    for (int tries = 0; tries < 100 && !made.file; ++tries) {
        made.path = folder + temporaryName(file, static_cast<DWORD>(::InterlockedIncrement(&counter)));
        made.file.reset(::CreateFileW(made.path.c_str(), access, share, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!made.file && ::GetLastError() != ERROR_FILE_EXISTS) throw lastErrorFailure();
    }
    if (!made.file) throw systemFailure(ERROR_FILE_EXISTS);
    return made;
}

void deleteQuietly(const std::wstring& path) { deleteName(path); }

void refuseBadTarget(const std::wstring& target) {
    if (target.empty() || isSeparator(target.back())) throw systemFailure(ERROR_INVALID_NAME);
}

// An ordinary file with one name, which ReplaceFileW may take the place of.
// Windows refuses to move over a read-only file; not every file system
// underneath does, so that refusal is made here when asked, before the move.
bool isPlainFile(const std::wstring& path, bool refuseReadOnly) {
    UniqueHandle file(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) return false;
    NameFacts facts;
    try {
        facts = factsOf(file.get());
    } catch (const Failure&) {
        return false;
    }
    if (refuseReadOnly && (facts.attributes & FILE_ATTRIBUTE_READONLY)) throw systemFailure(ERROR_ACCESS_DENIED);
    return !(facts.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) && facts.names == 1;
}

// Moves our finished temporary file over the target. ReplaceFileW keeps the
// replaced file's security (and creation time, short name, streams); anything
// else there (nothing, a link, a file with more names) is replaced as a name, and
// so is a file that vanished meanwhile or whose share cannot replace (rules.hpp),
// and whatever stands in a folder this run made, which is not asked about.
DWORD tryPutInPlace(const std::wstring& temporary, const std::wstring& target) {
    return replaceOrMove(
        !madeByThisRun(folderOf(target)) && isPlainFile(target, true),
        [&]() -> uint32_t {
            // The replaced file passes through a name of ours (Wine moves it out of
            // the way first): a run ended then leaves it to be put back.
            const std::wstring kept = keptName(target);
            if (::ReplaceFileW(target.c_str(), temporary.c_str(), kept.c_str(), 0, nullptr, nullptr)) {
                deleteQuietly(kept);
                return 0;
            }
            DWORD error = ::GetLastError();
            // The replacement did not move in; the replaced file is under the kept name.
            if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) ::MoveFileExW(kept.c_str(), target.c_str(), 0);
            return error;
        },
        [&]() -> uint32_t {
            if (::MoveFileExW(temporary.c_str(), target.c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                return 0;
            return ::GetLastError();
        });
}

// A file that is open cannot be replaced: another backup of the same second may
// be moving its own file over this target right now. Such a refusal lasts a
// moment, so the move is tried again for a while before it counts.
void putInPlace(const std::wstring& temporary, const std::wstring& target) {
    DWORD error = 0;
    for (int tries = 0; tries < 50; ++tries) {
        error = tryPutInPlace(temporary, target);
        if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION &&
            error != ERROR_UNABLE_TO_REMOVE_REPLACED && error != ERROR_UNABLE_TO_MOVE_REPLACEMENT)
            break;
        ::Sleep(10);
    }
    if (error) throw systemFailure(error);
}

}  // namespace

void noteNewFolder(const std::wstring& folder) {
    try {
        std::wstring whole = wholePath(folder);
        while (!whole.empty() && isSeparator(whole.back())) whole.pop_back();
        sweptFolders().push_back(folderKey(whole + L"\\"));
    } catch (const Failure&) {
        // Not noted: its first write looks for what is not there.
    }
}

// Runs `fill` on a new temporary file in the target's folder, then moves it
// over the target. On any failure the temporary goes and the target stays.
void replaceFile(const std::string& target, const std::function<void(HANDLE)>& fill) {
    std::wstring wideTarget = wholePath(widen(target));
    refuseBadTarget(wideTarget);
    Temporary temporary = createTemporary(wideTarget, GENERIC_WRITE, 0);
    try {
        fill(temporary.file.get());
        if (!::FlushFileBuffers(temporary.file.get())) throw lastErrorFailure();
        temporary.file.reset();
        putInPlace(temporary.path, wideTarget);
    } catch (...) {
        temporary.file.reset();
        deleteQuietly(temporary.path);
        throw;
    }
}

namespace {

class Win32PendingFile final : public PendingFile {
public:
    explicit Win32PendingFile(const std::string& target) : target_(wholePath(widen(target))) {
        refuseBadTarget(target_);
        // Held open without FILE_SHARE_DELETE: the profile service opens and
        // writes it by path, and meanwhile nobody can remove it or put another
        // file (a link) under its name. (An open for attributes alone would not
        // count in the sharing rules.)
        temporary_ = createTemporary(target_, FILE_READ_DATA,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE);
        path_ = narrow(temporary_.path);
    }

    ~Win32PendingFile() override {
        if (committed_) return;
        temporary_.file.reset();
        deleteQuietly(temporary_.path);
    }

    const std::string& path() const override { return path_; }

    // A second handle beside the hold, which shares writing and keeps the name.
    void write(std::span<const uint8_t> bytes) override {
        UniqueHandle out(::CreateFileW(temporary_.path.c_str(), GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!out) throw lastErrorFailure();
        if (bytes.size() > 0xFFFFFFFFu) throw systemFailure(ERROR_FILE_TOO_LARGE);
        DWORD written = 0;
        if (!::WriteFile(out.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
            throw lastErrorFailure();
        if (written != bytes.size()) throw systemFailure(ERROR_WRITE_FAULT);
        if (!::SetEndOfFile(out.get()) || !::FlushFileBuffers(out.get())) throw lastErrorFailure();
    }

    void commit() override {
        temporary_.file.reset();
        putInPlace(temporary_.path, target_);
        committed_ = true;
    }

private:
    std::wstring target_;
    Temporary temporary_;
    std::string path_;
    bool committed_ = false;
};

}  // namespace

std::unique_ptr<PendingFile> makePendingFile(const std::string& target) {
    return std::make_unique<Win32PendingFile>(target);
}

}  // namespace files_detail

using namespace files_detail;

void writeWholeFile(const std::string& path, std::span<const uint8_t> bytes) {
    replaceFile(path, [&](HANDLE out) { writeAll(out, bytes.data(), bytes.size()); });
}

}  // namespace tarvik::win32
