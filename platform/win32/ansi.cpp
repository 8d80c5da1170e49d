/*
 * Converts text between UTF-8 and the process's ANSI code page, with UTF-16 as the step between.
 * The codec class chains the free conversion functions, so a failed narrowing surfaces as the
 * exception narrowAnsi throws, while the choices that depend on the code page come from
 * narrowArguments and characterBytes.
 */
#include "platform/rules.hpp"
#include "platform/win32/win32.hpp"

namespace tarvik::win32 {

std::wstring widenAnsi(std::string_view ansi) {
    // A zero length makes the conversion call fail, so empty text is answered here.
    if (ansi.empty()) return {};
    int length = static_cast<int>(ansi.size());
    // The first call only measures; with an explicit length the count includes no added NUL.
    int n = ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), length, nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), length, wide.data(), n);
    return wide;
}

// The one conversion to the ANSI code page: the registry, the profile files, the
// environment, export names, the error log and the debugger's text all come here.
std::string narrowAnsi(std::wstring_view wide) {
    if (wide.empty()) return {};
    const NarrowArguments call = narrowArguments(::GetACP());
    int length = static_cast<int>(wide.size());
    int n = ::WideCharToMultiByte(CP_ACP, call.flags, wide.data(), length, nullptr, 0,
                                  call.defaultCharacter, nullptr);
    // The input is not empty here, so 0 can only mean failure.
    if (n <= 0) throw lastErrorFailure();
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_ACP, call.flags, wide.data(), length, out.data(), n,
                          call.defaultCharacter, nullptr);
    return out;
}

namespace {

class Win32Ansi : public AnsiCodec {
public:
    std::string toAnsi(std::string_view utf8) const override { return narrowAnsi(widen(utf8)); }
    std::string fromAnsi(std::string_view ansi) const override { return narrow(widenAnsi(ansi)); }
    bool isLeadByte(unsigned char byte) const override { return ::IsDBCSLeadByte(byte) != FALSE; }
    size_t characterBytes(unsigned char lead) const override {
        return tarvik::characterBytes(::GetACP(), lead, isLeadByte(lead));
    }
};

}  // namespace

std::unique_ptr<AnsiCodec> makeAnsiCodec() { return std::make_unique<Win32Ansi>(); }

}  // namespace tarvik::win32
