/*
 * Splits a command line with one index that only moves forward, past leading blanks, the path and
 * the blanks after it.
 */
#include "platform/commandline.hpp"

namespace tarvik {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string argumentsOf(std::string_view line) {
    size_t at = 0;
    while (at < line.size() && isBlank(line[at])) ++at;
    bool quoted = false;
    for (; at < line.size(); ++at) {
        // An unclosed quote runs to the end, leaving no arguments.
        if (line[at] == '"') quoted = !quoted;
        else if (!quoted && isBlank(line[at])) break;
    }
    while (at < line.size() && isBlank(line[at])) ++at;
    return std::string(line.substr(at));
}

}  // namespace tarvik
