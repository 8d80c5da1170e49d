#include "startup/crash.hpp"

#include <windows.h>

#include "platform/win32/win32.hpp"
#include "sysaccess/errorlog.hpp"

namespace tarvik {

namespace {

constexpr DWORD kUnhandledException = 574;  // ERROR_UNHANDLED_EXCEPTION, for a crash without a record

Session* volatile services = nullptr;
volatile LONG entered = 0;

std::string hexNumber(uint64_t value, int digits) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out = "0x";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 15];
    return out;
}

// Allocates (the log is written with the program's own code): a crash in the
// heap may fault again in here, and that second fault finds `entered` set and
// only ends the process.
LONG WINAPI onCrash(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info ? info->ExceptionRecord : nullptr;
    const DWORD code = record ? record->ExceptionCode : kUnhandledException;
    if (::InterlockedExchange(&entered, 1) == 0) {
        try {
            std::vector<std::string> unloaded;
            win32::unloadHeldHives(&unloaded);
            if (Session* os = services) {
                const uintptr_t address = record ? reinterpret_cast<uintptr_t>(record->ExceptionAddress) : 0;
                appendErrorLog(*os, os->logHostText ? *os->logHostText : std::string(),
                               Failure(static_cast<int32_t>(code), crashDescription(code, address, unloaded)));
            }
        } catch (...) {
        }
    }
    ::TerminateProcess(::GetCurrentProcess(), code);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

std::string crashDescription(uint32_t code, uintptr_t address, const std::vector<std::string>& unloaded) {
    std::string text = "程序异常终止：异常代码 " + hexNumber(code, 8) + "，地址 " +
                       hexNumber(address, sizeof(uintptr_t) * 2);
    for (const std::string& name : unloaded) text += "；已卸载目标的注册表 HKEY_LOCAL_MACHINE\\" + name;
    return text;
}

CrashFilter::CrashFilter(Session& os) {
    services = &os;
    ::SetUnhandledExceptionFilter(onCrash);
}

CrashFilter::~CrashFilter() { services = nullptr; }

}  // namespace tarvik
