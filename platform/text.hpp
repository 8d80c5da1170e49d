// ASCII text rules. Case as Windows compares names and switches: only a-z and
// A-Z fold, so the bytes of other scripts (UTF-8 here) stay as they are. Blanks
// as command lines and profile files have them: a space or a tab.
#pragma once

#include <string>
#include <string_view>

namespace tarvik {

inline bool isBlank(char c) { return c == ' ' || c == '\t'; }
// What the profile file's numbers may have between their characters.
inline bool isBlankOrBreak(char c) { return isBlank(c) || c == '\n' || c == '\r'; }

inline char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string upperAscii(std::string text) {
    for (char& c : text) c = upperAscii(c);
    return text;
}

inline bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (upperAscii(text[i]) != upperAscii(prefix[i])) return false;
    return true;
}

inline bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && startsWithIgnoringCase(a, b);
}

}  // namespace tarvik
