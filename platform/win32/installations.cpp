// Drives, paths, privileges and hives for working on an offline Windows.
#include "platform/win32/win32.hpp"

#include <set>

namespace tarvik::win32 {

namespace {

// Names of the hives loaded by this process and not yet unloaded.
std::set<std::wstring>& heldHives() {
    // One set for the whole process, not for each Win32Installations object, so that
    // unloadHeldHives can reach the hives without one. Nothing here locks it.
    static std::set<std::wstring> held;
    return held;
}

class Win32Installations : public Installations {
public:
    std::vector<std::string> fixedDrives() override {
        std::vector<std::string> roots;
        DWORD drives = ::GetLogicalDrives();
        for (int letter = 0; letter < 26; ++letter) {
            // Bit 0 stands for A, so a mask of 0b1100 gives C and D.
            if (!(drives & (1u << letter))) continue;
            const wchar_t root[] = {static_cast<wchar_t>(L'A' + letter), L':', L'\\', 0};
            if (::GetDriveTypeW(root) == DRIVE_FIXED) roots.push_back(narrow(root));
        }
        return roots;
    }

    PathKind pathKind(const std::string& path) override {
        DWORD attributes = ::GetFileAttributesW(widen(path).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            DWORD error = ::GetLastError();
            // Only these two errors mean that nothing is there; another one, such as a denied
            // access, throws rather than pass for a missing path.
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return PathKind::missing;
            throw systemFailure(error);
        }
        // Tested before the folder attribute, because a junction or a folder link carries both and
        // would otherwise count as a plain folder.
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return PathKind::link;
        return attributes & FILE_ATTRIBUTE_DIRECTORY ? PathKind::folder : PathKind::file;
    }

    uint32_t processId() override { return ::GetCurrentProcessId(); }

    // Enables a privilege the process token already holds but has switched off; it cannot grant a
    // new one.
    void enablePrivilege(const std::string& name) override {
        UniqueHandle token;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY,
                                token.put()))
            throw lastErrorFailure();
        TOKEN_PRIVILEGES privileges{};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (!::LookupPrivilegeValueW(nullptr, widen(name).c_str(), &privileges.Privileges[0].Luid))
            throw lastErrorFailure();
        if (!::AdjustTokenPrivileges(token.get(), FALSE, &privileges, 0, nullptr, nullptr))
            throw lastErrorFailure();
        // Success with ERROR_NOT_ALL_ASSIGNED: the token does not hold the privilege.
        if (::GetLastError() == ERROR_NOT_ALL_ASSIGNED) throw systemFailure(ERROR_NOT_ALL_ASSIGNED);
    }

    // Loading and unloading a hive need the backup and restore privileges, so enablePrivilege has
    // to come first.
    void loadHive(const std::string& name, const std::string& file) override {
        std::wstring wide = widen(name);
        // Registry calls return their error instead of setting the thread's last error, hence
        // systemFailure with the result.
        LONG result = ::RegLoadKeyW(HKEY_LOCAL_MACHINE, wide.c_str(), widen(file).c_str());
        if (result != ERROR_SUCCESS) throw systemFailure(static_cast<DWORD>(result));
        // Noted only after success, so that unloadHeldHives never tries a key this process did not
        // load.
        heldHives().insert(wide);
    }

    void unloadHive(const std::string& name) override {
        std::wstring wide = widen(name);
        LONG result = ::RegUnLoadKeyW(HKEY_LOCAL_MACHINE, wide.c_str());
        if (result != ERROR_SUCCESS) throw systemFailure(static_cast<DWORD>(result));
        // After a failed unload, for example while a key below is still open, this is not reached:
        // the name stays held and unloadHeldHives tries it again.
        heldHives().erase(wide);
    }

    std::vector<std::string> machineKeys() override {
        std::vector<std::string> names;
        for (DWORD index = 0;; ++index) {
            wchar_t name[256];  // the longest key name is 255 characters
            // Set anew in each round, because the call overwrites it with the length of the name
            // found: after "SAM" it would be 3, too small for a longer name.
            DWORD length = 256;
            LONG result = ::RegEnumKeyExW(HKEY_LOCAL_MACHINE, index, name, &length, nullptr, nullptr, nullptr,
                                          nullptr);
            if (result == ERROR_NO_MORE_ITEMS) return names;
            if (result != ERROR_SUCCESS) throw systemFailure(static_cast<DWORD>(result));
            names.push_back(narrow(std::wstring_view(name, length)));
        }
    }

    bool processRuns(uint32_t processId) override {
        UniqueObject process(::OpenProcess(SYNCHRONIZE, FALSE, processId));
        // No such process: the id names nobody (a process may be refused to us, and runs).
        if (!process) return ::GetLastError() != ERROR_INVALID_PARAMETER;
        // One that has ended is kept only by somebody's handle.
        return ::WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
    }
};

}  // namespace

namespace {
// While this is null, a failed unload shows only in the number unloadHeldHives returns.
UnloadFailureSink unloadFailureSink = nullptr;
}

void setUnloadFailureSink(UnloadFailureSink sink) { unloadFailureSink = sink; }

// Tries every held hive, even after a failure, and returns the number of the first error, or 0
// when all were unloaded. `unloaded` may be null; otherwise the names that succeeded are appended
// to it.
int32_t unloadHeldHives(std::vector<std::string>* unloaded) {
    int32_t first = 0;
    for (const std::wstring& name : heldHives()) {
        LONG result = ::RegUnLoadKeyW(HKEY_LOCAL_MACHINE, name.c_str());
        if (result == ERROR_SUCCESS) {
            if (unloaded) unloaded->push_back(narrow(name));
            continue;
        }
        Failure failure = systemFailure(static_cast<DWORD>(result));
        if (first == 0) first = failure.number();
        if (unloadFailureSink) unloadFailureSink(narrow(name), failure);
    }
    // Cleared after the loop, since erasing inside it would invalidate the iterator. Names that
    // failed go too, so a second call does not try them again.
    heldHives().clear();
    return first;
}

std::unique_ptr<Installations> makeInstallations() { return std::make_unique<Win32Installations>(); }

}  // namespace tarvik::win32
