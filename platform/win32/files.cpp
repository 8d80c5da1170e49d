// The file services on kernel32. Files that the program writes or copies are
// first written whole beside their target and then moved over it, so that a
// failure (disk full, a vanished source) never leaves a truncated logo or
// logon picture that Windows would later read as valid.
#include <charconv>
#include <cwctype>
#include <functional>

#include "platform/win32/win32.hpp"

namespace tarvik::win32 {
namespace {

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Lower-case hexadecimal digits, as %lx gives them.
std::wstring hex(unsigned long value) {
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
        temporary = folderOf(wideTarget) + L"~tarvik." + hex(::GetCurrentProcessId()) + L"-" +
                    hex(static_cast<unsigned long>(::InterlockedIncrement(&counter))) + L".tmp";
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
        UniqueHandle in(::CreateFileW(widen(source).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (!in) throw lastErrorFailure();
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

    void deleteFile(const std::string& path) override {
        if (!::DeleteFileW(widen(path).c_str())) throw lastErrorFailure();
    }

    void writeFile(const std::string& path, std::span<const uint8_t> bytes) override {
        writeWholeFile(path, bytes);
    }

    void appendLines(const std::string& path, const std::vector<std::string>& lines) override {
        std::string block;
        for (const std::string& line : lines) block += toAnsiBytes(line) + "\r\n";
        // Append-only access: every write lands at the end, even with another writer.
        UniqueHandle file(::CreateFileW(widen(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ,
                                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) throw lastErrorFailure();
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

void writeWholeFile(const std::string& path, std::span<const uint8_t> bytes) {
    replaceFile(path, [&](HANDLE out) { writeAll(out, bytes.data(), bytes.size()); });
}

std::unique_ptr<FileSystem> makeFileSystem() { return std::make_unique<Win32FileSystem>(); }

}  // namespace tarvik::win32
