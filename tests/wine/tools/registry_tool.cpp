// Runs registry and host-probe steps against the real platform and prints one
// "key=value" line per result, texts as hex of their UTF-8 bytes.
//   registry_tool.exe STEP...   where a STEP is its fields joined by "|":
//   read|subkey|name              write|subkey|name|kind|data   (kind: text hex expand i16 i32 u8 bin bool)
//   delete|subkey|name            raw|subkey|name  (type, size and ANSI bytes as RegQueryValueExA gives them)
//   hasapi|function|library       load|library  (LoadLibraryA, kept loaded)
//   file|name  (writes %WINDIR%\SYSTEM32\name)
//   redirect                      probe
// OS_Bit is probed (startUp) before the first step.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32/win32.hpp"
#include "profile/profile.hpp"
#include "sysaccess/probe.hpp"
#include "sysaccess/registry.hpp"

using namespace tarvik;

namespace {

// Because this never returns, overrides that declare a result can call it without a return
// statement. A Failure thrown here inside a step is caught in main and printed as that step's fail
// line with number -1.
[[noreturn]] void unused() { throw Failure(-1, "not used by this tool"); }

struct NoProfiles : ProfileStrings {
    uint32_t getString(std::string_view, std::string_view, std::string_view, std::span<char>,
                       std::string_view) override { unused(); }
    bool writeString(std::string_view, std::string_view, std::string_view, std::string_view) override {
        unused();
    }
};

struct NoFiles : FileSystem {
    std::string existingFile(const std::string&) override { unused(); }
    uint64_t fileSize(const std::string&) override { unused(); }
    void createFolder(const std::string&) override { unused(); }
    void copyFile(const std::string&, const std::string&) override { unused(); }
    void deleteFile(const std::string&) override { unused(); }
    void writeFile(const std::string&, std::span<const uint8_t>) override { unused(); }
    void appendLines(const std::string&, const std::vector<std::string>&) override { unused(); }
    std::vector<std::string> subFolders(const std::string&) override { unused(); }
};

struct NoPictures : Pictures {
    PictureRef loadFile(const std::string&) override { unused(); }
    PictureRef loadBytes(std::span<const uint8_t>) override { unused(); }
    void saveBitmap(const Picture*, int, int, uint32_t, const std::string&) override { unused(); }
    PictureRef iconFromBytes(std::span<const uint8_t>, int) override { unused(); }
};

struct NoDialogs : CommonDialogs {
    int32_t getOpenFileName(OpenFileNameRecord&) override { unused(); }
    int32_t getSaveFileName(OpenFileNameRecord&) override { unused(); }
    uintptr_t moduleInstance() override { unused(); }
};

// Only what the registry operations and the probe ask of the system.
struct ToolSystem : System {
    void messageBox(const std::string& text, int icon, const std::string& title) override {
        ::MessageBoxW(nullptr, win32::widen(text).c_str(), win32::widen(title).c_str(),
                      MB_OK | static_cast<UINT>(icon));
    }
    [[noreturn]] void endProgram() override { ::ExitProcess(0); }
    void startProcess(const std::string&, int) override { unused(); }
    std::string environment(const std::string&) override { unused(); }
    // The view need not end in a null, so it is copied into a string before the call. The result
    // follows the Windows function: the length including the terminating null, a value above
    // capacity when the buffer is too small, or 0 on failure.
    uint32_t expandEnvironmentStrings(std::string_view source, char* destination,
                                      uint32_t capacity) override {
        return ::ExpandEnvironmentStringsA(std::string(source).c_str(), destination, capacity);
    }
    std::string programDirectory() override { unused(); }
    std::string windowsDirectory() override { unused(); }
    std::string programName() override { unused(); }
    Version programVersion() override { unused(); }
    std::string commandArguments() override { unused(); }
    LocalTime localTime() override { unused(); }
    std::string formatDateTime(const LocalTime&) override { unused(); }
    double screenWidthTwips() override { unused(); }
    double screenHeightTwips() override { unused(); }
    int twipsPerPixelX() override { unused(); }
    int twipsPerPixelY() override { unused(); }
    uint32_t windowColor() override { unused(); }
    uint32_t windowTextColor() override { unused(); }
    std::vector<uint8_t> customResource(int) override { unused(); }
};

// The loop variable must be unsigned: a signed byte of 0x80 or more would shift to a negative
// index. Byte 0xE4 gives digits 14 and 4, "e4".
std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Reverses hex, two digits at a time. A last digit without a partner is dropped, so "4a6" yields
// the single byte 0x4A.
std::string unhex(const std::string& text) {
    std::string out;
    for (size_t i = 0; i + 1 < text.size(); i += 2) out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return out;
}

// Splits on every bar and keeps empty fields, so "read|Sub|" gives three fields, the last one
// empty. Even an empty step gives one field, which is why f[0] can be read without a check. There
// is no escape, so a field cannot hold a bar itself.
std::vector<std::string> fields(const std::string& step) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t bar = step.find('|', start);
        // At the last field bar is npos, and the huge count makes substr take the rest of the
        // string.
        out.push_back(step.substr(start, bar - start));
        if (bar == std::string::npos) return out;
        start = bar + 1;
    }
}

