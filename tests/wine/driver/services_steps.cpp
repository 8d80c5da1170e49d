// The run-time services whose outcome depends on how the process was started.
//   program [WORD...]                 its folder, name, arguments, command line and version
//   message_box TEXT ICON TITLE       until someone presses OK
//   start_process PROGRAM COMMAND-LINE
//   save_bitmap PATH                  an empty 120 x 120 logo on the background 0x00C08040
//   describe NUMBER                   the system's description of an error number
#include <windows.h>

#include "platform/win32/win32.hpp"
#include "tests/wine/driver/driver.hpp"

namespace tarvik::driver {
namespace {

void program(Context& c, Arguments, Record& out) {
    Version v = c.os.system.programVersion();
    out.text("directory", c.os.system.programDirectory())
        .text("name", c.os.system.programName())
        .text("arguments", c.os.system.commandArguments())
        .text("command_line", win32::narrow(GetCommandLineW()))
        .text("version", std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
                             std::to_string(v.revision));
}

const Steps servicesSteps{
    {"program", kAllThatFollow, program},
    {"message_box", 3,
     [](Context& c, Arguments a, Record&) { c.os.system.messageBox(a[0], std::stoi(a[1]), a[2]); }},
    {"start_process", 2,
     [](Context& c, Arguments a, Record&) { c.os.system.startProcess(a[0], a[1], SW_SHOWNORMAL); }},
    {"save_bitmap", 1,
     [](Context& c, Arguments a, Record&) { c.os.pictures.saveBitmap(nullptr, 120, 120, 0x00C08040, a[0]); }},
    {"describe", 1,
     [](Context&, Arguments a, Record& out) {
         out.text("description", win32::describe(std::stoul(a[0])));
     }},
};

}  // namespace
}  // namespace tarvik::driver
