#include "platform/win32/win32.hpp"

namespace tarvik::win32 {

namespace {

class ProfileStringsA : public ProfileStrings {
public:
    uint32_t getString(std::string_view section, std::string_view key, std::string_view def,
                       std::span<char> buffer, std::string_view path) override {
        // The entry points need NUL-terminated copies of the views.
        const std::string s(section), k(key), d(def), p(path);
        return ::GetPrivateProfileStringA(s.c_str(), k.c_str(), d.c_str(), buffer.data(),
                                          static_cast<DWORD>(buffer.size()), p.c_str());
    }

    bool writeString(std::string_view section, std::string_view key, std::string_view value,
                     std::string_view path) override {
        const std::string s(section), k(key), v(value), p(path);
        return ::WritePrivateProfileStringA(s.c_str(), k.c_str(), v.c_str(), p.c_str()) != 0;
    }
};

}  // namespace

std::unique_ptr<ProfileStrings> makeProfileStrings() { return std::make_unique<ProfileStringsA>(); }

}  // namespace tarvik::win32
