// The file services on kernel32: the FileSystem the program's steps use. What
// touches a name that may be a link is in links.cpp; writing and copying files
// whole, through a temporary beside the target, is in replace.cpp.
#include <algorithm>
#include <limits>
#include <cwctype>
#include <string_view>

#include "platform/win32/files_detail.hpp"

namespace tarvik::win32 {
namespace {

using namespace files_detail;

// A drive letter that names no drive: the search cannot be made at all.
bool onMissingDrive(const std::wstring& path) {
    if (path.size() < 2 || path[1] != L':' || !std::iswalpha(path[0])) return false;
    wchar_t root[] = {path[0], L':', L'\\', L'\0'};
    return ::GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR;
}

class Win32HeldFolder final : public HeldFolder {
public:
    explicit Win32HeldFolder(UniqueHandle folder) : folder_(std::move(folder)) {}

private:
    UniqueHandle folder_;
};

std::string toAnsiBytes(const std::string& utf8) { return narrowAnsi(widen(utf8)); }

class Win32FileSystem final : public FileSystem {
public:
    std::string existingFile(const std::string& path) override {
        std::wstring wide = widen(path);
        // Wildcards would make the search match other names than this one.
        if (wide.empty() || wide.find_first_of(L"*?") != std::wstring::npos) return {};
        WIN32_FIND_DATAW found{};
        UniqueFind search(::FindFirstFileW(wide.c_str(), &found));
        if (!search) {
            DWORD error = ::GetLastError();
            // A search that reached the folder was made on a drive that is there; asking
            // the drive's type goes to the mount manager, which takes its time.
            if (error == ERROR_FILE_NOT_FOUND) return {};
            if (onMissingDrive(wide)) throw systemFailure(ERROR_INVALID_DRIVE);
            if (error == ERROR_PATH_NOT_FOUND) return {};
            throw systemFailure(error);
        }
        constexpr DWORD notOrdinary =
            FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
        if (found.dwFileAttributes & notOrdinary) return {};
        return narrow(found.cFileName);
    }

