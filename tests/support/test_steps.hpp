// Operations in the program's own terms that only the tests use: to read the
// switches as the entry does, to write one profile key and to delete one
// registry value through the same services the program uses.
#pragma once

#include <memory>
#include <string>

#include "sysaccess/commandline.hpp"
#include "sysaccess/ending.hpp"
#include "sysaccess/regimes.hpp"
#include "sysaccess/registry.hpp"
#include "sysaccess/session.hpp"

namespace tarvik {

// The process's own switches, as the entry reads them; sets os.quiet for
// -QUIET anywhere on the line.
inline Switches readSwitches(Session& os) {
    Switches s = readCommandLine(os.system.commandArguments());
    os.quiet = s.quiet;
    return s;
}

// A refused write ends the program, with the message "写入失败".
inline void Write_INI(Session& os, const std::string& section, const std::string& key,
                      const std::string& value, const std::string& path) {
    if (os.profiles.writeString(os.ansi.toAnsi(section), os.ansi.toAnsi(key), os.ansi.toAnsi(value),
                                path))
        return;
    endAfterMessage(os, kEndProfileWrite, "写入失败", kIconExclamation, "消息");
}

// Deleting from a key that is not there does nothing; a value that is not
// there is a refusal (70), unlike deleteValueIfPresent.
inline void Delete_REG(Session& os, uint32_t root, const std::string& subkey, const std::string& name) {
    std::unique_ptr<RegistryKey> key = keyToDeleteFrom(os, root, subkey);
    if (!key) return;
    int32_t result = key->deleteValue(os.ansi.toAnsi(name));
    key.reset();
    if (result != 0) throw Failure(kRegistryWriteError, kRegistryDeleteText);
}

}  // namespace tarvik
