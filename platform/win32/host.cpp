#include "platform/rules.hpp"
#include "platform/win32/win32.hpp"

#include <commctrl.h>

namespace tarvik::win32 {

namespace {

// Module and export names are plain ASCII; the A entry points take them as they are.
std::string ansiName(const std::string& utf8) { return narrowAnsi(widen(utf8)); }

// Loading comctl32 costs more than a whole unattended run (its start-up brings
// in theming and the display), and its classes serve only the window; so the
// registration asked for at start is made when the first window is built.
struct PendingControls {
    bool asked = false;
    INITCOMMONCONTROLSEX record{};
};
auto initControls() {
    static const auto entry =
        lateEntry<decltype(&::InitCommonControlsEx)>(L"comctl32.dll", "InitCommonControlsEx");
    return entry;
}
PendingControls& pendingControls() {
    static PendingControls pending;
    return pending;
}

// The thread's redirection, where kernel32 has it (64-bit Windows). Both entries
// are looked up once, for the probe and for every file call in the Windows folder.
struct RedirectionEntries {
    BOOL(WINAPI* off)(PVOID*) = kernelEntry<BOOL(WINAPI*)(PVOID*)>("Wow64DisableWow64FsRedirection");
    BOOL(WINAPI* on)(PVOID) = kernelEntry<BOOL(WINAPI*)(PVOID)>("Wow64RevertWow64FsRedirection");
};

const RedirectionEntries& redirectionEntries() {
    static const RedirectionEntries entries;
    return entries;
}

class Win32Redirection final : public Redirection {
public:
    bool turnOff() override {
        const auto entry = redirectionEntries().off;
        return entry && entry(&previous_) != FALSE;
    }
    void turnOn() override {
        if (const auto entry = redirectionEntries().on) entry(previous_);
    }

private:
    PVOID previous_ = nullptr;
};

class Win32Host : public Host {
public:
    explicit Win32Host(NativePaths& paths) : paths_(paths) {}

    void* moduleHandle(const std::string& library) override {
        return ::GetModuleHandleA(ansiName(library).c_str());
    }

    void* loadLibraryEx(const std::string& library, uint32_t flags) override {
        return loadSystemLibrary(widen(library).c_str(), flags);
    }

    void* procedureAddress(void* module, const std::string& name) override {
        return reinterpret_cast<void*>(
            ::GetProcAddress(static_cast<HMODULE>(module), ansiName(name).c_str()));
    }

    void freeLibrary(void* module) override { ::FreeLibrary(static_cast<HMODULE>(module)); }

    uint16_t nativeProcessorArchitecture() override {
        using Wow64Process2 = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
        if (auto entry = kernelEntry<Wow64Process2>("IsWow64Process2")) {
            USHORT process = 0, native = 0;
            if (entry(::GetCurrentProcess(), &process, &native))
                if (auto architecture = architectureOfMachine(native)) return *architecture;
        }
        using Entry = void(WINAPI*)(LPSYSTEM_INFO);
        auto entry = kernelEntry<Entry>("GetNativeSystemInfo");
        if (!entry) throw systemFailure(ERROR_PROC_NOT_FOUND);
        SYSTEM_INFO info{};
        entry(&info);
        return info.wProcessorArchitecture;
    }

    bool initCommonControls(uint32_t size, uint32_t classes) override {
        INITCOMMONCONTROLSEX record{size, classes};
        // Already loaded, it costs nothing more: register now.
        if (::GetModuleHandleW(L"comctl32.dll")) return initControls()(&record) != FALSE;
        pendingControls() = {true, record};
        return true;
    }

    bool disableFsRedirection() override {
        paths_.enable();
        return redirectionEntries().off != nullptr;
    }

private:
    NativePaths& paths_;
};

}  // namespace

void registerCommonControls() {
    PendingControls& pending = pendingControls();
    if (std::exchange(pending.asked, false)) initControls()(&pending.record);
}

std::unique_ptr<Host> makeHost(NativePaths& paths) { return std::make_unique<Win32Host>(paths); }
std::unique_ptr<Redirection> makeRedirection() { return std::make_unique<Win32Redirection>(); }

}  // namespace tarvik::win32