    std::optional<std::vector<uint8_t>> ownFileBytes(const std::string& path, size_t limit,
                                                     bool oneName) override {
        const std::wstring wide = widen(path);
        if (wide.empty() || wide.find_first_of(L"*?") != std::wstring::npos) return std::nullopt;
        NameFacts facts;
        UniqueHandle file = openPlainFile(path, facts, limit != 0);
        if (!file) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_NOT_FOUND) return std::nullopt;
            if (error == ERROR_PATH_NOT_FOUND) {
                if (onMissingDrive(wide)) throw systemFailure(ERROR_INVALID_DRIVE);
                return std::nullopt;
            }
            // A folder is opened as no file.
            const DWORD attributes = ::GetFileAttributesW(wide.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
                return std::nullopt;
            throw systemFailure(error);
        }
        // Wine shows a Unix dot name as hidden to a search only, never through a
        // handle: such a name is also searched, as existingFile searches it.
        const size_t cut = wide.find_last_of(L"\\/");
        if (wide[cut == std::wstring::npos ? 0 : cut + 1] == L'.') {
            WIN32_FIND_DATAW found{};
            UniqueFind search(::FindFirstFileW(wide.c_str(), &found));
            if (search) facts.attributes |= found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN;
        }
        constexpr DWORD notOrdinary = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
        if (facts.attributes & notOrdinary) return std::nullopt;
        if (oneName && facts.names > 1) throw linkRefused();
        std::vector<uint8_t> bytes;
        if (limit == 0) return bytes;
        LARGE_INTEGER size{};
        if (!::GetFileSizeEx(file.get(), &size)) throw lastErrorFailure();
        bytes.resize(static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(size.QuadPart), limit)));
        if (!readAll(file.get(), bytes)) throw lastErrorFailure();
        // A whole copy reads on to the end: a file may hold more than its size said.
        for (DWORD got = 1; got && limit == std::numeric_limits<size_t>::max();) {
            const size_t at = bytes.size();
            bytes.resize(at + 4096);
            if (!::ReadFile(file.get(), bytes.data() + at, 4096, &got, nullptr)) throw lastErrorFailure();
            bytes.resize(at + got);
        }
        return bytes;
    }

    uint64_t fileSize(const std::string& path) override {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!::GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &data))
            throw lastErrorFailure();
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) throw systemFailure(ERROR_ACCESS_DENIED);
        return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }

    void createFolder(const std::string& path) override {
        if (!::CreateDirectoryW(widen(path).c_str(), nullptr)) throw lastErrorFailure();
        noteNewFolder(widen(path));
    }

    void createHiddenFolder(const std::string& path, const std::string& by) override {
        const std::wstring wide = widen(path);
        std::wstring parent = widen(by);
        while (!parent.empty() && isSeparator(parent.back())) parent.pop_back();
        const std::wstring staging = createHiddenStaging(parent + L"\\");
        // Taken (another run's stamp): 183, as for a folder made under its name. Wine
        // says 145 when the folder there holds something (a run's mark, at least).
        if (!::MoveFileExW(staging.c_str(), wide.c_str(), 0)) {
            DWORD error = ::GetLastError();
            if (error == ERROR_DIR_NOT_EMPTY) error = ERROR_ALREADY_EXISTS;
            unmarkFilling(staging);
            ::RemoveDirectoryW(staging.c_str());
            throw systemFailure(error);
        }
        noteNewFolder(wide);
    }

    void showFolder(const std::string& path) override {
        std::wstring wide = widen(path);
        DWORD attributes = ::GetFileAttributesW(wide.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) throw lastErrorFailure();
        unmarkFilling(wide);
        if (!(attributes & FILE_ATTRIBUTE_HIDDEN)) return;
        attributes &= ~(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY);
        if (!::SetFileAttributesW(wide.c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL))
            throw lastErrorFailure();
    }

    void removeFolder(const std::string& path, const std::vector<std::string>& files) override {
        std::wstring wide = widen(path);
        while (wide.size() > 3 && isSeparator(wide.back())) wide.pop_back();
        for (const std::string& file : files) removeStaleTemporaries(wide + L"\\", widen(file));
        unmarkFilling(wide);
        if (!::RemoveDirectoryW(wide.c_str())) throw lastErrorFailure();
    }

    std::vector<std::string> abandonedFolders(const std::string& path) override {
        std::wstring folder = widen(path);
        while (!folder.empty() && isSeparator(folder.back())) folder.pop_back();
        std::vector<std::string> names;
        WIN32_FIND_DATAW found{};
        UniqueFind search(::FindFirstFileW((folder + L"\\*").c_str(), &found));
        if (!search) return names;
        do {
            std::wstring_view name = found.cFileName;
            const DWORD attributes = found.dwFileAttributes;
            if (name == L"." || name == L".." || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
                !(attributes & FILE_ATTRIBUTE_HIDDEN) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
                continue;
            if (abandoned(folder + L"\\" + found.cFileName)) names.push_back(narrow(name));
        } while (::FindNextFileW(search.get(), &found));
        return names;
    }

    void refuseLinksBelow(const std::string& path, const std::string& top) override {
        files_detail::refuseLinksBelow(path, top);
    }

    std::unique_ptr<HeldFolder> holdFolder(const std::string& path) override {
        std::wstring wide = widen(path);
        while (wide.size() > 3 && isSeparator(wide.back())) wide.pop_back();
        // Without FILE_SHARE_DELETE nobody can rename or remove it while it is
        // held; the access must be one that the sharing rules count. Its
        // attributes can be asked only with FILE_READ_ATTRIBUTES (Wine does not check).
        UniqueHandle folder(::CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                          nullptr));
        if (!folder) throw lastErrorFailure();
        const NameFacts facts = factsOf(folder.get());
        if (isLink(folder.get(), facts.attributes) || searchSaysLink(wide)) throw linkRefused();
        if (!(facts.attributes & FILE_ATTRIBUTE_DIRECTORY)) throw systemFailure(ERROR_DIRECTORY);
        return std::make_unique<Win32HeldFolder>(std::move(folder));
    }

    void deleteFile(const std::string& path) override {
        const std::wstring wide = widen(path);
        if (!deleteName(wide)) throw lastErrorFailure();
        // The name goes when the last handle closes, and that close tells no failure:
        // Wine's unlink of an immutable file fails there unseen. A name still there is
        // refused as Windows refuses a file it may not delete. (One that another
        // handle keeps pending reads as refused, 5, and goes with that handle.)
        if (::GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) throw systemFailure(ERROR_ACCESS_DENIED);
    }
    void clearReadOnly(const std::string& path) override { clearReadOnlyName(widen(path)); }

    void writeFile(const std::string& path, std::span<const uint8_t> bytes) override {
        writeWholeFile(path, bytes);
    }

    std::unique_ptr<PendingFile> pendingFile(const std::string& target) override {
        return makePendingFile(target);
    }

    void appendLines(const std::string& path, const std::vector<std::string>& lines) override {
        std::string block;
        for (const std::string& line : lines) block += toAnsiBytes(line) + "\r\n";
        // Append-only access: every write lands at the end, even with another
        // writer. Opened on the name itself, so that a link is seen and refused,
        // which needs FILE_READ_ATTRIBUTES on Windows.
        UniqueHandle file(::CreateFileW(widen(path).c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES, FILE_SHARE_READ,
                                        nullptr, OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!file) throw lastErrorFailure();
        const NameFacts facts = factsOf(file.get());
        if ((facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT) || facts.names > 1) throw linkRefused();
        if (block.empty()) return;
        DWORD written = 0;
        if (!::WriteFile(file.get(), block.data(), static_cast<DWORD>(block.size()), &written, nullptr))
            throw lastErrorFailure();
        if (written != block.size()) throw systemFailure(ERROR_WRITE_FAULT);
    }

    std::vector<std::string> subFolders(const std::string& path) override { return entries(path, true); }

    std::vector<std::string> filesIn(const std::string& path) override { return entries(path, false); }

private:
    // The visible (neither hidden nor system) folders or files of a folder.
    static std::vector<std::string> entries(const std::string& path, bool folders) {
        std::wstring pattern = widen(path);
        if (pattern.empty()) throw systemFailure(ERROR_PATH_NOT_FOUND);
        if (!isSeparator(pattern.back())) pattern += L'\\';
        pattern += L'*';
        std::vector<std::string> names;
        WIN32_FIND_DATAW found{};
        UniqueFind search(::FindFirstFileW(pattern.c_str(), &found));
        if (!search) {
            DWORD error = ::GetLastError();
            // An empty drive root has no "." entry; any other miss is a missing folder.
            DWORD attributes = error == ERROR_FILE_NOT_FOUND ? ::GetFileAttributesW(widen(path).c_str())
                                                             : INVALID_FILE_ATTRIBUTES;
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
                return names;
            throw systemFailure(error);
        }
        do {
            std::wstring_view name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            if (static_cast<bool>(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != folders) continue;
            if (found.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) continue;
            names.push_back(narrow(name));
        } while (::FindNextFileW(search.get(), &found));
        DWORD error = ::GetLastError();
        if (error != ERROR_NO_MORE_FILES) throw systemFailure(error);
        return names;
    }
};

}  // namespace

std::unique_ptr<FileSystem> makeFileSystem() { return std::make_unique<Win32FileSystem>(); }

}  // namespace tarvik::win32
