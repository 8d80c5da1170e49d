#include "platform/win32/win32.hpp"

#include <algorithm>

namespace tarvik::win32 {

namespace {

// On 64-bit, 0x80000002 becomes 0xFFFFFFFF80000002; going through int32_t is what copies the top
// bit upwards.
HKEY predefinedKey(uint32_t root) {
    // Predefined handles are sign-extended 32-bit values.
    return reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<int32_t>(root)));
}

class Win32Key : public RegistryKey {
public:
    explicit Win32Key(HKEY key) : key_(key) {}

    int32_t queryValue(std::string_view nameAnsi, uint32_t& type, std::span<uint8_t> buffer,
                       uint32_t& size) override {
        // A string_view need not end in a null, which the API requires, hence the copy.
        std::string name(nameAnsi);
        DWORD kind = 0;
        // The smaller count wins: size 300 with a 256-byte buffer offers 256. An empty buffer
        // passes null and 0, which asks only for the length. When the value does not fit, size
        // returns the length needed, beyond what the buffer holds.
        DWORD bytes = std::min<DWORD>(size, static_cast<DWORD>(buffer.size()));
        LONG result = ::RegQueryValueExA(key_.get(), name.c_str(), nullptr, &kind,
                                         buffer.empty() ? nullptr : buffer.data(), &bytes);
        type = kind;
        size = bytes;
        return result;
    }

    int32_t setValue(std::string_view nameAnsi, uint32_t type, std::span<const uint8_t> data) override {
        std::string name(nameAnsi);
        return ::RegSetValueExA(key_.get(), name.c_str(), 0, type, data.empty() ? nullptr : data.data(),
                                static_cast<DWORD>(data.size()));
    }

    int32_t deleteValue(std::string_view nameAnsi) override {
        std::string name(nameAnsi);
        return ::RegDeleteValueA(key_.get(), name.c_str());
    }

private:
    UniqueKey key_;
};

class Win32Registry : public Registry {
public:
    int32_t openKey(uint32_t root, std::string_view subkeyAnsi, uint32_t access,
                    std::unique_ptr<RegistryKey>& key) override {
        std::string subkey(subkeyAnsi);
        UniqueKey opened;
        LONG result = ::RegOpenKeyExA(predefinedKey(root), subkey.c_str(), 0, access, opened.put());
        // On failure the caller's key stays as it was.
        if (result != ERROR_SUCCESS) return result;
        key = std::make_unique<Win32Key>(opened.release());
        return 0;
    }

    int32_t createKey(uint32_t root, std::string_view subkeyAnsi, uint32_t access,
                      std::unique_ptr<RegistryKey>& key) override {
        std::string subkey(subkeyAnsi);
        UniqueKey opened;
        // An existing key is opened, and the result does not tell which happened.
        LONG result = ::RegCreateKeyExA(predefinedKey(root), subkey.c_str(), 0, nullptr,
                                        REG_OPTION_NON_VOLATILE, access, nullptr, opened.put(),
                                        nullptr);
        if (result != ERROR_SUCCESS) return result;
        key = std::make_unique<Win32Key>(opened.release());
        return 0;
    }

    int32_t deleteKey(uint32_t root, std::string_view subkeyAnsi, uint32_t access) override {
        std::string subkey(subkeyAnsi);
        // Vista and later; looked up so that the program still loads where it is absent.
        using DeleteKeyEx = LONG(WINAPI*)(HKEY, LPCSTR, REGSAM, DWORD);
        static const auto deleteKeyEx = reinterpret_cast<DeleteKeyEx>(reinterpret_cast<void*>(
            ::GetProcAddress(::GetModuleHandleW(L"advapi32.dll"), "RegDeleteKeyExA")));
        if (!deleteKeyEx) return ERROR_CALL_NOT_IMPLEMENTED;
        return deleteKeyEx(predefinedKey(root), subkey.c_str(),
                           access & (KEY_WOW64_64KEY | KEY_WOW64_32KEY), 0);
    }
};

}  // namespace

std::unique_ptr<Registry> makeRegistry() { return std::make_unique<Win32Registry>(); }

}  // namespace tarvik::win32
