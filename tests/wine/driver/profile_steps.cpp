// The profile's operations on the form and on profile files.
//   ProfileRead SECTION KEY LENGTH PATH   {"text": ..., "bytes": its length in the ANSI code page}
//   Write_INI SECTION KEY VALUE PATH
//   Input_REG   Input_INI PATH   Save_OEM   Backup_OEM
#include "profile/apply.hpp"
#include "profile/backup.hpp"
#include "profile/loaders.hpp"
#include "support/test_steps.hpp"
#include "sysaccess/ini.hpp"
#include "tests/wine/driver/driver.hpp"

namespace tarvik::driver {
namespace {

const Steps profileSteps{
    {"ProfileRead", 4,
     [](Context& c, Arguments a, Record& out) {
         std::string value = ProfileFile(c.os, a[3]).read(a[0], a[1], std::stoi(a[2]));
         out.text("text", value).number("bytes", static_cast<int64_t>(c.os.ansi.toAnsi(value).size()));
     }},
    {"Write_INI", 4, [](Context& c, Arguments a, Record&) { Write_INI(c.os, a[0], a[1], a[2], a[3]); }},
    {"Input_REG", 0, [](Context& c, Arguments, Record&) { Input_REG(c.w); }},
    {"Input_INI", 1, [](Context& c, Arguments a, Record&) { Input_INI(c.w, a[0]); }},
    {"Save_OEM", 0, [](Context& c, Arguments, Record&) { Save_OEM(c.w); }},
    {"Backup_OEM", 0, [](Context& c, Arguments, Record&) { Backup_OEM(c.w); }},
};

}  // namespace
}  // namespace tarvik::driver
