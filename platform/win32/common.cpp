#include "platform/win32/win32.hpp"

#include <string>

namespace tarvik::win32 {

std::wstring widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string narrow(std::wstring_view wide) {
    if (wide.empty()) return {};
    int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                  nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                          nullptr, nullptr);
    return out;
}

void* kernelAddress(const char* name) {
    static const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    return kernel ? reinterpret_cast<void*>(::GetProcAddress(kernel, name)) : nullptr;
}

std::string describe(DWORD code) {
    wchar_t* text = nullptr;
    // The system allocates the text, so the parameter takes the address of the pointer and
    // LocalFree must follow; inserts stay unexpanded because no arguments are given.
    DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                   FORMAT_MESSAGE_IGNORE_INSERTS,
                               nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring description;
    if (n && text) description.assign(text, n);
    if (text) ::LocalFree(text);
    while (!description.empty() &&
           (description.back() == L'\r' || description.back() == L'\n' || description.back() == L' '))
        description.pop_back();
    if (description.empty()) return "系统错误 " + std::to_string(code);
    return narrow(description);
}

Failure systemFailure(DWORD code) {
    return Failure(static_cast<int32_t>(code), describe(code));
}

// Call it before another system call can overwrite the thread's last error.
Failure lastErrorFailure() { return systemFailure(::GetLastError()); }

// 0x80070005, for example, becomes plain error 5.
Failure hresultFailure(HRESULT hr, const char* fallbackDescription) {
    // Win32 errors wrapped in an HRESULT keep their own number and text.
    if (HRESULT_FACILITY(hr) == FACILITY_WIN32) return systemFailure(HRESULT_CODE(hr));
    std::string text = describe(static_cast<DWORD>(hr));
    // describe begins with this prefix when the system has no text for a number. The two literals
    // must stay the same, or fallbackDescription is no longer used.
    if (text.rfind("系统错误 ", 0) == 0) text = fallbackDescription;
    return Failure(static_cast<int32_t>(hr), text);
}

// Members are built in the order the class declares them, and later ones dereference earlier ones:
// redirection_ and system_ must come before nativePaths_, and that before the native wrappers and
// host_. services_ hands out the wrapped files, profiles and pictures, not the raw ones.
Platform::Platform()
    : ansi_(makeAnsiCodec()),
      registry_(makeRegistry()),
      profiles_(makeProfileStrings()),
      files_(makeFileSystem()),
      pictures_(makePictures()),
      system_(makeSystem()),
      redirection_(makeRedirection()),
      nativePaths_(*redirection_, *system_),
      nativeFiles_(nativePathFiles(*files_, nativePaths_)),
      nativeProfiles_(nativePathProfiles(*profiles_, nativePaths_)),
      nativePictures_(nativePathPictures(*pictures_, *files_, nativePaths_)),
      host_(makeHost(nativePaths_)),
      dialogs_(makeCommonDialogs()),
      installations_(makeInstallations()),
      services_{*ansi_,   *registry_, *nativeProfiles_, *nativeFiles_, *nativePictures_,
                *system_, *host_,     *dialogs_} {}

}  // namespace tarvik::win32
