// The file services on kernel32. Files that the program writes or copies are
// first written whole beside their target and then moved over it, so that a
// failure (disk full, a vanished source) never leaves a truncated logo or
// logon picture that Windows would later read as valid. The program runs
// elevated, often from a folder that others can write to: files it reads are
// opened on the name itself and refused when that is a link.
#include <cwctype>
#include <functional>
#include <string_view>

#include "platform/win32/win32.hpp"

namespace tarvik::win32 {
namespace {

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The folder part of a path, "" for a bare name (the current directory).
std::wstring folderOf(const std::wstring& path) {
    size_t cut = path.find_last_of(L"\\/");
    if (cut == std::wstring::npos) {
        // "D:name" lies in the drive's current directory.
        return path.size() >= 2 && path[1] == L':' ? path.substr(0, 2) : std::wstring();
    }
    return path.substr(0, cut + 1);
}

// A drive letter that names no drive: the search cannot be made at all.
bool onMissingDrive(const std::wstring& path) {
    if (path.size() < 2 || path[1] != L':' || !std::iswalpha(path[0])) return false;
    wchar_t root[] = {path[0], L':', L'\\', L'\0'};
    return ::GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR;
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

Failure linkRefused() { return Failure(kLinkRefused, kLinkRefusedText); }

// The entries of FILE_INFO_BY_HANDLE_CLASS (Vista) that are used here.
constexpr int kFileDispositionInfo = 4;
constexpr int kFileAttributeTagInfo = 9;
using SetInformationByHandle = BOOL(WINAPI*)(HANDLE, int, void*, DWORD);
using GetInformationByHandleEx = BOOL(WINAPI*)(HANDLE, int, void*, DWORD);

template <class Entry>
Entry kernelEntry(const char* name) {
    return reinterpret_cast<Entry>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), name)));
}

BY_HANDLE_FILE_INFORMATION informationOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info)) throw lastErrorFailure();
    return info;
}

// A reparse point that stands for another name (symbolic link, junction), or
// one whose kind is not told. Other kinds are files stored differently
// (compressed by the system, deduplicated, kept in the cloud).
bool isLinkTag(DWORD tag) { return tag == 0 || IsReparseTagNameSurrogate(tag); }

bool isLink(HANDLE file, const BY_HANDLE_FILE_INFORMATION& info) {
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    // Before Vista the kind is not asked for: every reparse point counts as a link.
    static const auto query = kernelEntry<GetInformationByHandleEx>("GetFileInformationByHandleEx");
    struct { DWORD attributes, tag; } tagInfo{};
    if (!query || !query(file, kFileAttributeTagInfo, &tagInfo, sizeof tagInfo)) return true;
    return isLinkTag(tagInfo.tag);
}

bool sameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

// Deletes the name itself: the handle is opened on the name, never on what a
// link points to, and the deletion is asked of that handle. Windows before
// Vista lacks SetFileInformationByHandle; there the same handle, opened to
// delete on close, does it.
void deleteName(const std::wstring& path) {
    static const auto setInformation = kernelEntry<SetInformationByHandle>("SetFileInformationByHandle");
    const DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT | (setInformation ? 0 : FILE_FLAG_DELETE_ON_CLOSE);
    UniqueHandle file(::CreateFileW(path.c_str(), DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, flags, nullptr));
    if (!file) throw lastErrorFailure();
    if (!setInformation) return;
    struct { BOOLEAN deleteFile; } disposition{TRUE};
    if (!setInformation(file.get(), kFileDispositionInfo, &disposition, sizeof disposition))
        throw lastErrorFailure();
}

