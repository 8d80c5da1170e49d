#include "platform/win32/win32.hpp"

namespace tarvik::win32 {

std::wstring widenAnsi(std::string_view ansi) {
    if (ansi.empty()) return {};
    int length = static_cast<int>(ansi.size());
    int n = ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), length, nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), length, wide.data(), n);
    return wide;
}

std::string narrowAnsi(std::wstring_view wide) {
    if (wide.empty()) return {};
    int length = static_cast<int>(wide.size());
    int n = ::WideCharToMultiByte(CP_ACP, 0, wide.data(), length, nullptr, 0, "?", nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, wide.data(), length, out.data(), n, "?", nullptr);
    return out;
}

namespace {

class Win32Ansi : public AnsiCodec {
public:
    std::string toAnsi(std::string_view utf8) const override { return narrowAnsi(widen(utf8)); }
    std::string fromAnsi(std::string_view ansi) const override { return narrow(widenAnsi(ansi)); }
    bool isLeadByte(unsigned char byte) const override { return ::IsDBCSLeadByte(byte) != FALSE; }
};

}  // namespace

std::unique_ptr<AnsiCodec> makeAnsiCodec() { return std::make_unique<Win32Ansi>(); }

}  // namespace tarvik::win32
