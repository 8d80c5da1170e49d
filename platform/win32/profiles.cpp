// The profile-string service through its wide entry points: a path outside the
// ANSI code page cannot pass the ANSI ones. The files stay in the ANSI code page
// either way (the service reads them so and writes new ones so).
#include <algorithm>

#include "platform/win32/win32.hpp"

namespace tarvik::win32 {

namespace {

// Values longer than this are cut here; the program reads at most 49 bytes.
constexpr DWORD kMaxValue = 1u << 16;

class WideProfileStrings : public ProfileStrings {
public:
    std::string getString(std::string_view section, std::string_view key, std::string_view def,
                          const std::string& path) override {
        const std::wstring s = widenAnsi(section), k = widenAnsi(key), d = widenAnsi(def);
        const std::wstring p = widen(path);
        std::wstring value(256, L'\0');
        for (;;) {
            DWORD n = ::GetPrivateProfileStringW(s.c_str(), k.c_str(), d.c_str(), value.data(),
                                                 static_cast<DWORD>(value.size()), p.c_str());
            // n is the size less one when the value did not fit.
            if (n + 1 < value.size() || value.size() >= kMaxValue) {
                value.resize(n);
                return narrowAnsi(value);
            }
            value.resize(value.size() * 2);
        }
    }

    std::optional<std::vector<uint8_t>> fileBytes(const std::string& path, size_t limit) override {
        // Windows opens no path of MAX_PATH or more without the long-path prefix,
        // and neither does the service; Wine would.
        const std::wstring name = widen(path);
        if (name.size() >= MAX_PATH) return std::nullopt;
        UniqueHandle file(::CreateFileW(name.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        LARGE_INTEGER size{};
        if (!file || !::GetFileSizeEx(file.get(), &size) || size.QuadPart < 0) return std::nullopt;
        const uint64_t wanted = std::min<uint64_t>(static_cast<uint64_t>(size.QuadPart), limit + 1ull);
        std::vector<uint8_t> bytes(static_cast<size_t>(wanted));
        if (!readAll(file.get(), bytes)) return std::nullopt;
        return bytes;
    }

    bool writeString(std::string_view section, std::string_view key, std::string_view value,
                     const std::string& path) override {
        return ::WritePrivateProfileStringW(widenAnsi(section).c_str(), widenAnsi(key).c_str(),
                                            widenAnsi(value).c_str(), widen(path).c_str()) != 0;
    }

    void flush(const std::string& path) override {
        ::WritePrivateProfileStringW(nullptr, nullptr, nullptr, widen(path).c_str());
    }
};

}  // namespace

std::unique_ptr<ProfileStrings> makeProfileStrings() { return std::make_unique<WideProfileStrings>(); }

}  // namespace tarvik::win32
