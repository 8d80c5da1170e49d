// Module2: the common file dialogs over one shared OPENFILENAME record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sysaccess/session.hpp"

namespace tarvik {

// The one record both dialogs fill. Its texts are program texts (UTF-8); every
// call converts them to ANSI and back, so what the last dialog left (the filter
// index, the buffers, the offsets) is where the next one starts.
extern OpenFileNameRecord OFN_Record;

// The dialog's whole file buffer after OK (path, NUL, the buffer's rest); " " after
// Cancel or a failed dialog. `size` is the buffer's size in ANSI bytes, NUL included.
std::string Open_FILE(const AnsiCodec& ansi, CommonDialogs& dialogs, uintptr_t owner,
                      const std::string& title, const std::string& filter, uint32_t flags,
                      int32_t size);
std::string Open_FILE(Session& os, uintptr_t owner, const std::string& title,
                      const std::string& filter, uint32_t flags, int32_t size);

}  // namespace tarvik
