// The entry's last resort, on the real platform.
//   hold_target WINDOWS-FOLDER  the target's hive loaded as the entry loads it, held until the end
//   crash_filter                the entry's unhandled-exception filter
//   crash_filter_gone           the filter of a session that has ended, whose memory
//                               a later session has taken
//   crash                       an access violation that nothing handles
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "platform/win32/win32.hpp"
#include "startup/crash.hpp"
#include "sysaccess/held_hive.hpp"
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

void crashFilterGone(Context& c, Arguments, Record&) {
    alignas(Session) static unsigned char place[sizeof(Session)];
    static const std::string stale = "已结束的会话";
    Session* ended = new (place) Session(c.os);
    {
        const CrashFilter filter(*ended);
    }
    ended->~Session();
    Session* later = new (place) Session(c.os);
    later->logHostText = &stale;
}

const Steps crashSteps{
    {"hold_target", 1, holdTarget},
    {"crash_filter", 0, [](Context& c, Arguments, Record&) {
         static std::optional<CrashFilter> filter;
         filter.emplace(c.os);
     }},
    {"crash_filter_gone", 0, crashFilterGone},
    {"crash", 0, crash},
};

}  // namespace
}  // namespace tarvik::driver
