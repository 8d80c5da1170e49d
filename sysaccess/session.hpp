// One run of the program: the platform's services and what the run has settled,
// the two values that the host probe fixes for every registry operation, how the
// program may end, and the offline Windows that is worked on, if any.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace tarvik {

class KeptFolders;

struct Session : Services {
    explicit Session(const Services& services, int16_t bits = 0, int16_t view = 0)
        : Services(services), OS_Bit(bits), REG_View(view) {}

    int16_t OS_Bit = 0;
    int16_t REG_View = 0;
    // -QUIET anywhere on the command line: nothing may wait for a person, so an end
    // that would show a message box writes it to the error log instead. Known from
    // the entry on.
    bool quiet = false;
    // What the error log's "系统：" line shows: the label L_OS as it stands (null
    // before a form exists).
    const std::string* logHostText = nullptr;
    std::optional<OfflineWindows> target = std::nullopt;
    // The folders held for the job or action under way (target.hpp).
    KeptFolders* kept = nullptr;
    // A file below a kept folder as this run read it whole (the backup's copy of
    // the background), which the apply's undo keeps instead of reading it again.
    // The path is forgotten with the folders; the bytes stay until the next such read.
    std::string readPath;
    std::vector<uint8_t> readBytes;
};

}  // namespace tarvik
