// Process, clock, screen and resource services on kernel32 and user32.
#include <algorithm>

#include "platform/commandline.hpp"
#include "platform/versioninfo.hpp"
#include "platform/win32/win32.hpp"

namespace tarvik::win32 {
namespace {

// Wraps Win32 process, clock, screen, message box and resource calls behind the System interface
// that makeSystem hands out. Text enters and leaves as narrow strings and is widened around the W
// calls; expandEnvironmentStrings alone works on ANSI bytes. Several calls that fail become
// exceptions built from the last error, so nothing may run between the failed call and the throw
// that could change it. The two variables here are shared by the free functions at the end:
// showMessageBox reads the owner and keeps the count, and messageBoxOpen reports from that count.
HWND boxOwner = nullptr;
int openBoxes = 0;

std::wstring readModulePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) throw lastErrorFailure();
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// The loader's name of the program, which stays what it was for the whole run:
// asked once.
const std::wstring& modulePath() {
    static const std::wstring path = readModulePath();
    return path;
}

// The folder a handle is open on, as a plain path: "\\?\C:\x" as C:\x,
// "\\?\UNC\server\share" as \\server\share. Empty when it cannot be told
// (before Vista there is no GetFinalPathNameByHandleW).
std::wstring finalPathOf(const std::wstring& folder) {
    using Entry = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
    static const auto entry = kernelEntry<Entry>("GetFinalPathNameByHandleW");
    if (!entry) return {};
    UniqueHandle handle(::CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) return {};
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = entry(handle.get(), path.data(), static_cast<DWORD>(path.size()), 0);  // VOLUME_NAME_DOS
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(n);
    }
    if (path.starts_with(L"\\\\?\\UNC\\")) return L"\\" + path.substr(7);
    if (path.starts_with(L"\\\\?\\")) return path.substr(4);
    return path;
}

// The display mode itself: the screen metrics are scaled for a program that is
// not DPI-aware (Vista and 7 above 120 dpi, 8.1 and later at any scale).
DEVMODEW screenMode() {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    if (!::EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode) || !mode.dmPelsWidth ||
        !mode.dmPelsHeight) {
        mode.dmPelsWidth = ::GetSystemMetrics(SM_CXSCREEN);
        mode.dmPelsHeight = ::GetSystemMetrics(SM_CYSCREEN);
    }
    return mode;
}

SYSTEMTIME toSystemTime(const LocalTime& t) {
    // The weekday and milliseconds stay zero; GetDateFormatW works out the weekday from the date
    // itself.
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(t.year);
    st.wMonth = static_cast<WORD>(t.month);
    st.wDay = static_cast<WORD>(t.day);
    st.wHour = static_cast<WORD>(t.hour);
    st.wMinute = static_cast<WORD>(t.minute);
    st.wSecond = static_cast<WORD>(t.second);
    return st;
}

class Win32System final : public System {
public:
    void messageBox(const std::string& text, int icon, const std::string& title) override {
        // The answer is dropped, since MB_OK offers a single button.
        showMessageBox(text, title, MB_OK | static_cast<UINT>(icon));
    }

    // ExitProcess runs no destructor, so the hives still held are let go here.
    [[noreturn]] void endProgram(int exitCode) override {
        // A hive left loaded is a failure of the run, not to be reported as success.
        const int32_t unload = unloadHeldHives();
        ::ExitProcess(static_cast<UINT>(exitCode != 0 || unload == 0 ? exitCode : unload));
    }

