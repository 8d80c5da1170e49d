#include "profile/plan.hpp"

#include <algorithm>
#include <memory>

#include "platform/platform.hpp"
#include "profile/profile.hpp"
#include "sysaccess/regimes.hpp"
#include "sysaccess/target.hpp"

namespace tarvik {

namespace {

constexpr int32_t kFileNotFound = 2;  // ERROR_FILE_NOT_FOUND
constexpr int32_t kPathNotFound = 3;  // ERROR_PATH_NOT_FOUND
constexpr int32_t kMoreData = 234;
constexpr uint32_t kCreateSubKey = 4;  // KEY_CREATE_SUB_KEY
const char* const kRegistryReadText = "读取注册表时出错！";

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

// One key of the plan: open for writing, or missing and made at its first write.
struct PlannedKey {
    std::string name;
    std::unique_ptr<RegistryKey> key;
    bool deletesOnly = true;
    // The key and those of its parents that are not there, deepest first.
    std::vector<std::string> missing;
};

// The value's type and bytes into `held`; the query's number when it fails
// (kFileNotFound: it is not there).
int32_t readValue(Session& os, RegistryKey& key, const std::string& name, Held& held) {
    const std::string ansiName = os.ansi.toAnsi(name);
    std::vector<uint8_t> buffer(1024);
    // A value that grows between two queries is asked for again.
    for (int tries = 0; tries < 4; ++tries) {
        uint32_t size = static_cast<uint32_t>(buffer.size());
        const int32_t result = key.queryValue(ansiName, held.type, buffer, size);
        if (result == kMoreData) {
            buffer.assign(size, 0);
            continue;
        }
        if (result != 0) return result;
        buffer.resize(std::min<size_t>(size, buffer.size()));
        held.present = true;
        held.data = std::move(buffer);
        return 0;
    }
    return kMoreData;
}

Held heldValue(Session& os, RegistryKey* key, const std::string& name) {
    Held held;
    if (!key) return held;
    const int32_t result = readValue(os, *key, name, held);
    // What cannot be read cannot be put back.
    if (result != 0 && result != kFileNotFound) throw Failure(kRegistryWriteError, kRegistryWriteText);
    return held;
}

// One thing written, and how it is put back.
struct Undo {
    enum Kind { madeFolder, madeKey, setValue, setFile } kind;
    std::string what;                // its full name, for the log
    std::string name;                // the folder, the key, the value's name (ANSI) or the file
    RegistryKey* open = nullptr;     // a value's key
    const Held* was = nullptr;       // a value as it was
    const std::optional<std::vector<uint8_t>>* bytes = nullptr;  // a file as it was
};

void putBack(Session& os, const Undo& undo, uint32_t mask) {
    switch (undo.kind) {
    case Undo::madeFolder: {
        releaseKept(os);  // a held folder cannot be removed
        std::string bare = undo.name;
        while (bare.size() > 3 && bare.back() == '\\') bare.pop_back();
        os.files.removeFolder(bare, {});  // the files the run wrote there are gone already
        return;
    }
    case Undo::madeKey: {
        const int32_t r = os.registry.deleteKey(kHkeyLocalMachine, os.ansi.toAnsi(undo.name), mask);
        if (r != 0 && r != kFileNotFound) throw Failure(r, kRegistryDeleteText);
        return;
    }
    case Undo::setValue: {
        const Held& was = *undo.was;
        const int32_t r = was.present ? undo.open->setValue(undo.name, was.type, was.data)
                                      : undo.open->deleteValue(undo.name);
        if (r != 0 && !(r == kFileNotFound && !was.present)) throw Failure(kRegistryWriteError, kRegistryWriteText);
        return;
    }
    case Undo::setFile:
        // The old bytes come back through the same whole-file replacement.
        if (*undo.bytes) {
            os.files.writeFile(undo.name, **undo.bytes);
            return;
        }
        try {
            os.files.deleteFile(undo.name);
        } catch (const Failure& failure) {
            if (failure.number() != kFileNotFound) throw;
        }
        return;
    }
}

}  // namespace

std::optional<EncodedValue> storedValue(Session& os, const std::string& key, const std::string& name) {
    std::unique_ptr<RegistryKey> open;
    int32_t r = os.registry.openKey(kHkeyLocalMachine, os.ansi.toAnsi(key), accessMask(os, kReadAccess), open);
    if (r == kFileNotFound) return std::nullopt;
    if (r != 0 || !open) throw Failure(r, kRegistryReadText);
    Held held;
    r = readValue(os, *open, name, held);
    if (r == kFileNotFound) return std::nullopt;
    if (r != 0) throw Failure(r, kRegistryReadText);
    return EncodedValue{held.type, std::move(held.data)};
}

// The file's bytes, or nothing when it is not there. A file that cannot be read
// (a link, a folder by that name) cannot be put back, so the apply stops here.
// One the backup read whole moments ago, below folders held since, is not read again.
std::optional<std::vector<uint8_t>> storedFile(Session& os, const std::string& path) {
    if (os.readPath.compare(path) == 0) return os.readBytes;
    try {
        return os.pictures.readFile(path);
    } catch (const Failure& failure) {
        if (failure.number() == kFileNotFound || failure.number() == kPathNotFound) return std::nullopt;
        throw;
    }
}

void applyPlan(Session& os, const ApplyPlan& plan) {
    // Every folder held from here on stays held to the end.
    const KeptFolders kept(os);
    const uint32_t mask = accessMask(os, kWriteAccess);
    auto ansiKey = [&](const std::string& key) { return os.ansi.toAnsi(key); };

    // Nothing is written until every key, value and file of the plan has passed.
    std::vector<PlannedKey> keys;
    std::vector<size_t> keyOf(plan.steps.size());
    for (size_t i = 0; i < plan.steps.size(); ++i) {
        auto* v = std::get_if<PlannedValue>(&plan.steps[i]);
        if (!v) continue;
        size_t k = 0;
        while (k < keys.size() && keys[k].name != v->key) ++k;
        if (k == keys.size()) keys.emplace_back().name = v->key;
        if (v->value) keys[k].deletesOnly = false;
        keyOf[i] = k;
    }
    for (PlannedKey& k : keys) {
        const int32_t result = os.registry.openKey(kHkeyLocalMachine, ansiKey(k.name), mask, k.key);
        if (result == 0 && k.key) continue;
        k.key.reset();
        if (result != kFileNotFound)
            throw Failure(kRegistryWriteError, k.deletesOnly ? kRegistryDeleteText : kRegistryWriteText);
        if (k.deletesOnly) continue;  // nothing there to delete
        // The nearest key that is there must let us make keys below it.
        for (std::string at = k.name; !at.empty(); at = parentOf(at)) {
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
    for (size_t i = 0; i < plan.steps.size(); ++i) {
        if (auto* v = std::get_if<PlannedValue>(&plan.steps[i])) {
            if (v->value) encoded[i] = encodeValue(os.ansi, *v->value, 0);
            heldValues[i] = heldValue(os, keys[keyOf[i]].key.get(), v->name);
        } else {
            const auto& f = *std::get_if<PlannedFile>(&plan.steps[i]);
            holdTargetFolders(os, folderOf(f.path));
            heldFiles[i] = storedFile(os, f.path);
        }
    }

    std::vector<Undo> done;
    try {
        const std::string system32 = joinPath(windowsFolder(os), "\\System32");
        for (const std::string& folder : plan.folders) {
            // One that is there already is used; one made is taken away again. None
            // is made behind a link on its way (the write then refuses the link).
            // One held is there and no link.
            if (isKept(os, folder)) continue;
            if (attempt([&] {
                    os.files.refuseLinksBelow(folder, system32);
                    os.files.createFolder(folder);
                }))
                done.push_back({Undo::madeFolder, folder, folder});
        }
        // The folders made just now are held too, so none turns into a link.
        for (const PlannedStep& step : plan.steps)
            if (auto* f = std::get_if<PlannedFile>(&step)) holdTargetFolders(os, folderOf(f->path));

        for (size_t i = 0; i < plan.steps.size(); ++i) {
            if (auto* v = std::get_if<PlannedValue>(&plan.steps[i])) {
                PlannedKey& k = keys[keyOf[i]];
                const std::string name = os.ansi.toAnsi(v->name);
                if (!v->value) {
                    if (!k.key || !heldValues[i].present) continue;
                    if (k.key->deleteValue(name) != 0) throw Failure(kRegistryWriteError, kRegistryDeleteText);
                } else {
                    if (!k.key) {
                        if (os.registry.createKey(kHkeyLocalMachine, ansiKey(v->key), mask, k.key) != 0 || !k.key) {
                            k.key.reset();
                            throw Failure(kRegistryWriteError, kRegistryWriteText);
                        }
                        for (const std::string& made : k.missing)
                            done.push_back({Undo::madeKey, "HKEY_LOCAL_MACHINE\\" + made, made});
                    }
                    if (k.key->setValue(name, encoded[i].type, encoded[i].data) != 0)
                        throw Failure(kRegistryWriteError, kRegistryWriteText);
                }
                done.push_back({Undo::setValue, "HKEY_LOCAL_MACHINE\\" + v->key + "\\" + v->name, name, k.key.get(),
                                &heldValues[i]});
            } else {
                // Neighbouring files in one turn of redirection, which a value ends.
                const NativeStretch stretch = os.files.nativeStretch(std::get_if<PlannedFile>(&plan.steps[i])->path);
                for (; i < plan.steps.size(); ++i) {
                    const auto* file = std::get_if<PlannedFile>(&plan.steps[i]);
                    if (!file) break;
                    const auto& f = *file;
                    if (!f.bytes && !heldFiles[i]) continue;
                    if (f.bytes) os.files.writeFile(f.path, *f.bytes);
                    else os.files.deleteFile(f.path);
                    done.push_back({Undo::setFile, f.path, f.path, nullptr, nullptr, &heldFiles[i]});
                }
                --i;  // the outer loop steps on to the value
            }
        }
    } catch (...) {
        std::string left;
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            try {
                putBack(os, *it, mask);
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
