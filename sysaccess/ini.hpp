// Single keys of profile-string files, with the program's strict policy: a key
// that is missing, or a write that fails, ends the program after a message.
#pragma once

#include <functional>
#include <string>

#include "platform/platform.hpp"

namespace tarvik {

// At most length - 1 bytes of the value. A missing key (or section, or file)
// ends the program with its message; a key that is present but empty reads as
// the empty text.
std::string Read_INI(Services& os, const std::string& section, const std::string& key,
                     int32_t length, const std::string& path);
// A refused write ends the program; with beforeRetry, that runs first and the
// write is tried once more.
void Write_INI(Services& os, const std::string& section, const std::string& key,
               const std::string& value, const std::string& path,
               const std::function<void()>& beforeRetry = {});

// What a profile file that cannot be written brings, wherever that is found out:
// the message "写入失败", then the end of the program.
[[noreturn]] void profileWriteFailed(Services& os);

}  // namespace tarvik
