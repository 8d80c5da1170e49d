// Single keys of profile-string files, with the program's strict policy: a key
// that is missing, or a write that fails, ends the program after a message.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sysaccess/session.hpp"

namespace tarvik {

// A profile file whose keys are read: its bytes are read once, decide its form
// once, and every key is found in them; the service reads only a file whose
// bytes cannot be read.
class ProfileFile {
public:
    ProfileFile(Session& os, std::string path);
    // At most length - 1 bytes of the value. A missing key (or section, or file)
    // ends the program with its message; a key that is present but empty reads
    // as the empty text.
    std::string read(const std::string& section, const std::string& key, int32_t length) const;
    // The same for a key that may be missing: nullopt then, and no end.
    std::optional<std::string> readOptional(const std::string& section, const std::string& key,
                                            int32_t length) const;

private:
    Session& os_;
    std::string path_;
    std::optional<std::string> text_;  // the file as UTF-8, when its bytes could be read
};

// How a profile file's bytes are read. A signature decides (UTF-16 LE, UTF-8);
// without one the file is UTF-8 only when it is valid UTF-8 that reads as text on
// this code page (see profileText), else the code page's. Refused: too large, UTF-8 with damage, or
// neither form; `text` then says which, and where.
struct ProfileText {
    enum class Form { CodePage, Unicode, Refused } form;
    std::string text;  // Unicode: the file as UTF-8
};
ProfileText profileText(const AnsiCodec& ansi, std::span<const uint8_t> bytes);

// One key of such a text as the profile-string service reads it: "[section]"
// headers and "key=value" lines, names in any ASCII case, blanks around names
// and values dropped, one pair of matching quotes around a value taken off; the
// first section of that name and its first such key count. nullopt when the
// section or the key is not there.
std::optional<std::string> profileValue(std::string_view text, std::string_view section,
                                        std::string_view key);

using ProfileKeys = std::vector<std::pair<std::string, std::string>>;

// A whole profile file of one section in the code page, as the profile-string
// service writes one key after another into an empty file: "[section]", then
// "key=value", each line ended by CR LF.
std::string profileFileText(Session& os, const std::string& section, const ProfileKeys& keys);

}  // namespace tarvik