// The prefix keeps apart values that would print alike: an empty string gives "text:" while no
// value gives "empty". An alternative not tested here prints as "other".
std::string describeValue(const REG_Value& v) {
    if (std::holds_alternative<std::monostate>(v)) return "empty";
    if (auto* s = std::get_if<std::string>(&v)) return "text:" + hex(*s);
    if (auto* i = std::get_if<int32_t>(&v)) return "i32:" + std::to_string(*i);
    if (auto* b = std::get_if<std::vector<uint8_t>>(&v))
        return "bytes:" + hex(std::string(b->begin(), b->end()));
    return "other";
}

// Flushed line by line, so results already printed survive if a later step ends the process
// abruptly.
void line(const std::string& key, const std::string& value) {
    std::printf("%s=%s\n", key.c_str(), value.c_str());
    std::fflush(stdout);
}

// Text and expand give the same string; run tells them apart through the last argument of
// Write_REG. The hex kind carries string bytes that a command line cannot, such as an embedded
// null. The casts wrap: i16 "65535" becomes -1 and u8 "256" becomes 0. A kind not matched above
// the last line, bool included, gives true and ignores data.
REG_Value parseValue(const std::string& kind, const std::string& data) {
    if (kind == "text" || kind == "expand") return data;
    if (kind == "hex") return unhex(data);
    if (kind == "i16") return static_cast<int16_t>(std::stoi(data));
    if (kind == "i32") return static_cast<int32_t>(std::stol(data));
    if (kind == "u8") return static_cast<uint8_t>(std::stoi(data));
    if (kind == "bin") {
        std::string b = unhex(data);
        return std::vector<uint8_t>(b.begin(), b.end());
    }
    return Boolean{true};
}

// GetModuleHandleA neither loads the library nor adds a reference, so asking does not disturb the
// state that hasapi and load report.
bool loaded(const std::string& library) { return ::GetModuleHandleA(library.c_str()) != nullptr; }

// The file's content is its own name, and an existing file is overwritten. In a 32-bit process on
// 64-bit Windows, paths under System32 go to SysWOW64 while redirection is on, so the order of the
// redirect and file steps matters.
void writeSystemFile(const std::string& name) {
    std::wstring path = win32::widen(
        joinPath(win32::narrow(_wgetenv(L"WINDIR")), std::string(kSystem32Suffix) + name));
    win32::UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) throw win32::lastErrorFailure();
    DWORD written = 0;
    ::WriteFile(file.get(), name.data(), static_cast<DWORD>(name.size()), &written, nullptr);
}

