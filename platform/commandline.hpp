// The program's own path at the head of a command line, as Windows' C run-time
// tells it from the arguments.
#pragma once

#include <string>
#include <string_view>

namespace tarvik {

// The arguments of a whole command line: what follows the program's path and
// the blanks (spaces, tabs) after it. Blanks before the path are skipped too. A
// path that begins with a quote ends at the next quote, whatever follows it
// ("C:\Tarvik\Tarvik.exe"/AUTO gives /AUTO), as CommandLineToArgvW takes it;
// any other path ends at the first blank outside quotes (C:\"my dir"\Tarvik.exe).
// Works on UTF-8 as on UTF-16 text: only ASCII counts.
std::string argumentsOf(std::string_view commandLine);

}  // namespace tarvik
