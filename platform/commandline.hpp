// The program's own path at the head of a command line, as Windows' C run-time
// tells it from the arguments.
#pragma once

#include <string>
#include <string_view>

namespace tarvik {

// The arguments of a whole command line: what follows the program's path and
// the blanks (spaces, tabs) after it. Blanks before the path are skipped too, and
// a quote opens or closes a quoted stretch anywhere in the path
// ("C:\Program Files\Tarvik\Tarvik.exe", C:\"my dir"\Tarvik.exe), so neither
// hides the first argument. Works on UTF-8 as on UTF-16 text: only ASCII counts.
std::string argumentsOf(std::string_view commandLine);

}  // namespace tarvik
