#include "profile/plan.hpp"

#include <functional>
#include <map>
#include <memory>

#include "platform/platform.hpp"
#include "sysaccess/regimes.hpp"
#include "sysaccess/target.hpp"

namespace tarvik {

namespace {

constexpr int32_t kFileNotFound = 2;  // ERROR_FILE_NOT_FOUND
constexpr int32_t kPathNotFound = 3;  // ERROR_PATH_NOT_FOUND
constexpr int32_t kMoreData = 234;
constexpr uint32_t kCreateSubKey = 4;  // KEY_CREATE_SUB_KEY

// A value as it was: its type and bytes, or not there.
struct Held {
    bool present = false;
    uint32_t type = 0;
    std::vector<uint8_t> data;
};

std::string parentOf(const std::string& key) {
    const size_t cut = key.find_last_of('\\');
    return cut == std::string::npos ? std::string() : key.substr(0, cut);
}

std::string folderOf(const std::string& path) {
    const size_t cut = path.find_last_of('\\');
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// One key of the plan: open for writing, or missing and made at its first write.
struct PlannedKey {
    std::unique_ptr<RegistryKey> key;
    bool deletesOnly = true;
    // The key and those of its parents that are not there, deepest first.
    std::vector<std::string> missing;
};

Held heldValue(Session& os, RegistryKey* key, const std::string& name) {
    Held held;
    if (!key) return held;
    const std::string ansiName = os.ansi.toAnsi(name);
    std::vector<uint8_t> buffer(1024);
    uint32_t size = static_cast<uint32_t>(buffer.size());
    int32_t result = key->queryValue(ansiName, held.type, buffer, size);
    if (result == kMoreData) {
        buffer.assign(size, 0);
        result = key->queryValue(ansiName, held.type, buffer, size);
    }
    if (result == kFileNotFound) return held;
    // What cannot be read cannot be put back.
    if (result != 0) throw Failure(kRegistryWriteError, kRegistryWriteText);
    buffer.resize(size);
    held.present = true;
    held.data = std::move(buffer);
    return held;
}

// The file's bytes, or nothing when it is not there. A file that cannot be read
// (a link, a folder by that name) cannot be put back, so the apply stops here.
std::optional<std::vector<uint8_t>> heldFile(Session& os, const std::string& path) {
    try {
        return os.pictures.readFile(path);
    } catch (const Failure& failure) {
        if (failure.number() == kFileNotFound || failure.number() == kPathNotFound) return std::nullopt;
        throw;
    }
}

struct Undo {
    std::string what;
    std::function<void()> putBack;
};

}  // namespace

void applyPlan(Session& os, const ApplyPlan& plan) {
    const uint32_t mask = accessMask(os, kWriteAccess);
    auto ansiKey = [&](const std::string& key) { return os.ansi.toAnsi(key); };

    // Nothing is written until every key, value and file of the plan has passed.
    std::map<std::string, PlannedKey> keys;
    for (const PlannedStep& step : plan.steps) {
        if (auto* v = std::get_if<PlannedValue>(&step)) {
            PlannedKey& k = keys[v->key];
            if (v->value) k.deletesOnly = false;
        }
    }
    for (auto& [name, k] : keys) {
        const int32_t result = os.registry.openKey(kHkeyLocalMachine, ansiKey(name), mask, k.key);
        if (result == 0 && k.key) continue;
        k.key.reset();
        if (result != kFileNotFound)
            throw Failure(kRegistryWriteError, k.deletesOnly ? kRegistryDeleteText : kRegistryWriteText);
        if (k.deletesOnly) continue;  // nothing there to delete
        // The nearest key that is there must let us make keys below it.
        for (std::string at = name; !at.empty(); at = parentOf(at)) {
            std::unique_ptr<RegistryKey> probe;
            const int32_t r = os.registry.openKey(kHkeyLocalMachine, ansiKey(at), accessMask(os, kCreateSubKey), probe);
            if (r == 0) break;
            if (r != kFileNotFound) throw Failure(kRegistryWriteError, kRegistryWriteText);
            k.missing.push_back(at);
        }
    }
    std::vector<EncodedValue> encoded(plan.steps.size());
    std::vector<Held> heldValues(plan.steps.size());
    std::vector<std::optional<std::vector<uint8_t>>> heldFiles(plan.steps.size());
    std::vector<std::vector<std::unique_ptr<HeldFolder>>> holds;
    for (size_t i = 0; i < plan.steps.size(); ++i) {
        if (auto* v = std::get_if<PlannedValue>(&plan.steps[i])) {
            if (v->value) encoded[i] = encodeValue(os.ansi, *v->value, 0);
            heldValues[i] = heldValue(os, keys[v->key].key.get(), v->name);
        } else {
            const auto& f = std::get<PlannedFile>(plan.steps[i]);
            holds.push_back(holdTargetFolders(os, folderOf(f.path)));
            heldFiles[i] = heldFile(os, f.path);
        }
    }

    std::vector<Undo> done;
    try {
        for (const std::string& folder : plan.folders) {
            // One that is there already is used; one made is taken away again.
            if (attempt([&] { os.files.createFolder(folder); }))
                done.push_back({folder, [&os, &holds, folder] {
                                    holds.clear();  // a held folder cannot be removed
                                    std::string bare = folder;
                                    while (bare.size() > 3 && bare.back() == '\\') bare.pop_back();
                                    os.files.removeFolder(bare);
                                }});
        }
        // The folders made just now are held too, so none turns into a link.
        for (const PlannedStep& step : plan.steps)
            if (auto* f = std::get_if<PlannedFile>(&step)) holds.push_back(holdTargetFolders(os, folderOf(f->path)));

        for (size_t i = 0; i < plan.steps.size(); ++i) {
            if (auto* v = std::get_if<PlannedValue>(&plan.steps[i])) {
                PlannedKey& k = keys[v->key];
                const std::string where = "HKEY_LOCAL_MACHINE\\" + v->key;
                if (!v->value) {
                    if (!k.key || !heldValues[i].present) continue;
                    if (k.key->deleteValue(os.ansi.toAnsi(v->name)) != 0)
                        throw Failure(kRegistryWriteError, kRegistryDeleteText);
                } else {
                    if (!k.key) {
                        if (os.registry.createKey(kHkeyLocalMachine, ansiKey(v->key), mask, k.key) != 0 || !k.key) {
                            k.key.reset();
                            throw Failure(kRegistryWriteError, kRegistryWriteText);
                        }
                        for (const std::string& made : k.missing) {
                            done.push_back({"HKEY_LOCAL_MACHINE\\" + made, [&os, made, mask] {
                                                const int32_t r = os.registry.deleteKey(
                                                    kHkeyLocalMachine, os.ansi.toAnsi(made), mask);
                                                if (r != 0 && r != kFileNotFound)
                                                    throw Failure(r, kRegistryDeleteText);
                                            }});
                        }
                    }
                    if (k.key->setValue(os.ansi.toAnsi(v->name), encoded[i].type, encoded[i].data) != 0)
                        throw Failure(kRegistryWriteError, kRegistryWriteText);
                }
                RegistryKey* key = k.key.get();
                const Held& was = heldValues[i];
                const std::string name = os.ansi.toAnsi(v->name);
                done.push_back({where + "\\" + v->name, [key, name, &was] {
                                    const int32_t r = was.present ? key->setValue(name, was.type, was.data)
                                                                  : key->deleteValue(name);
                                    if (r != 0 && !(r == kFileNotFound && !was.present))
                                        throw Failure(kRegistryWriteError, kRegistryWriteText);
                                }});
            } else {
                const auto& f = std::get<PlannedFile>(plan.steps[i]);
                const auto& was = heldFiles[i];
                if (!f.bytes && !was) continue;
                const std::string path = f.path;
                // The old file's bytes come back through the same whole-file replacement.
                if (f.bytes) os.files.writeFile(path, *f.bytes);
                else os.files.deleteFile(path);
                done.push_back({path, [&os, path, &was] {
                                    if (was) {
                                        os.files.writeFile(path, *was);
                                        return;
                                    }
                                    try {
                                        os.files.deleteFile(path);
                                    } catch (const Failure& failure) {
                                        if (failure.number() != kFileNotFound) throw;
                                    }
                                }});
            }
        }
    } catch (...) {
        std::string left;
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            try {
                it->putBack();
            } catch (...) {
                left += (left.empty() ? "" : "、") + it->what;
            }
        }
        if (left.empty()) throw;
        try {
            throw;
        } catch (const Failure& failure) {
            throw Failure(failure.number(), failure.description() + kLeftChangedText + left);
        }
    }
}

}  // namespace tarvik
