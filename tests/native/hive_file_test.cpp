// An offline target whose SOFTWARE hive is a real Windows hive file: the registry
// of the test reads and writes it through libhivex as RegLoadKey's hive would be,
// and what the target's backup and apply left in the file is read back with
// tools of their own (hivexget, reglookup).
#include <gtest/gtest.h>
#include <hivex.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <unistd.h>

#include "auto/unattended.hpp"
#include "fakes/fake_platform.hpp"
#include "form/form.hpp"
#include "platform/text.hpp"
#include "profile/profile.hpp"
#include "startup/start.hpp"
#include "support/test_steps.hpp"
#include "support/wired_form.hpp"
#include "sysaccess/errorlog.hpp"
#include "sysaccess/held_hive.hpp"

namespace tarvik {
namespace {

// These two are the results queryValue gives for a missing value and for a buffer that is too
// small.
constexpr int32_t kNotFound = 2;
constexpr int32_t kMoreData = 234;

// Types 1, 2 and 7 are REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ. Data of other types passes through
// HiveRegistry byte for byte.
bool isText(uint32_t type) { return type == 1 || type == 2 || type == 7; }

// UTF-8 and UTF-16LE, as the ANSI entry points convert.
std::string utf16(std::string_view utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        uint32_t code = c;
        // The lead byte gives the sequence length, and the mask below strips its length bits. For
        // 新, E6 96 B0, n is 3 and E6 & 0F is 6; the two following bytes add six bits each and make
        // 0x65B0, written as B0 65.
        size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (n > 1) code = c & (0xFF >> (n + 1));
        // The bound on i + k keeps a sequence cut off at the end of the text from being read past
        // it.
        for (size_t k = 1; k < n && i + k < utf8.size(); ++k) code = (code << 6) | (utf8[i + k] & 0x3F);
        i += n;
        auto unit = [&](uint32_t u) { out += static_cast<char>(u & 0xFF), out += static_cast<char>(u >> 8); };
        if (code >= 0x10000) {
            // Code points above 0xFFFF need two units. For 𠀀, U+20000, the remainder is 0x10000,
            // which gives D840 and DC00.
            code -= 0x10000;
            unit(0xD800 + (code >> 10));
            unit(0xDC00 + (code & 0x3FF));
        } else {
            unit(code);
        }
    }
    return out;
}

std::string utf8(std::string_view utf16le) {
    std::string out;
    // Units are taken two bytes at a time, so an odd last byte is dropped.
    for (size_t i = 0; i + 1 < utf16le.size(); i += 2) {
        uint32_t code = static_cast<unsigned char>(utf16le[i]) | (static_cast<unsigned char>(utf16le[i + 1]) << 8);
        // A high surrogate is joined with the next unit only if that unit is complete. D840 DC00
        // gives 0x10000 + (0x40 << 10) + 0 = 0x20000.
        if (code >= 0xD800 && code < 0xDC00 && i + 3 < utf16le.size()) {
            uint32_t low = static_cast<unsigned char>(utf16le[i + 2]) | (static_cast<unsigned char>(utf16le[i + 3]) << 8);
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            // The pair used four bytes; the loop itself adds the other two.
            i += 2;
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

// The smallest hive Windows writes the format of: the base block, one bin with the
// root key and its security cell, the rest of the bin free.
void writeEmptyHive(const std::filesystem::path& path) {
    // One 4 KiB base block and one 4 KiB bin. Starting from zeros leaves the key and value counts,
    // timestamps and other unset fields at 0.
    std::vector<uint8_t> file(0x2000, 0);
    auto u16 = [&](size_t at, uint16_t v) { file[at] = v & 0xFF, file[at + 1] = v >> 8; };
    auto u32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    auto text = [&](size_t at, const char* s) {
        for (size_t i = 0; s[i]; ++i) file[at + i] = static_cast<uint8_t>(s[i]);
    };
    text(0, "regf");
    // The two equal sequence numbers mark the hive as completely written; differing ones would
    // mean an interrupted write.
    u32(4, 1), u32(8, 1), u32(20, 1), u32(24, 3), u32(28, 0), u32(32, 1);
    // Cell offsets count from the start of the first bin at 0x1000, not from the start of the
    // file. The bin header takes 0x20 bytes, the root cell 88 (0x20 + 0x58 = 0x78) and the
    // security cell 48 (0x78 + 0x30 = 0xA8).
    const uint32_t root = 0x20, sk = 0x78, freeCell = 0xA8;
    u32(36, root), u32(40, 0x1000), u32(44, 1);
    uint32_t sum = 0;
    // The checksum is the XOR of the 127 little-endian words before 0x1FC, so it has to come after
    // the header fields above; a field changed later would make it wrong.
    for (size_t i = 0; i < 0x1FC; i += 4) sum ^= file[i] | file[i + 1] << 8 | file[i + 2] << 16 | file[i + 3] << 24;
    u32(0x1FC, sum);

    const size_t bin = 0x1000;
    text(bin, "hbin");
    u32(bin + 4, 0), u32(bin + 8, 0x1000);
    size_t nk = bin + root;
    // A negative size marks a cell in use. Size field, 76 bytes of key record and the 4-letter
    // name make 84, rounded up to 88 because cells are multiples of 8.
    u32(nk, static_cast<uint32_t>(-88));
    text(nk + 4, "nk");
    u16(nk + 6, 0x2C);  // the hive's entry, not to be deleted, an ASCII name
    // All ones means no such list: the root has no subkeys, no values and no class name yet.
    u32(nk + 4 + 28, 0xFFFFFFFF), u32(nk + 4 + 32, 0xFFFFFFFF), u32(nk + 4 + 40, 0xFFFFFFFF);
    u32(nk + 4 + 44, sk), u32(nk + 4 + 48, 0xFFFFFFFF);
    u16(nk + 4 + 72, 4);
    text(nk + 4 + 76, "ROOT");
    size_t s = bin + sk;
    u32(s, static_cast<uint32_t>(-48));
    text(s + 4, "sk");
    // The security cell's links point to itself, as a ring of one, with one key using it and a
    // descriptor of 20 bytes.
    u32(s + 8, sk), u32(s + 12, sk), u32(s + 16, 1), u32(s + 20, 20);
    file[s + 24] = 1;            // revision
    u16(s + 26, 0x8004);         // self-relative, a DACL that is null: everyone
    // A positive size marks a free cell. It covers 0xF58 bytes up to the bin's end, since cells
    // must fill a bin without a gap.
    u32(bin + freeCell, 0x1000 - freeCell);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
}

struct HiveDeleter {
    // Closing does not save: changes not passed to hivex_commit before this are lost.
    void operator()(hive_h* h) const { hivex_close(h); }
};
using HiveHandle = std::unique_ptr<hive_h, HiveDeleter>;

// HKEY_LOCAL_MACHINE with hive files loaded under names of their own; every
// other key is the inner registry's. The ANSI entry points' conversions of text
// values are made as Windows makes them: UTF-16 in the file.
class HiveRegistry : public Registry {
public:
    explicit HiveRegistry(Registry& inner) : inner_(inner) {}

    // Names are folded to upper case here and in the lookups, so case does not matter. The handle
    // stays the caller's, who must unmount it before closing it.
    void mount(const std::string& name, hive_h* hive) { mounted_[upperAscii(name)] = hive; }
    void unmount(const std::string& name) { mounted_.erase(upperAscii(name)); }
    bool mounted(const std::string& name) const { return mounted_.count(upperAscii(name)) != 0; }

    int32_t openKey(uint32_t root, std::string_view subkey, uint32_t access, std::unique_ptr<RegistryKey>& key) override {
        return open(root, subkey, access, key, false);
    }
    int32_t createKey(uint32_t root, std::string_view subkey, uint32_t access,
                      std::unique_ptr<RegistryKey>& key) override {
        return open(root, subkey, access, key, true);
    }

private:
    class Key : public RegistryKey {
    public:
        Key(hive_h* hive, hive_node_h node) : hive_(hive), node_(node) {}

        // On entry size is the room in the buffer, which must really be that large; on return it
        // is the length of the data, also when the answer is kMoreData.
        int32_t queryValue(std::string_view name, uint32_t& type, std::span<uint8_t> buffer, uint32_t& size) override {
            hive_value_h value = hivex_node_get_value(hive_, node_, std::string(name).c_str());
            if (!value) return kNotFound;
            hive_type t;
            size_t length = 0;
            std::unique_ptr<char, decltype(&free)> raw(hivex_value_value(hive_, value, &t, &length), free);
            if (!raw) return kNotFound;
            type = t;
            std::string data(raw.get(), length);
            // Conversion comes before the size check because the caller counts ANSI bytes. 旧厂商
            // with its NUL is 8 bytes in the file but 10 here.
            if (isText(type)) data = utf8(data);
            if (data.size() > size) {
                size = static_cast<uint32_t>(data.size());
                return kMoreData;
            }
            std::copy(data.begin(), data.end(), buffer.begin());
            size = static_cast<uint32_t>(data.size());
            return 0;
        }

        int32_t setValue(std::string_view name, uint32_t type, std::span<const uint8_t> data) override {
            std::string bytes(data.begin(), data.end());
            // The caller's closing NUL is converted along with the text and becomes two zero
            // bytes. Without one in the data, none is added.
            if (isText(type)) bytes = utf16(bytes);
            std::string key(name);
            hive_set_value value{key.data(), static_cast<hive_type>(type), bytes.size(), bytes.data()};
            return hivex_node_set_value(hive_, node_, &value, 0) == 0 ? 0 : 5;
        }

        // libhivex replaces a key's values only as a whole set, so the others are copied out and
        // written back without the named one. If no name matches, the hive is left untouched.
        int32_t deleteValue(std::string_view name) override {
            std::unique_ptr<hive_value_h, decltype(&free)> all(hivex_node_values(hive_, node_), free);
            std::vector<std::string> keys, bytes;
            std::vector<hive_type> types;
            bool found = false;
            // The array from hivex_node_values ends with a 0 entry.
            for (hive_value_h* v = all.get(); *v; ++v) {
                std::unique_ptr<char, decltype(&free)> k(hivex_value_key(hive_, *v), free);
                if (equalIgnoringCase(k.get(), name)) {
                    found = true;
                    continue;
                }
                hive_type t;
                size_t length = 0;
                std::unique_ptr<char, decltype(&free)> raw(hivex_value_value(hive_, *v, &t, &length), free);
                keys.emplace_back(k.get()), bytes.emplace_back(raw.get(), length), types.push_back(t);
            }
            if (!found) return kNotFound;
            // The pointers are taken only once keys and bytes have stopped growing; a reallocation
            // in the loop above could have moved the strings they point into.
            std::vector<hive_set_value> kept;
            for (size_t i = 0; i < keys.size(); ++i)
                kept.push_back({keys[i].data(), types[i], bytes[i].size(), bytes[i].data()});
            return hivex_node_set_values(hive_, node_, kept.size(), kept.data(), 0) == 0 ? 0 : 5;
        }

    private:
        hive_h* hive_;
        hive_node_h node_;
    };

    int32_t open(uint32_t root, std::string_view subkey, uint32_t access, std::unique_ptr<RegistryKey>& key,
                 bool create) {
        const std::string path(subkey);
        const std::string first = path.substr(0, path.find('\\'));
        auto hive = mounted_.find(upperAscii(first));
        // Only HKEY_LOCAL_MACHINE paths whose first part is a mounted name are served from a hive
        // file.
        if (root != kHkeyLocalMachine || hive == mounted_.end())
            return create ? inner_.createKey(root, subkey, access, key) : inner_.openKey(root, subkey, access, key);
        hive_node_h node = hivex_root(hive->second);
        // at rests on the backslash before the next part. For "M\A\B" it goes 1, 3, 5 and yields
        // "A", then "B"; "M" alone skips the loop and opens the hive's root.
        for (size_t at = first.size(); at < path.size();) {
            size_t end = path.find('\\', at + 1);
            if (end == std::string::npos) end = path.size();
            const std::string part = path.substr(at + 1, end - at - 1);
            at = end;
            // Doubled or trailing backslashes yield empty parts, which name no key.
            if (part.empty()) continue;
            hive_node_h child = hivex_node_get_child(hive->second, node, part.c_str());
            // Creating adds each missing key on the way, not just the last one.
            if (!child && create) child = hivex_node_add_child(hive->second, node, part.c_str());
            if (!child) return kNotFound;
            node = child;
        }
        // The key keeps the bare hive handle, so it must not be used after the hive is unloaded.
        key = std::make_unique<Key>(hive->second, node);
        return 0;
    }

    Registry& inner_;
    std::map<std::string, hive_h*> mounted_;
};

// Loading a hive opens its real file for writing; unloading writes it back.
class HiveInstallations : public fake::Installations {
public:
    HiveInstallations(fake::Registry& registry, fake::FileSystem& files, HiveRegistry& hives)
        : fake::Installations(registry, files), hives_(hives) {}

    std::map<std::string, std::filesystem::path> hostFiles;  // folded Windows path -> the hive file here

    void loadHive(const std::string& name, const std::string& file) override {
        // A path without an entry in hostFiles counts as a missing file. Both this and the check
        // for a name in use come before the file is opened.
        auto host = hostFiles.find(fake::foldCase(file));
        if (host == hostFiles.end()) throw Failure(kNotFound, "系统找不到指定的文件。");
        if (hives_.mounted(name)) throw Failure(183, "当文件已存在时，无法创建该文件。");
        HiveHandle hive(hivex_open(host->second.c_str(), HIVEX_OPEN_WRITE));
        if (!hive) throw Failure(1009, "配置注册表数据库损坏。");
        // Moving the owner into open_ below does not change the handle itself, so the mounted
        // pointer stays valid.
        hives_.mount(name, hive.get());
        open_[upperAscii(name)] = std::move(hive);
    }

    void unloadHive(const std::string& name) override {
        auto held = open_.find(upperAscii(name));
        if (held == open_.end()) throw Failure(87, "参数错误。");
        // The name goes first so that no key can be opened through a handle about to close. The
        // commit must come before the erase, which closes the hive and drops unsaved changes.
        hives_.unmount(name);
        const bool written = hivex_commit(held->second.get(), nullptr, 0) == 0;
        open_.erase(held);
        // Thrown only after the cleanup, so even a failed write leaves nothing mounted or open.
        if (!written) throw Failure(1016, "注册表无法写入。");
    }

private:
    HiveRegistry& hives_;
    std::map<std::string, HiveHandle> open_;
};

// Runs the command in a shell and returns its standard output, or an empty string if the pipe
// can't be opened. The exit status is not looked at, so callers add 2>&1 to see error text.
std::string output(const std::string& command) {
    std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return {};
    std::string out;
    std::array<char, 4096> chunk;
    while (size_t n = fread(chunk.data(), 1, chunk.size(), pipe.get())) out.append(chunk.data(), n);
    return out;
}

// Holds for text without a single quote, which would end the quoting early.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

// Code page 65001: the ANSI bytes are UTF-8, cut only at character boundaries.
class Utf8CodePage : public AnsiCodec {
public:
    // Text passes unchanged both ways, so the UTF-8 literals of the test reach HiveRegistry as
    // they are and are converted only there.
    std::string toAnsi(std::string_view text) const override { return std::string(text); }
    std::string fromAnsi(std::string_view ansi) const override { return std::string(ansi); }
    bool isLeadByte(unsigned char) const override { return false; }
};

class HiveFile : public ::testing::Test {
protected:
    // The process id keeps test processes running at the same time out of each other's folder.
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("tarvik-hive-" + std::to_string(getpid()));
    std::filesystem::path hive = folder / "SOFTWARE";
    fake::Platform p;
    // The order of these members matters: registry refers to p, os to ansi and registry, and
    // machine to registry. The session gets this registry instead of p.registry, which is what
    // sends its access under a mounted name to the real file.
    HiveRegistry registry{p.registry};
    Utf8CodePage ansi;
    Session os{Services{ansi, registry, p.profiles, p.files, p.pictures, p.system, p.host, p.dialogs}, 64, 0};
    HiveInstallations machine{p.registry, p.files, registry};

    void SetUp() override {
        std::filesystem::create_directories(folder);
        writeEmptyHive(hive);
        // A Windows 7 that Setup left: its keys at the root of the hive.
        HiveHandle h(hivex_open(hive.c_str(), HIVEX_OPEN_WRITE));
        ASSERT_TRUE(h) << "libhivex does not take the empty hive";
        auto node = [&](const std::string& path) {
            hive_node_h n = hivex_root(h.get());
            // Walks or creates one part per turn; "A\B" gives at = 0, 2 and then 4, which is past
            // the length of 3 and ends the loop.
            for (size_t at = 0; at <= path.size();) {
                size_t end = std::min(path.find('\\', at), path.size());
                const std::string part = path.substr(at, end - at);
                hive_node_h child = hivex_node_get_child(h.get(), n, part.c_str());
                n = child ? child : hivex_node_add_child(h.get(), n, part.c_str());
                at = end + 1;
            }
            return n;
        };
        auto text = [&](hive_node_h n, const char* name, const std::string& value) {
            // The terminator is added by hand as two zero bytes, because utf16 converts just the
            // characters it is given.
            std::string bytes = utf16(value) + std::string(2, '\0');
            hive_set_value v{const_cast<char*>(name), hive_t_REG_SZ, bytes.size(), bytes.data()};
            ASSERT_EQ(hivex_node_set_value(h.get(), n, &v, 0), 0);
        };
        hive_node_h nt = node("Microsoft\\Windows NT\\CurrentVersion");
        text(nt, "CurrentVersion", "6.1");
        text(nt, "ProductName", "Windows 7 Ultimate");
        text(nt, "RegisteredOwner", "旧用户");
        hive_node_h oem = node("Microsoft\\Windows\\CurrentVersion\\OEMInformation");
        text(oem, "Manufacturer", "旧厂商");
        text(oem, "Model", "Old-1");
        // The key is made without an OEMBackground value, so the DWORD found after the run must
        // come from the apply.
        node("Microsoft\\Windows\\CurrentVersion\\Authentication\\LogonUI\\Background");
        // Until this commit the keys exist only in memory, and the run would open an empty hive.
        ASSERT_EQ(hivex_commit(h.get(), nullptr, 0), 0);

        machine.addInstallation("D:\\Windows", true);
        // The key is folded because loadHive looks up the folded path.
        machine.hostFiles[fake::foldCase("D:\\Windows\\System32\\config\\SOFTWARE")] = hive;
        p.files.addFile("D:\\Windows\\System32\\OEMLOGO.BMP", "PIC 120 120 target-logo");
        p.files.addFolder("D:\\Windows\\System32\\oobe\\INFO\\backgrounds");
        p.files.addFile("C:\\Tarvik\\Instal.INI", "[General]");
        p.files.addFile("C:\\Tarvik\\Back.jpg", "PIC 1 1 back");
        // The manufacturer ends in a character outside the 16-bit range, to take the surrogate
        // branches; the empty organization checks that an empty text is written too.
        p.profiles.files["c:\\tarvik\\instal.ini"]["General"] = {
            {"Manufacturer", "新厂商𠀀"}, {"Model", "N-2"}, {"SupportHours", "7x24"}, {"SupportPhone", "400"},
            {"SupportURL", "http://example.com"}, {"Owner", "新用户"}, {"Organization", ""},
            {"ChangeBack", "1"}, {"OEMBackground", "1"}};
    }

    void TearDown() override { std::filesystem::remove_all(folder); }

    // Does one program start with the given command line and returns its exit code, or -1 if the
    // steps return without ending the program.
    int run(const std::string& arguments) {
        p.system.arguments = arguments;
        support::WiredForm w{os};
        try {
            const Switches switches = readSwitches(os);
            // held has to stay in scope across the steps below, which work on the loaded hive. It
            // is destroyed as ProgramEnded leaves the try block, before the exit code is returned.
            std::unique_ptr<HeldHive> held = targetSteps(w, machine, switches, {});
            startSequence(w);
            runUnattended(w, switches);
        } catch (const ProgramEnded& end) {
            return end.exitCode;
        }
        return -1;
    }

    // hivexget's reading of one value: strings as text, numbers in decimal.
    std::string hivexget(const std::string& key, const std::string& name) {
        // Error output is merged in, so a failed read shows up as unexpected text in the
        // comparison.
        std::string out = output("/usr/bin/hivexget " + quoted(hive.string()) + " " + quoted(key) + " " +
                                 quoted(name) + " 2>&1");
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
};

TEST_F(HiveFile, TheTargetsBackupAndApplyReadAndWriteARealHive) {
    ASSERT_EQ(run("/AUTO -QUIET -BACKUP -WRITE -TARGET:D:\\"), 0) << p.files.text(kErrorLogName);
    // The hive is written back on unloading, so the file checks below mean something only once the
    // mount is gone.
    EXPECT_FALSE(registry.mounted("Tarvik-4242-0"));

    // The backup read the hive's UTF-16 values.
    const auto& backup = p.profiles.files.at("c:\\tarvik\\oem\\backup\\20260305-090702\\oeminfo.ini").at("General");
    // These are the values from SetUp, not those of Instal.INI, which shows that the backup was
    // taken before the apply overwrote them.
    EXPECT_EQ(backup.at("Manufacturer"), "旧厂商");
    EXPECT_EQ(backup.at("Model"), "Old-1");
    EXPECT_EQ(backup.at("Owner"), "旧用户");

    // Another reader of the format finds the keys at the hive's root, with their types.
    const std::string listing = output("/usr/bin/reglookup -H -i " + quoted(hive.string()) + " 2>&1");
    // Entries with Chinese text are matched only up to their type, so the check does not depend on
    // how reglookup prints such characters; hivexget compares the text further down.
    for (const char* line : {"/Microsoft/Windows/CurrentVersion/OEMInformation/Manufacturer,SZ,",
                             "/Microsoft/Windows/CurrentVersion/OEMInformation/logo,SZ,OEMLOGO.BMP,",
                             "/Microsoft/Windows NT/CurrentVersion/RegisteredOwner,SZ,",
                             "/Microsoft/Windows/CurrentVersion/Authentication/LogonUI/Background/OEMBackground,DWORD,0x00000001,"})
        EXPECT_NE(listing.find(line), std::string::npos) << line << "\n" << listing;
    // The mounted name stands for the file's root, so neither it nor SOFTWARE may appear as a key
    // inside the file.
    EXPECT_EQ(listing.find("/SOFTWARE"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("Tarvik-"), std::string::npos) << listing;

    const std::string oem = "Microsoft\\Windows\\CurrentVersion\\OEMInformation";
    EXPECT_EQ(hivexget(oem, "Manufacturer"), "新厂商𠀀");
    EXPECT_EQ(hivexget(oem, "SupportURL"), "http://example.com");
    EXPECT_EQ(hivexget("Microsoft\\Windows NT\\CurrentVersion", "RegisteredOwner"), "新用户");
    EXPECT_EQ(hivexget("Microsoft\\Windows NT\\CurrentVersion", "RegisteredOrganization"), "");

    // Each text is UTF-16 with its NUL, as Windows' own readers expect.
    HiveHandle h(hivex_open(hive.c_str(), 0));
    ASSERT_TRUE(h);
    hive_node_h node = hivex_root(h.get());
    for (const char* part : {"Microsoft", "Windows", "CurrentVersion", "OEMInformation"})
        node = hivex_node_get_child(h.get(), node, part);
    ASSERT_TRUE(node);
    for (const auto& [name, value] : std::map<std::string, std::string>{
             {"Manufacturer", "新厂商𠀀"}, {"Model", "N-2"}, {"SupportPhone", "400"}, {"logo", "OEMLOGO.BMP"}}) {
        hive_value_h v = hivex_node_get_value(h.get(), node, name.c_str());
        ASSERT_TRUE(v) << name;
        hive_type t;
        size_t length = 0;
        std::unique_ptr<char, decltype(&free)> raw(hivex_value_value(h.get(), v, &t, &length), free);
        EXPECT_EQ(t, hive_t_REG_SZ) << name;
        // The length is compared too: 新厂商𠀀 takes 6 + 4 bytes and the NUL 2, so 12 in all. Building
        // the string from pointer and length keeps the zero bytes in the comparison.
        EXPECT_EQ(std::string(raw.get(), length), utf16(value) + std::string(2, '\0')) << name;
    }
}

}  // namespace
}  // namespace tarvik