// Runs `fill` on a new temporary file in the target's folder, then moves it
// over the target. On any failure the temporary goes and the target stays.
void replaceFile(const std::string& target, const std::function<void(HANDLE)>& fill) {
    static LONG counter = 0;
    std::wstring wideTarget = widen(target);
    if (wideTarget.empty() || isSeparator(wideTarget.back())) throw systemFailure(ERROR_INVALID_NAME);
    // Windows refuses to move over a read-only file; not every file system
    // underneath does, so the refusal is made here, before anything is written.
    DWORD existing = ::GetFileAttributesW(wideTarget.c_str());
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY))
        throw systemFailure(ERROR_ACCESS_DENIED);
    std::wstring temporary;
    UniqueHandle file;
    for (int tries = 0; tries < 100 && !file; ++tries) {
        wchar_t suffix[40];
        ::swprintf(suffix, 40, L".%lx-%lx.tmp", ::GetCurrentProcessId(),
                   static_cast<unsigned long>(::InterlockedIncrement(&counter)));
        temporary = folderOf(wideTarget) + L"~tarvik" + suffix;
        file.reset(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file && ::GetLastError() != ERROR_FILE_EXISTS) throw lastErrorFailure();
    }
    if (!file) throw systemFailure(ERROR_FILE_EXISTS);
    try {
        fill(file.get());
        if (!::FlushFileBuffers(file.get())) throw lastErrorFailure();
        file.reset();
        if (!::MoveFileExW(temporary.c_str(), wideTarget.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            throw lastErrorFailure();
    } catch (...) {
        file.reset();
        ::DeleteFileW(temporary.c_str());
        throw;
    }
}

std::string toAnsiBytes(const std::string& utf8) {
    std::wstring wide = widen(utf8);
    if (wide.empty()) return {};
    // A UTF-8 code page takes no default character (the call would fail) and needs none.
    const char* fallback = ::GetACP() == CP_UTF8 ? nullptr : "?";
    int n = ::WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                  fallback, nullptr);
    if (n <= 0) throw lastErrorFailure();
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                          fallback, nullptr);
    return out;
}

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
            if (onMissingDrive(wide)) throw systemFailure(ERROR_INVALID_DRIVE);
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
            throw systemFailure(error);
        }
        constexpr DWORD notOrdinary =
            FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
        if (found.dwFileAttributes & notOrdinary) return {};
        return narrow(found.cFileName);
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
    }

    void copyFile(const std::string& source, const std::string& target) override {
        UniqueHandle in = openPlainFile(source);
        replaceFile(target, [&](HANDLE out) {
            std::vector<uint8_t> buffer(1u << 16);
            for (;;) {
                DWORD got = 0;
                if (!::ReadFile(in.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got,
                                nullptr))
                    throw lastErrorFailure();
                if (got == 0) break;
                writeAll(out, buffer.data(), got);
            }
        });
    }

    void deleteFile(const std::string& path) override { deleteName(widen(path)); }

    void writeFile(const std::string& path, std::span<const uint8_t> bytes) override {
        writeWholeFile(path, bytes);
    }

    void appendLines(const std::string& path, const std::vector<std::string>& lines) override {
        std::string block;
        for (const std::string& line : lines) block += toAnsiBytes(line) + "\r\n";
        // Append-only access: every write lands at the end, even with another
        // writer. Opened on the name itself, so that a link is seen and refused.
        UniqueHandle file(::CreateFileW(widen(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ,
                                        nullptr, OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!file) throw lastErrorFailure();
        BY_HANDLE_FILE_INFORMATION info = informationOf(file.get());
        if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || info.nNumberOfLinks > 1)
            throw linkRefused();
        if (block.empty()) return;
        DWORD written = 0;
        if (!::WriteFile(file.get(), block.data(), static_cast<DWORD>(block.size()), &written, nullptr))
            throw lastErrorFailure();
        if (written != block.size()) throw systemFailure(ERROR_WRITE_FAULT);
    }

    std::vector<std::string> subFolders(const std::string& path) override {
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
            DWORD attributes = ::GetFileAttributesW(widen(path).c_str());
            if (error == ERROR_FILE_NOT_FOUND && attributes != INVALID_FILE_ATTRIBUTES &&
                (attributes & FILE_ATTRIBUTE_DIRECTORY))
                return names;
            throw systemFailure(error);
        }
        do {
            std::wstring_view name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
            if (found.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) continue;
            names.push_back(narrow(name));
        } while (::FindNextFileW(search.get(), &found));
        DWORD error = ::GetLastError();
        if (error != ERROR_NO_MORE_FILES) throw systemFailure(error);
        return names;
    }
};

}  // namespace

UniqueHandle openPlainFile(const std::string& path) {
    std::wstring wide = widen(path);
    UniqueHandle file(::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) throw lastErrorFailure();
    BY_HANDLE_FILE_INFORMATION info = informationOf(file.get());
    if (info.nNumberOfLinks > 1 || isLink(file.get(), info)) throw linkRefused();
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return file;
    // A file stored differently is read through the system's filter for its
    // kind, so it is opened once more without the flag: still the same file.
    UniqueHandle data(::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!data) throw lastErrorFailure();
    if (!sameFile(info, informationOf(data.get()))) throw linkRefused();
    return data;
}

void writeWholeFile(const std::string& path, std::span<const uint8_t> bytes) {
    replaceFile(path, [&](HANDLE out) { writeAll(out, bytes.data(), bytes.size()); });
}

std::unique_ptr<FileSystem> makeFileSystem() { return std::make_unique<Win32FileSystem>(); }

}  // namespace tarvik::win32
