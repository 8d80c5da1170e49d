// The entry's last resort, on the real platform.
//   hold_target WINDOWS-FOLDER  the target's hive loaded as the entry loads it, held until the end
//   crash_filter                the entry's unhandled-exception filter
//   crash                       an access violation that nothing handles
#include <cstdint>
#include <memory>

#include "platform/win32/win32.hpp"
#include "startup/crash.hpp"
#include "sysaccess/target.hpp"
#include "tests/wine/driver/driver.hpp"

namespace tarvik::driver {
namespace {

void holdTarget(Context& c, Arguments a, Record& out) {
    static std::unique_ptr<Installations> machine = win32::makeInstallations();
    static std::unique_ptr<HeldHive> held;
    held = std::make_unique<HeldHive>(c.os, *machine, a[0]);
    out.text("name", held->name());
}

void crash(Context&, Arguments, Record&) {
    // The top of the address space is never the program's (Wine may map page 0).
    volatile int* volatile nowhere = reinterpret_cast<volatile int*>(~uintptr_t{0} - 15);
    *nowhere = 1;
}

const Steps steps{
    {"hold_target", 1, holdTarget},
    {"crash_filter", 0, [](Context& c, Arguments, Record&) { installCrashFilter(c.os); }},
    {"crash", 0, crash},
};

}  // namespace
}  // namespace tarvik::driver
