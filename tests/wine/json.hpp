// JSON text for the output of the harness's Windows programs.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace tarvik::harness {

// A JSON string of UTF-8 text.
inline std::string quoted(std::string_view utf8) {
    std::string out = "\"";
    for (unsigned char c : utf8) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace tarvik::harness
