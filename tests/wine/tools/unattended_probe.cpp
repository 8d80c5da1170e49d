// Helpers of the unattended-mode tests, printing UTF-8 lines "name=value".
//   unattended_probe.exe describe <number>
//       prints the system's description of an error number.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win32/win32.hpp"

int main(int argc, char** argv) {
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "describe" && argc > 2) {
        std::printf("description=%s\n", tarvik::win32::describe(std::strtoul(argv[2], nullptr, 10)).c_str());
        return 0;
    }
    std::fprintf(stderr, "usage: unattended_probe describe <n>\n");
    return 2;
}
