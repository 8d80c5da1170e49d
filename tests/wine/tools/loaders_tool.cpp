// Drives the two loaders and the profile-file keys on the real platform and
// prints the window's members as UTF-8 "name=value" lines.
//   loaders_tool.exe COMMAND... where COMMAND is one of
//     read_ini SECTION KEY LENGTH PATH     write_ini SECTION KEY VALUE PATH
//     input_reg    input_ini PATH    set_boxes C M    default_logo TARVIK_EXE    dump
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "form/form.hpp"
#include "platform/win32/win32.hpp"
#include "profile/loaders.hpp"
#include "profile/profile.hpp"
#include "resources/resource_ids.hpp"
#include "sysaccess/ini.hpp"
#include "sysaccess/probe.hpp"
#include "sysaccess/regimes.hpp"
#include "ui/commands.hpp"

namespace {

using namespace tarvik;

// Keeps each value on a single output line by writing line breaks as visible escapes: "a", CR, LF,
// "b" comes out as a\r\nb. Backslashes already in the value pass through unchanged.
void line(const std::string& name, const std::string& value) {
    std::string text = name + "=";
    for (char c : value) {
        if (c == '\n') text += "\\n";
        else if (c == '\r') text += "\\r";
        else text += c;
    }
    text += "\n";
    // Written by length, because a value may contain a NUL at which printf's %s would stop.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

std::string pictureText(const PictureRef& picture) {
    if (!picture) return "none";
    return std::to_string(picture->width()) + "x" + std::to_string(picture->height());
}

// Prints the members in a fixed order. The closing end_of_dump line separates the results when
// dump is given more than once.
void dump(Tarvik& w) {
    line("T_logo", w.T_logo.text);
    line("T_Manufacturer", w.T_Manufacturer.text);
    line("T_Model", w.T_Model.text);
    line("T_SupportHours", w.T_SupportHours.text);
    line("T_SupportPhone", w.T_SupportPhone.text);
    line("T_SupportURL", w.T_SupportURL.text);
    line("T_Owner", w.T_Owner.text);
    line("T_Organization", w.T_Organization.text);
    line("T_LogonUI", w.T_LogonUI.text);
    line("Back_Path", w.Back_Path);
    line("C_CLogonUI", std::to_string(w.C_CLogonUI.value()));
    line("C_MLogonUI", std::to_string(w.C_MLogonUI.value()));
    line("preview", pictureText(w.P_LOGO[0].picture));
    // The first test makes an empty preview print 0 even when the default slot is empty as well.
    line("preview_is_default",
         w.P_LOGO[0].picture && w.P_LOGO[0].picture == w.P_LOGO[1].picture ? "1" : "0");
    line("end_of_dump", "");
}

// Copies the resource into a vector, since the bytes belong to the mapped module and must not be
// used once it is released. Unlike a null result, the exceptions carry the reason to the command
// loop, which prints it.
std::vector<uint8_t> resourceOf(const std::string& program, int id) {
    win32::UniqueModule module(::LoadLibraryExW(win32::widen(program).c_str(), nullptr,
                                                LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    if (!module) throw win32::lastErrorFailure();
    HRSRC found = ::FindResourceW(module.get(), MAKEINTRESOURCEW(id), L"CUSTOM");
    HGLOBAL loaded = found ? ::LoadResource(module.get(), found) : nullptr;
    const void* data = loaded ? ::LockResource(loaded) : nullptr;
    if (!data) throw win32::lastErrorFailure();
    auto* bytes = static_cast<const uint8_t*>(data);
    return {bytes, bytes + ::SizeofResource(module.get(), found)};
}

// Leaves out the program name, so index 0 is the first command. CommandLineToArgvW returns a
// single block, and one LocalFree releases the array and its strings.
std::vector<std::string> arguments() {
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> out;
    for (int i = 1; i < count; ++i) out.push_back(win32::narrow(wide[i]));
    ::LocalFree(wide);
    return out;
}

}  // namespace

int main() {
    std::vector<std::string> args = arguments();
    win32::Platform platform;
    Services& os = platform.services();
    // A Failure during start-up does not stop the tool; the commands still run with whatever was
    // set up.
    attempt([&] { startUp(os); });
    Tarvik w(os);
    connectHandlers(w);
    // The start sequence is not run here, so the registry paths are filled in by hand before the
    // first command.
    w.REG_Path = {kOemInformationKey, kWindowsNtCurrentVersionKey, kLogonBackgroundKey};
    // Falls back to the direct host call when disableRedirection fails on a 64-bit system. While
    // redirection is on, a 32-bit process that opens System32 is sent to SysWOW64 instead.
    if (!attempt([&] { disableRedirection(os); }) && os.OS_Bit == 64) os.host.disableFsRedirection();
    line("OS_Bit", std::to_string(os.OS_Bit));

    auto need = [&](size_t i, size_t n) {
        // i is the index just after the command word, and the test amounts to i + n > args.size().
        // For "read_ini A B 10" the size is 4, i is 1 and n is 4, so 5 >= 5 reports the missing
        // path; with the path the size is 5 and 5 >= 6 lets it through.
        if (i + n >= args.size() + 1) {
            line("error", "missing arguments for " + args[i - 1]);
            std::exit(2);
        }
    };
    for (size_t i = 0; i < args.size();) {
        // Steps past the command word only; a command with operands moves i past them itself.
        const std::string command = args[i++];
        try {
            if (command == "read_ini") {
                need(i, 4);
                std::string value = Read_INI(os, args[i], args[i + 1], std::stoi(args[i + 2]), args[i + 3]);
                i += 4;
                line("read", value);
                // Counts bytes in the ANSI code page, not in the UTF-8 printed above. Two Chinese
                // characters count as 4 under code page 936, though they take 6 bytes in UTF-8.
                line("read_bytes", std::to_string(os.ansi.toAnsi(value).size()));
            } else if (command == "write_ini") {
                need(i, 4);
                Write_INI(os, args[i], args[i + 1], args[i + 2], args[i + 3]);
                i += 4;
                line("written", "1");
            } else if (command == "input_reg") {
                Input_REG(w);
                line("input_reg", "done");
            } else if (command == "input_ini") {
                need(i, 1);
                // i moves past PATH while the argument is being prepared, so it already points at
                // the next command if Input_INI throws.
                Input_INI(w, args[i++]);
                line("input_ini", "done");
            } else if (command == "set_boxes") {
                need(i, 2);
                w.C_CLogonUI.setValue(std::stoi(args[i]));
                w.C_MLogonUI.setValue(std::stoi(args[i + 1]));
                i += 2;
            } else if (command == "default_logo") {
                // The tool carries no resources of its own: the design's logo comes
                // from the program's, as the window's constructor would load it.
                need(i, 1);
                // Fills only the default slot. The preview in P_LOGO[0] stays as it was until a
                // later command changes it.
                w.P_LOGO[1].picture = os.pictures.loadBytes(resourceOf(args[i++], TARVIK_DEFAULT_LOGO));
                line("default_logo", pictureText(w.P_LOGO[1].picture));
            } else if (command == "dump") {
                dump(w);
            } else {
                // An unknown word ends the tool with exit code 2, so the commands after it do not
                // run.
                line("error", "unknown command " + command);
                return 2;
            }
        } catch (const Failure& f) {
            line("failure", std::to_string(f.number()) + " " + f.description());
        }
    }
    // Shows that the loop reached the end of the arguments; the line is absent after an early
    // exit.
    line("finished", "1");
    return 0;
}
