// Decorators of the seam that both the native and the Wine tests put over a
// platform: each changes one thing and forwards the rest.
#pragma once

#include <string>

#include "support/forwarding.hpp"

namespace tarvik::support {

// Another screen size, for the choice of the built-in logon picture.
class ScreenOverride : public ForwardingSystem {
public:
    ScreenOverride(System& inner, int width, int height)
        : ForwardingSystem(inner), width_(width), height_(height) {}
    int screenPixelsWide() override { return width_; }
    int screenPixelsHigh() override { return height_; }

private:
    int width_, height_;
};

// Refuses to set one value name (in any case of ASCII letters) with the
// system's "access denied"; everything else reaches the inner registry.
class RefusingRegistry : public ForwardingRegistry {
public:
    static constexpr int32_t kAccessDenied = 5;

    RefusingRegistry(Registry& inner, std::string refusedAnsi)
        : ForwardingRegistry(inner), refused_(std::move(refusedAnsi)) {}

protected:
    std::unique_ptr<RegistryKey> wrap(std::unique_ptr<RegistryKey> key) override {
        return std::make_unique<Key>(std::move(key), refused_);
    }

private:
    class Key : public ForwardingKey {
    public:
        Key(std::unique_ptr<RegistryKey> inner, const std::string& refused)
            : ForwardingKey(std::move(inner)), refused_(refused) {}
        int32_t setValue(std::string_view name, uint32_t type, std::span<const uint8_t> data) override {
            if (sameName(name, refused_)) return kAccessDenied;
            return ForwardingKey::setValue(name, type, data);
        }

    private:
        const std::string& refused_;
    };

    static bool sameName(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
            if (fold(a[i]) != fold(b[i])) return false;
        }
        return true;
    }

    std::string refused_;
};

}  // namespace tarvik::support
