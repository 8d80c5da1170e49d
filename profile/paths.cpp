/*
 * Builds the program's path strings and backup stamps by text alone, never asking the file system.
 * Joined paths all pass through one rule for doubled backslashes, so callers need not check
 * whether a folder already ends in one.
 */
#include <string>

#include "platform/text.hpp"
#include "profile/profile.hpp"

namespace tarvik {

// Halves runs in a single pass: three backslashes inside a path leave two, so a second call can
// still change the result.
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

// Adds no separator: the suffix must bring its own backslash.
std::string joinPath(std::string_view base, std::string_view suffix) {
    std::string whole(base);
    whole += suffix;
    return applyPathRule(whole);
}

std::string fileIn(std::string_view folder, std::string_view name) {
    std::string whole(folder);
    whole += '\\';
    whole += name;
    return applyPathRule(whole);
}

std::string systemLogoFile(std::string_view windowsFolder) {
    return fileIn(joinPath(windowsFolder, kSystem32Suffix), kLogoFileName);
}

bool samePath(std::string_view a, std::string_view b) {
    return equalIgnoringCase(applyPathRule(a), applyPathRule(b));
}

std::string backupStamp(int year, int month, int day, int hour, int minute, int second) {
    // printf's %0<width>d: the sign, then zeros up to the width.
    auto part = [](int value, size_t width) {
        const std::string sign = value < 0 ? "-" : "";
        // Widened before negation, since the lowest int has no positive int counterpart.
        const std::string digits = std::to_string(value < 0 ? -static_cast<long long>(value) : value);
        const size_t used = sign.size() + digits.size();
        return sign + std::string(used < width ? width - used : 0, '0') + digits;
    };
    // Zero padding makes text order match time order: 2024, 3, 7, 9, 5, 2 gives "20240307-090502".
    return part(year, 4) + part(month, 2) + part(day, 2) + "-" + part(hour, 2) + part(minute, 2) +
           part(second, 2);
}

}  // namespace tarvik
