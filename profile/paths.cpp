#include <cstdio>

#include "profile/profile.hpp"

namespace tarvik {

std::string applyPathRule(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    size_t i = 0;
    // A network path keeps its leading pair, or it would name a folder of the
    // current drive instead of the share.
    if (path.substr(0, 2) == "\\\\") {
        out = "\\\\";
        i = 2;
    }
    while (i < path.size()) {
        if (path[i] == '\\' && i + 1 < path.size() && path[i + 1] == '\\') {
            out += '\\';
            i += 2;
        } else {
            out += path[i++];
        }
    }
    return out;
}

std::string joinPath(std::string_view base, std::string_view suffix) {
    std::string whole(base);
    whole += suffix;
    return applyPathRule(whole);
}

std::string backupStamp(int year, int month, int day, int hour, int minute, int second) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", year, month, day, hour, minute,
                  second);
    return text;
}

}  // namespace tarvik