    void startProcess(const std::string& program, const std::string& commandLine,
                      int showCode) override {
        std::wstring application = widen(program);
        std::wstring line = widen(commandLine);
        line.push_back(L'\0');  // CreateProcessW may write into its command line
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = static_cast<WORD>(showCode);
        PROCESS_INFORMATION process{};
        if (!::CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              nullptr, &startup, &process))
            throw lastErrorFailure();
        // Both handles are ours to close. Closing them doesn't end the new process, which runs on
        // without being waited for.
        UniqueHandle thread(process.hThread), owner(process.hProcess);
    }

    std::string currentDirectory() override {
        std::wstring path(MAX_PATH, L'\0');
        for (;;) {
            DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(path.size()), path.data());
            if (n == 0) throw lastErrorFailure();
            if (n < path.size()) {
                path.resize(n);
                break;
            }
            path.resize(n);
        }
        const std::wstring final = finalPathOf(path);
        return narrow(final.empty() ? path : final);
    }

    // The system's own folder does not move while the program runs: asked once.
    std::string windowsDirectory() override {
        if (!windows_.empty()) return windows_;
        std::wstring path(MAX_PATH, L'\0');
        for (;;) {
            UINT n = ::GetSystemWindowsDirectoryW(path.data(), static_cast<UINT>(path.size()));
            if (n == 0) throw lastErrorFailure();
            if (n < path.size()) {
                path.resize(n);
                windows_ = narrow(path);
                return windows_;
            }
            path.resize(n);
        }
    }

    uint32_t expandEnvironmentStrings(std::string_view sourceAnsi, char* destination,
                                      uint32_t capacity) override {
        // A string_view needn't end in a null, which the API requires, so the source is copied
        // first.
        std::string source(sourceAnsi);
        // The result goes back unchanged: the size needed with its terminator, which may exceed
        // capacity, or 0 on failure.
        return ::ExpandEnvironmentStringsA(source.c_str(), destination, capacity);
    }

    std::string programDirectory() override {
        std::wstring path = modulePath();
        size_t cut = path.find_last_of(L'\\');
        if (cut == std::wstring::npos) return {};
        // "D:\" keeps its backslash: "D:" alone would mean the drive's current folder.
        if (cut == 2 && path[1] == L':') return narrow(std::wstring_view(path).substr(0, 3));
        // The backslash is cut off too: "C:\Tools\app.exe" has its last one at 8 and gives
        // "C:\Tools".
        return narrow(std::wstring_view(path).substr(0, cut));
    }

    std::string programName() override {
        std::wstring path = modulePath();
        size_t cut = path.find_last_of(L'\\');
        std::wstring name = cut == std::wstring::npos ? path : path.substr(cut + 1);
        // The dot is sought in the file name alone, so one in a folder name can't match. Only the
        // last extension goes: "setup.v2.exe" gives "setup.v2".
        size_t dot = name.find_last_of(L'.');
        if (dot != std::wstring::npos) name.resize(dot);
        return narrow(name);
    }

    Version programVersion() override {
        // The own module's resource, parsed here: version.dll is no KnownDLL.
        HRSRC found = ::FindResourceW(nullptr, MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION);
        // A build without a version resource is version 0.0.0, as the run time would say.
        if (!found) return {};
        HGLOBAL loaded = ::LoadResource(nullptr, found);
        const auto* data = loaded ? static_cast<const uint8_t*>(::LockResource(loaded)) : nullptr;
        if (!data) return {};
        // The bytes belong to the loaded module, so nothing is freed after parsing.
        return parseVersionResource({data, ::SizeofResource(nullptr, found)});
    }

    // The qualification is needed: the bare name would find this member and call itself without
    // end.
    std::string commandArguments() override { return win32::commandArguments(); }

    LocalTime localTime() override {
        SYSTEMTIME st{};
        ::GetLocalTime(&st);
        return LocalTime{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
    }

    std::string formatDateTime(const LocalTime& time) override {
        SYSTEMTIME st = toSystemTime(time);
        wchar_t date[128] = {}, clock[128] = {};
        // A date that doesn't exist, such as month 13, makes the call return 0 and ends in the
        // throw.
        if (!::GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, 128))
            throw lastErrorFailure();
        if (!::GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, clock, 128))
            throw lastErrorFailure();
        return narrow(date) + " " + narrow(clock);
    }

    int screenPixelsWide() override { return screenMode().dmPelsWidth; }
    int screenPixelsHigh() override { return screenMode().dmPelsHeight; }

    std::vector<uint8_t> customResource(int id) override {
        ::SetLastError(0);
        HRSRC found = ::FindResourceW(nullptr, MAKEINTRESOURCEW(id), L"CUSTOM");
        if (!found) {
            DWORD error = ::GetLastError();
            // The error was cleared before the search, so a zero here means the search set none,
            // and a fixed code stands in for it.
            throw systemFailure(error ? error : ERROR_RESOURCE_NAME_NOT_FOUND);
        }
        HGLOBAL loaded = ::LoadResource(nullptr, found);
        if (!loaded) throw lastErrorFailure();
        const auto* data = static_cast<const uint8_t*>(::LockResource(loaded));
        DWORD size = ::SizeofResource(nullptr, found);
        // Null data passes only with size 0, which yields an empty vector.
        if (!data && size) throw lastErrorFailure();
        return std::vector<uint8_t>(data, data + size);
    }

    // A window-subsystem process gets no console: a standard output is there only
    // when the caller redirected one (a pipe or a file), and it takes bytes as they are.
    bool writeStandardOutput(std::string_view utf8) override {
        HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
        if (out == nullptr || out == INVALID_HANDLE_VALUE) return false;
        while (!utf8.empty()) {
            DWORD written = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(utf8.size(), 1u << 20));
            if (!::WriteFile(out, utf8.data(), chunk, &written, nullptr)) throw lastErrorFailure();
            if (written == 0) throw systemFailure(ERROR_WRITE_FAULT);
            utf8.remove_prefix(written);
        }
        return true;
    }

private:
    std::string windows_;  // empty until first asked
};

}  // namespace

std::string commandArguments() { return argumentsOf(narrow(::GetCommandLineW())); }

void setMessageBoxOwner(HWND owner) { boxOwner = owner; }

int showMessageBox(const std::string& text, const std::string& title, UINT flags) {
    std::wstring caption = widen(title.empty() ? std::string("Tarvik") : title);
    // An owner that is gone would leave the box unowned anyway; say so plainly.
    HWND owner = boxOwner && ::IsWindow(boxOwner) ? boxOwner : nullptr;
    // A count rather than a flag, because the modal loop dispatches messages that may open a
    // second box: when that closes, 2 falls to 1 and messageBoxOpen stays true.
    ++openBoxes;
    int answer = ::MessageBoxW(owner, widen(text).c_str(), caption.c_str(), flags);
    --openBoxes;
    return answer;
}

bool messageBoxOpen() { return openBoxes > 0; }

std::unique_ptr<System> makeSystem() { return std::make_unique<Win32System>(); }

}  // namespace tarvik::win32
