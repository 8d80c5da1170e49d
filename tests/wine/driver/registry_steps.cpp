// Registry values through the program's own operations, and the host probe.
//   Read_REG KEY NAME            {"value": {"text": ...} | {"i32": N} | {"bytes": HEX} | {"empty": true}}
//   Write_REG KEY NAME KIND DATA KIND: text expand hex i16 i32 u8 bin bool (hex and bin take hex bytes)
//   Delete_REG KEY NAME
//   raw_value KEY NAME           type, size and the ANSI bytes as RegQueryValueExA gives them
//   Has_API FUNCTION LIBRARY     and whether the library was loaded before and after
//   load_library LIBRARY         LoadLibraryA, kept loaded
//   system_file NAME             writes %WINDIR%\SYSTEM32\NAME through the current redirection
//   redirect                     probe step 4
//   probe                        probe steps 1, 2, 3's test and 5
//   unload_hive NAME             RegUnLoadKey of HKLM\NAME, as another process may do to ours
// KEY is below HKLM.
#include <windows.h>

#include "platform/win32/win32.hpp"
#include "profile/profile.hpp"
#include "support/test_steps.hpp"
#include "sysaccess/probe.hpp"
#include "sysaccess/registry.hpp"
#include "tests/wine/driver/driver.hpp"

namespace tarvik::driver {
namespace {

std::string unhex(const std::string& text) {
    std::string out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return out;
}

REG_Value parseValue(const std::string& kind, const std::string& data) {
    if (kind == "text" || kind == "expand") return data;
    if (kind == "hex") return unhex(data);
    if (kind == "i16") return static_cast<int16_t>(std::stoi(data));
    if (kind == "i32") return static_cast<int32_t>(std::stol(data));
    if (kind == "u8") return static_cast<uint8_t>(std::stoi(data));
    if (kind == "bin") {
        std::string bytes = unhex(data);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    if (kind == "bool") return Boolean{true};
    throw Failure(-1, "no such kind: " + kind);
}

std::string valueJson(const REG_Value& value) {
    struct {
        std::string operator()(std::monostate) const { return "{\"empty\": true}"; }
        std::string operator()(uint8_t x) const { return "{\"u8\": " + std::to_string(x) + "}"; }
        std::string operator()(int16_t x) const { return "{\"i16\": " + std::to_string(x) + "}"; }
        std::string operator()(int32_t x) const { return "{\"i32\": " + std::to_string(x) + "}"; }
        std::string operator()(const std::string& s) const { return "{\"text\": " + harness::quoted(s) + "}"; }
        std::string operator()(const std::vector<uint8_t>& b) const {
            return "{\"bytes\": \"" + hex(std::string(b.begin(), b.end())) + "\"}";
        }
        std::string operator()(Boolean) const { return "{\"boolean\": true}"; }
        std::string operator()(Real) const { return "{\"real\": true}"; }
    } visitor;
    return std::visit(visitor, value);
}

bool loaded(const std::string& library) { return GetModuleHandleA(library.c_str()) != nullptr; }

void rawValue(Context& c, Arguments a, Record& out) {
    win32::UniqueKey key;
    LONG r = RegOpenKeyExA(HKEY_LOCAL_MACHINE, c.os.ansi.toAnsi(a[0]).c_str(), 0,
                           accessMask(c.os, KEY_QUERY_VALUE), key.put());
    if (r != ERROR_SUCCESS) throw win32::systemFailure(r);
    std::string name = c.os.ansi.toAnsi(a[1]);
    DWORD type = 0, size = 0;
    r = RegQueryValueExA(key.get(), name.c_str(), nullptr, &type, nullptr, &size);
    std::string data(size, '\0');
    if (r == ERROR_SUCCESS && size)
        r = RegQueryValueExA(key.get(), name.c_str(), nullptr, &type,
                             reinterpret_cast<BYTE*>(data.data()), &size);
    if (r != ERROR_SUCCESS) throw win32::systemFailure(r);
    out.number("type", type).number("size", size).text("bytes", hex(data.substr(0, size)));
}

void systemFile(Context&, Arguments a, Record&) {
    std::wstring path = win32::widen(
        joinPath(win32::narrow(_wgetenv(L"WINDIR")), std::string(kSystem32Suffix) + a[0]));
    win32::UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) throw win32::lastErrorFailure();
    DWORD written = 0;
    if (!WriteFile(file.get(), a[0].data(), static_cast<DWORD>(a[0].size()), &written, nullptr))
        throw win32::lastErrorFailure();
}

void unloadHive(Context&, Arguments a, Record&) {
    auto machine = win32::makeInstallations();
    machine->enablePrivilege("SeRestorePrivilege");
    machine->unloadHive(a[0]);
}

const Steps registrySteps{
    {"Read_REG", 2,
     [](Context& c, Arguments a, Record& out) {
         out.json("value", valueJson(Read_REG(c.os, kHkeyLocalMachine, a[0], a[1])));
     }},
    {"Write_REG", 4,
     [](Context& c, Arguments a, Record&) {
         Write_REG(c.os, kHkeyLocalMachine, a[0], a[1], parseValue(a[2], a[3]), a[2] == "expand" ? 1 : 0);
     }},
    {"Delete_REG", 2, [](Context& c, Arguments a, Record&) { Delete_REG(c.os, kHkeyLocalMachine, a[0], a[1]); }},
    {"raw_value", 2, rawValue},
    {"Has_API", 2,
     [](Context& c, Arguments a, Record& out) {
         bool before = loaded(a[1]);
         bool found = Has_API(c.os, a[0], a[1]);
         out.flag("loaded_before", before).flag("found", found).flag("loaded_after", loaded(a[1]));
     }},
    {"load_library", 1,
     [](Context&, Arguments a, Record& out) {
         bool before = loaded(a[0]);
         out.flag("loaded_before", before).flag("loaded", LoadLibraryA(a[0].c_str()) != nullptr);
     }},
    {"system_file", 1, systemFile},
    {"redirect", 0, [](Context& c, Arguments, Record&) { disableRedirection(c.os); }},
    {"unload_hive", 1, unloadHive},
    {"probe", 0,
     [](Context& c, Arguments, Record& out) {
         float v = probeVersion(c.os, kWindowsNtCurrentVersionKey);
         out.text("version", formatNumber(v))
             .text("description", probeDescription(c.os, kWindowsNtCurrentVersionKey, v))
             .flag("supported", isSupportedVersion(v))
             .flag("logon_off", probeLogonScreenOff(v));
     }},
};

}  // namespace
}  // namespace tarvik::driver
