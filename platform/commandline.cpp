#include "platform/commandline.hpp"

#include "platform/text.hpp"

namespace tarvik {

std::string argumentsOf(std::string_view line) {
    size_t at = 0;
    while (at < line.size() && isBlank(line[at])) ++at;
    if (at < line.size() && line[at] == '"') {
        // A quoted path ends at its closing quote, a blank after it or not:
        // "C:\Tarvik\Tarvik.exe"/AUTO has /AUTO as its first argument.
        const size_t close = line.find('"', at + 1);
        at = close == std::string_view::npos ? line.size() : close + 1;
    } else {
        bool quoted = false;
        for (; at < line.size(); ++at) {
            if (line[at] == '"') quoted = !quoted;
            else if (!quoted && isBlank(line[at])) break;
        }
    }
    while (at < line.size() && isBlank(line[at])) ++at;
    return std::string(line.substr(at));
}

}  // namespace tarvik
