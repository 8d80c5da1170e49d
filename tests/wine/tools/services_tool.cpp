// Runs one run-time service in a process of its own, for the checks that
// depend on how the process was started. Prints UTF-8 "key=value" lines.
//   services_tool info
//   services_tool msgbox TEXT ICON TITLE
//   services_tool start COMMAND-LINE
//   services_tool savelogo PATH
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win32/win32.hpp"

#include <shellapi.h>

using namespace tarvik;

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::unique_ptr<System> system = win32::makeSystem();
    std::string mode = argc > 1 ? win32::narrow(argv[1]) : "info";
    try {
        if (mode == "info") {
            Version v = system->programVersion();
            std::printf("directory=%s\nname=%s\narguments=%s\nraw=%s\nversion=%d.%d.%d\n",
                        system->programDirectory().c_str(), system->programName().c_str(),
                        system->commandArguments().c_str(),
                        win32::narrow(GetCommandLineW()).c_str(), v.major, v.minor, v.revision);
        } else if (mode == "msgbox" && argc > 4) {
            system->messageBox(win32::narrow(argv[2]), _wtoi(argv[3]), win32::narrow(argv[4]));
            std::printf("closed\n");
        } else if (mode == "start" && argc > 3) {
            system->startProcess(win32::narrow(argv[2]), win32::narrow(argv[3]), SW_SHOWNORMAL);
            std::printf("started\n");
        } else if (mode == "savelogo" && argc > 2) {
            // As the program does on a 64-bit host: redirection off, then the logo.
            PVOID old = nullptr;
            Wow64DisableWow64FsRedirection(&old);
            win32::makePictures()->saveBitmap(nullptr, 120, 120, 0x00C08040, win32::narrow(argv[2]));
            std::printf("saved\n");
        } else {
            return 2;
        }
    } catch (const Failure& f) {
        std::printf("failure=%d %s\n", f.number(), f.description().c_str());
        return 1;
    }
    return 0;
}