// Fields are indexed directly, so the step must bring all that its form lists: write needs five,
// even for bool, whose data is ignored. A Failure passes through to main.
void run(Services& os, const std::vector<std::string>& f) {
    const std::string& step = f[0];
    if (step == "read") {
        line("read:" + f[2], describeValue(Read_REG(os, kHkeyLocalMachine, f[1], f[2])));
    } else if (step == "write") {
        Write_REG(os, kHkeyLocalMachine, f[1], f[2], parseValue(f[3], f[4]), f[3] == "expand" ? 1 : 0);
        line("write:" + f[2], "ok");
    } else if (step == "delete") {
        Delete_REG(os, kHkeyLocalMachine, f[1], f[2]);
        line("delete:" + f[2], "ok");
    } else if (step == "raw") {
        // Goes to the registry API directly, so the output shows the stored bytes and not
        // Read_REG's view of them.
        win32::UniqueKey key;
        LONG r = ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, os.ansi.toAnsi(f[1]).c_str(), 0,
                                 accessMask(os, KEY_QUERY_VALUE), key.put());
        DWORD type = 0, size = 0;
        // The null buffer asks for type and size only. If the open failed, r keeps that error and
        // both queries are skipped.
        if (r == 0) r = ::RegQueryValueExA(key.get(), os.ansi.toAnsi(f[2]).c_str(), nullptr, &type, nullptr, &size);
        std::string data(size, '\0');
        if (r == 0 && size)
            r = ::RegQueryValueExA(key.get(), os.ansi.toAnsi(f[2]).c_str(), nullptr, &type,
                                   reinterpret_cast<BYTE*>(data.data()), &size);
        // A REG_SZ "ab" stored with its null prints "1:3:616200". A value that does not exist
        // prints "missing:2", which is a result and not a failed step.
        line("raw:" + f[2], r == 0 ? std::to_string(type) + ":" + std::to_string(size) + ":" + hex(data)
                                   : "missing:" + std::to_string(r));
    } else if (step == "hasapi") {
        // Prints loaded before, found, loaded after: "0:1:0" means the function was found and the
        // library did not stay loaded.
        bool before = loaded(f[2]);
        bool found = Has_API(os, f[1], f[2]);
        bool after = loaded(f[2]);
        line("hasapi:" + f[2] + ":" + f[1],
             std::to_string(before) + ":" + std::to_string(found) + ":" + std::to_string(after));
    } else if (step == "load") {
        bool before = loaded(f[1]);
        // The handle is not released, so a later hasapi step for this library starts with 1.
        bool done = ::LoadLibraryA(f[1].c_str()) != nullptr;
        line("load:" + f[1], std::to_string(before) + ":" + std::to_string(done));
    } else if (step == "file") {
        writeSystemFile(f[1]);
        line("file:" + f[1], "ok");
    } else if (step == "redirect") {
        disableRedirection(os);
        line("redirect", "ok");
    } else if (step == "probe") {
        // The later probe results are worked out from this one version, so all four lines describe
        // the same reading.
        float v = probeVersion(os, kWindowsNtCurrentVersionKey);
        line("version", formatNumber(v));
        line("description", hex(probeDescription(os, kWindowsNtCurrentVersionKey, v)));
        line("supported", std::to_string(isSupportedVersion(v)));
        line("logonoff", std::to_string(probeLogonScreenOff(v)));
    } else {
        // Nothing is thrown here, so an unknown step leaves the exit code unchanged.
        line(step, "unknown step");
    }
}

// Returns a reference into the pointer or the fallback, so both must outlive its use.
template <class T, class Fallback>
T& either(std::unique_ptr<T>& real, Fallback& fallback) {
    return real ? *real : fallback;
}

}  // namespace

int main() {
    int argc = 0;
    // Wide arguments keep characters that the ANSI code page lacks. The array is a single block,
    // released by one LocalFree.
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    auto ansi = win32::makeAnsiCodec();
    auto registry = win32::makeRegistry();
    auto host = win32::makeHost();
    auto realSystem = win32::makeSystem();
    NoProfiles profiles;
    NoFiles files;
    NoPictures pictures;
    NoDialogs dialogs;
    ToolSystem toolSystem;
    Services os{*ansi, *registry, profiles, files, pictures, either<System>(realSystem, toolSystem),
                *host, dialogs, 0, 0};
    startUp(os);
    line("osbit", Get_OSBIT(os));
    int failures = 0;
    // The steps share one process, so what one changes, such as a loaded library, is there for the
    // next.
    for (int i = 1; i < argc; ++i) {
        std::vector<std::string> f = fields(win32::narrow(argv[i]));
        try {
            run(os, f);
        } catch (const Failure& e) {
            ++failures;
            // The key uses the third field, else the second, else nothing: a failed read|Sub|Name
            // prints under "read:Name", a failed probe under "probe:".
            line(f[0] + ":" + (f.size() > 2 ? f[2] : f.size() > 1 ? f[1] : ""),
                 "fail:" + std::to_string(e.number()) + ":" + hex(e.description()));
        }
    }
    ::LocalFree(argv);
    return failures ? 1 : 0;
}
