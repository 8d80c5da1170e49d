// Bases for decorators of the seam: each forwards every method to an inner
// object, so that a decorator states only what it changes. And the services
// with some pieces swapped for decorators.
#pragma once

#include <cstdlib>
#include <memory>
#include <utility>

#include "sysaccess/session.hpp"

namespace tarvik::support {

class ForwardingSystem : public System {
public:
    explicit ForwardingSystem(System& inner) : inner_(inner) {}
    void messageBox(const std::string& text, int icon, const std::string& title) override {
        inner_.messageBox(text, icon, title);
    }
    [[noreturn]] void endProgram(int exitCode) override {
        inner_.endProgram(exitCode);
        std::abort();  // the compiler cannot see that a virtual call does not return
    }
    void startProcess(const std::string& program, const std::string& commandLine,
                      int showCode) override {
        inner_.startProcess(program, commandLine, showCode);
    }
    std::string windowsDirectory() override { return inner_.windowsDirectory(); }
    std::string currentDirectory() override { return inner_.currentDirectory(); }
    uint32_t expandEnvironmentStrings(std::string_view source, char* destination,
                                      uint32_t capacity) override {
        return inner_.expandEnvironmentStrings(source, destination, capacity);
    }
    std::string programDirectory() override { return inner_.programDirectory(); }
    std::string programName() override { return inner_.programName(); }
    Version programVersion() override { return inner_.programVersion(); }
    std::string commandArguments() override { return inner_.commandArguments(); }
    LocalTime localTime() override { return inner_.localTime(); }
    std::string formatDateTime(const LocalTime& time) override { return inner_.formatDateTime(time); }
    int screenPixelsWide() override { return inner_.screenPixelsWide(); }
    int screenPixelsHigh() override { return inner_.screenPixelsHigh(); }
    std::vector<uint8_t> customResource(int id) override { return inner_.customResource(id); }

private:
    System& inner_;
};

class ForwardingKey : public RegistryKey {
public:
    explicit ForwardingKey(std::unique_ptr<RegistryKey> inner) : inner_(std::move(inner)) {}
    int32_t queryValue(std::string_view nameAnsi, uint32_t& type, std::span<uint8_t> buffer,
                       uint32_t& size) override {
        return inner_->queryValue(nameAnsi, type, buffer, size);
    }
    int32_t setValue(std::string_view nameAnsi, uint32_t type, std::span<const uint8_t> data) override {
        return inner_->setValue(nameAnsi, type, data);
    }
    int32_t deleteValue(std::string_view nameAnsi) override { return inner_->deleteValue(nameAnsi); }

private:
    std::unique_ptr<RegistryKey> inner_;
};

// Hands out the inner registry's keys through wrap(), so that a decorator of
// the keys needs only that.
class ForwardingRegistry : public Registry {
public:
    explicit ForwardingRegistry(Registry& inner) : inner_(inner) {}
    int32_t openKey(uint32_t root, std::string_view subkeyAnsi, uint32_t access,
                    std::unique_ptr<RegistryKey>& key) override {
        std::unique_ptr<RegistryKey> opened;
        int32_t result = inner_.openKey(root, subkeyAnsi, access, opened);
        if (result == 0) key = wrap(std::move(opened));
        return result;
    }
    int32_t createKey(uint32_t root, std::string_view subkeyAnsi, uint32_t access,
                      std::unique_ptr<RegistryKey>& key) override {
        std::unique_ptr<RegistryKey> made;
        int32_t result = inner_.createKey(root, subkeyAnsi, access, made);
        if (result == 0) key = wrap(std::move(made));
        return result;
    }
    int32_t deleteKey(uint32_t root, std::string_view subkeyAnsi, uint32_t access) override {
        return inner_.deleteKey(root, subkeyAnsi, access);
    }

protected:
    virtual std::unique_ptr<RegistryKey> wrap(std::unique_ptr<RegistryKey> key) { return key; }

private:
    Registry& inner_;
};

// The pieces to put in place of a session's own; null keeps its own.
struct Replacements {
    AnsiCodec* ansi = nullptr;
    Registry* registry = nullptr;
    ProfileStrings* profiles = nullptr;
    FileSystem* files = nullptr;
    Pictures* pictures = nullptr;
    System* system = nullptr;
    Host* host = nullptr;
    CommonDialogs* dialogs = nullptr;
};

// The same session's OS_Bit and REG_View, with some services replaced.
inline Session replaced(const Session& os, const Replacements& with) {
    return Session{Services{with.ansi ? *with.ansi : os.ansi,
                            with.registry ? *with.registry : os.registry,
                            with.profiles ? *with.profiles : os.profiles,
                            with.files ? *with.files : os.files,
                            with.pictures ? *with.pictures : os.pictures,
                            with.system ? *with.system : os.system,
                            with.host ? *with.host : os.host,
                            with.dialogs ? *with.dialogs : os.dialogs},
                   os.OS_Bit, os.REG_View};
}

}  // namespace tarvik::support
