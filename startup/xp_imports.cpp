// winpthread, which the C++ run-time brings in, waits with GetTickCount64, which
// XP's kernel32 lacks: the loader would refuse the whole program before it could
// say that the host is not supported. Its import slot is defined here instead,
// with an entry that finds the real one at run time. This must be an object of
// the executable itself, so that the slot exists before the libraries are read.
#include <windows.h>

namespace {

ULONGLONG WINAPI tickCount64() {
    using Entry = ULONGLONG(WINAPI*)();
    static const Entry real = reinterpret_cast<Entry>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetTickCount64")));
    if (real) return real();
    return ::GetTickCount();  // XP: wraps after 49 days; only timed waits read it
}

}  // namespace

extern "C" {
extern void* const tarvikGetTickCount64Slot __asm__("__imp__GetTickCount64@0");
void* const tarvikGetTickCount64Slot = reinterpret_cast<void*>(&tickCount64);
}
