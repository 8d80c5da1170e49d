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

bool samePath(std::string_view a, std::string_view b) {
    auto fold = [](std::string path) {
        for (char& c : path)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return path;
    };
    return fold(applyPathRule(a)) == fold(applyPathRule(b));
}

std::string backupStamp(int year, int month, int day, int hour, int minute, int second) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", year, month, day, hour, minute,
                  second);
    return text;
}

}  // namespace tarvik
