// In-memory stand-ins for the platform, for the native tests of the logic. They
// follow the documented contracts of the Win32 calls closely enough for the logic
// to be exercised; everything that depends on Windows itself is tested under Wine.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sysaccess/session.hpp"

namespace tarvik::fake {

// Paths compare without regard to ASCII case, as on Windows.
std::string foldCase(std::string_view path);

// Identity conversion; bytes 0x81 to 0xFE lead a double-byte character, as in 936.
class Ansi : public AnsiCodec {
public:
    std::string toAnsi(std::string_view utf8) const override { return std::string(utf8); }
    std::string fromAnsi(std::string_view ansi) const override { return std::string(ansi); }
    bool isLeadByte(unsigned char b) const override { return b >= 0x81 && b <= 0xFE; }
};

struct RegValue {
    uint32_t type = 0;
    std::vector<uint8_t> data;
};

class Registry : public tarvik::Registry {
public:
    // keys[folded key path][folded value name]
    std::map<std::string, std::map<std::string, RegValue>> keys;
    std::vector<uint32_t> openedWith;   // access masks, in order
    std::vector<std::string> opened;    // folded key paths of openKey, in order
    std::vector<std::string> queried;   // "folded key path|folded value name", in order
    std::set<std::string> refuseWrites; // folded value names whose writes and deletes fail (5)
    std::vector<std::string> writeLog;  // value names in write order

    void addKey(const std::string& key) { keys[foldCase(key)]; }
    void set(const std::string& key, const std::string& name, uint32_t type,
             std::vector<uint8_t> data);
    void setText(const std::string& key, const std::string& name, const std::string& text);
    void setDword(const std::string& key, const std::string& name, uint32_t value);
    const RegValue* find(const std::string& key, const std::string& name) const;

    int32_t openKey(uint32_t root, std::string_view subkey, uint32_t access,
                    std::unique_ptr<RegistryKey>& key) override;
    // Makes the key unless refuseCreates (then 5); each call is in openedWith too.
    int32_t createKey(uint32_t root, std::string_view subkey, uint32_t access,
                      std::unique_ptr<RegistryKey>& key) override;
    bool refuseCreates = false;
    // Takes the key away, with its values, when no key lies below it.
    int32_t deleteKey(uint32_t root, std::string_view subkey, uint32_t access) override;
    std::vector<std::string> deletedKeys;  // folded paths, in order
    // Folded key paths whose security refuses setting values: opening or creating
    // them with KEY_SET_VALUE gives 5, as the host checks the access when opening.
    std::set<std::string> lockedKeys;
    // Folded key paths that refuse opening with any access, and the error they give.
    std::map<std::string, int32_t> unreadableKeys;
};

class ProfileStrings : public tarvik::ProfileStrings {
public:
    // files[folded path][section][key], sections and keys as written
    std::map<std::string, std::map<std::string, std::map<std::string, std::string>>> files;
    std::vector<std::string> keyOrder;  // "path|key" in write order
    bool refuseWrites = false;
    bool readsNothing = false;  // every read gives its default, as for a file it cannot read
    bool bytesCut = false;      // fileBytes lacks a file's last byte, as when its end never reached the disk

    std::string getString(std::string_view section, std::string_view key, std::string_view def,
                          const std::string& path) override;
    bool writeString(std::string_view section, std::string_view key, std::string_view value,
                     const std::string& path) override;
    // Files as their bytes, by folded path; the ones in `files` have none to give.
    std::map<std::string, std::string> bytes;
    // What pending files were given to hold, by folded path, read back only through
    // fileBytes (a loader of the final file reads its keys from `files`).
    std::map<std::string, std::string> written;
    std::optional<std::vector<uint8_t>> fileBytes(const std::string& path, size_t limit) override;
    // "flush <path>", "get <path>|<key>", "bytes <path>", in order.
    std::vector<std::string> reads;
    void flush(const std::string& path) override;
    // The keys of a profile file's bytes as the service reads them.
    void parse(const std::string& path, std::string_view bytes);
};

struct FileEntry {
    std::string name;  // as created
    std::vector<uint8_t> bytes;
    bool hidden = false, system = false;
    bool readOnly = false;  // deleting it is refused (5), as DeleteFile does
    bool undeletable = false;  // refused (5) whatever its attributes: security, an immutable file
};

class FileSystem : public tarvik::FileSystem {
public:
    std::map<std::string, FileEntry> files;  // by folded full path
    std::set<std::string> folders;           // folded full paths
    std::map<std::string, std::string> folderNames;  // folded path -> name as created
    std::set<std::string> hiddenFolders;     // folded paths
    std::set<std::string> unreachable;       // folded path prefixes whose search fails
    std::set<std::string> links;             // folded paths of names that are links
    std::multiset<std::string> held;         // folded paths of the folders held now
    std::vector<std::string> log;            // "copy a -> b", "delete a", ...
    std::vector<std::string> folderAsks;     // every createFolder, made or refused
    std::set<std::string> refuseAppends;     // folded paths whose appends fail (5)
    std::set<std::string> refuseWrites;      // folded paths whose writes fail (5)
    ProfileStrings* profiles = nullptr;      // moved along when a pending file is put in place
    // Bytes the volume still takes (-1: no end); a write beyond it fails with 112.
    int64_t spaceLeft = -1;
    void spend(size_t bytes);
    void removeTree(const std::string& path);  // a folder with all below it, for a test

    void addFolder(const std::string& path);  // and its parents
    void addFile(const std::string& path, std::string_view bytes);
    std::string text(const std::string& path) const;  // the file's bytes, "" when missing
    bool exists(const std::string& path) const;

    std::string existingFile(const std::string& path) override;
    // Links refused whatever oneName says: the fake's links are all links.
    std::optional<std::vector<uint8_t>> ownFileBytes(const std::string& path, size_t limit, bool oneName) override;
    std::vector<std::string> ownReads;  // paths of ownFileBytes, in order
    uint64_t fileSize(const std::string& path) override;
    void createFolder(const std::string& path) override;
    void createHiddenFolder(const std::string& path, const std::string& by) override;
    void showFolder(const std::string& path) override;
    void removeFolder(const std::string& path, const std::vector<std::string>& files) override;
    // Hidden folders holding "~tarvik.gone-*.tmp" (a gone writer's) and no
    // pending file, or nothing at all.
    std::vector<std::string> abandonedFolders(const std::string& path) override;
    void refuseLinksBelow(const std::string& path, const std::string& top) override;
    std::unique_ptr<HeldFolder> holdFolder(const std::string& path) override;
    void deleteFile(const std::string& path) override;
    void clearReadOnly(const std::string& path) override;
    void writeFile(const std::string& path, std::span<const uint8_t> bytes) override;
    std::unique_ptr<PendingFile> pendingFile(const std::string& target) override;
    void appendLines(const std::string& path, const std::vector<std::string>& lines) override;
    std::vector<std::string> subFolders(const std::string& path) override;
    std::vector<std::string> filesIn(const std::string& path) override;
};

// A file whose text is "PIC <w> <h> <tag>" loads as a picture of that size.
struct FakePicture : Picture {
    int w = 0, h = 0;
    std::string tag;
    int width() const override { return w; }
    int height() const override { return h; }
};

class Pictures : public tarvik::Pictures {
public:
    explicit Pictures(FileSystem& files) : files_(files) {}
    PictureRef loadFile(const std::string& path) override;
    std::vector<uint8_t> readFile(const std::string& path) override;
    PictureRef loadBytes(std::span<const uint8_t> bytes) override;
    std::vector<uint8_t> bitmapFile(const Picture* picture, int width, int height,
                                    uint32_t bg) override;
    // Writes "BMP <w> <h> <bg> <tag or ->".
    void saveBitmap(const Picture* picture, int width, int height, uint32_t bg,
                    const std::string& path) override;
    PictureRef iconFromBytes(std::span<const uint8_t> iconFile, int size) override;
    // A file beginning FF D8 is a JPEG; a fitted one reads "JPEG <w> <h> <max bytes>".
    bool isJpegBytes(std::span<const uint8_t> bytes) override;
    std::vector<std::string> opened;  // paths of readFile (loadFile's too), in order
    std::vector<uint8_t> fitJpeg(std::span<const uint8_t> bytes, uint64_t maxBytes, int width,
                                 int height) override;
    // Reads "JPEG shape <longest> <max bytes>".
    std::vector<uint8_t> fitJpegKeepingShape(std::span<const uint8_t> bytes, uint64_t maxBytes,
                                             int longest) override;
    // The bytes logonPictures holds for the id (1813 without them), refused (223) when
    // longer than maxBytes.
    std::vector<uint8_t> builtInLogonPicture(int id, uint64_t maxBytes) override;
    std::map<int, std::vector<uint8_t>> logonPictures;
    std::vector<std::pair<int, uint64_t>> logonPicturesAsked;  // (id, maxBytes) of each call
    // Refuses (481) empty bytes and a ZIP's ("PK\3\4"); anything else is a picture here.
    void checkDecodable(std::span<const uint8_t> bytes) override;
    int fitted = 0;

    static PictureRef make(int w, int h, std::string tag);
    static std::string tagOf(const PictureRef& picture);  // "" for none

private:
    FileSystem& files_;
};

struct Message {
    std::string text;
    int icon = 0;
    std::string title;
};

class System : public tarvik::System {
public:
    std::vector<Message> messages;
    std::function<void(const Message&)> onMessage;  // runs inside messageBox
    std::vector<std::string> started;  // "program|command line|show code"
    std::map<std::string, std::string> env;  // by folded name
    std::string windowsFolder = "C:\\Windows";
    std::string directory = "C:\\Tarvik";
    std::string currentFolder = "C:\\Tarvik";
    std::string name = "Tarvik";
    std::string arguments;
    LocalTime now{2026, 3, 5, 9, 7, 2};
    int screenW = 1024, screenH = 768;
    int screenQueries = 0;
    std::map<int, std::vector<uint8_t>> resources;
    int ends = 0;
    int exitCode = -1;  // the last end's, -1 before any

    void messageBox(const std::string& text, int icon, const std::string& title) override;
    [[noreturn]] void endProgram(int exitCode) override;
    void startProcess(const std::string& program, const std::string& commandLine,
                      int showCode) override;
    std::string windowsDirectory() override { return windowsFolder; }
    std::string currentDirectory() override { return currentFolder; }
    uint32_t expandEnvironmentStrings(std::string_view source, char* destination,
                                      uint32_t capacity) override;
    std::string programDirectory() override { return directory; }
    std::string programName() override { return name; }
    Version programVersion() override { return {2, 0, 17}; }
    std::string commandArguments() override { return arguments; }
    LocalTime localTime() override { return now; }
    std::string formatDateTime(const LocalTime& t) override;
    int screenPixelsWide() override { return ++screenQueries, screenW; }
    int screenPixelsHigh() override { return ++screenQueries, screenH; }
    std::vector<uint8_t> customResource(int id) override;
    // What the process wrote to its standard output; none when it has none.
    std::optional<std::string> standardOutput;
    bool writeStandardOutput(std::string_view utf8) override {
        if (!standardOutput) return false;
        *standardOutput += utf8;
        return true;
    }
};

class Host : public tarvik::Host {
public:
    std::set<std::string> loaded{"kernel32"};
    std::map<std::string, std::set<std::string>> exports{
        {"kernel32", {"GetNativeSystemInfo", "Wow64DisableWow64FsRedirection"}}};
    uint16_t architecture = 9;
    std::vector<std::string> log;  // "load x", "free x", "redirection off", ...

    void* moduleHandle(const std::string& library) override;
    void* loadLibraryEx(const std::string& library, uint32_t flags) override;
    void* procedureAddress(void* module, const std::string& name) override;
    void freeLibrary(void* module) override;
    uint16_t nativeProcessorArchitecture() override { return architecture; }
    bool initCommonControls(uint32_t size, uint32_t classes) override;
    bool disableFsRedirection() override;

private:
    std::vector<std::string> handles_;
};

class Dialogs : public CommonDialogs {
public:
    // Each answer fills the record (or not) and returns the dialog's result.
    std::deque<std::function<int32_t(OpenFileNameRecord&)>> answers;
    std::vector<OpenFileNameRecord> seen;  // the records as passed in

    int32_t getOpenFileName(OpenFileNameRecord& record) override;
    uintptr_t moduleInstance() override { return 0x400000; }

    using Answer = std::function<int32_t(OpenFileNameRecord&)>;
    // OK on `path` (ANSI bytes): the path and a NUL over the start of the file
    // buffer, the name in the file title, as the real dialog leaves them; a path
    // that does not fit the buffer fails like the real dialog, returning 0.
    static Answer choose(std::string path, uint32_t filterIndex = 1);
    static Answer cancel();
};

// Machines the tests make up. A hive file is a set of keys relative to its root;
// loading one puts its keys into the registry under HKLM\<name>, unloading takes
// them out again and writes them back, as Windows does.
class Installations : public tarvik::Installations {
public:
    using Hive = std::map<std::string, std::map<std::string, RegValue>>;  // folded key -> values

    Installations(Registry& registry, FileSystem& files) : registry_(registry), files_(files) {}

    std::vector<std::string> drives{"C:\\"};
    std::set<std::string> links;                  // folded paths that are reparse points
    std::map<std::string, int32_t> unreadable;    // folded path prefix -> error of any query below it
    std::set<std::string> privileges{"SeBackupPrivilege", "SeRestorePrivilege"};  // the token's
    std::set<std::string> enabled;
    std::map<std::string, Hive> hives;            // by folded file path
    std::map<std::string, int32_t> refuseLoads;   // folded file path -> RegLoadKey's error
    std::map<std::string, int32_t> refuseUnloads; // folded name -> RegUnLoadKey's error (it stays loaded)
    bool failedLoadLeavesKey = false;             // as Wine's RegLoadKey does
    std::set<std::string> takenAtLoad;            // folded names another process takes just before our load
    std::map<std::string, std::string> loaded;    // folded name -> folded file path
    std::vector<std::string> log;                 // "enable X", "load name file", "unload name"
    uint32_t pid = 4242;
    std::set<uint32_t> running;                   // other processes that run

    // An installed Windows at windowsFolder: its hive file (with these keys) and,
    // for a 64-bit one, SysWOW64.
    void addInstallation(const std::string& windowsFolder, bool wow64, Hive keys = {});

    std::vector<std::string> fixedDrives() override { return drives; }
    PathKind pathKind(const std::string& path) override;
    uint32_t processId() override { return pid; }
    void enablePrivilege(const std::string& name) override;
    void loadHive(const std::string& name, const std::string& file) override;
    void unloadHive(const std::string& name) override;
    std::vector<std::string> machineKeys() override;
    bool processRuns(uint32_t processId) override { return processId == pid || running.count(processId); }

private:
    Registry& registry_;
    FileSystem& files_;
};

// Everything wired together, with a 64-bit Windows 7 host by default.
struct Platform {
    Ansi ansi;
    Registry registry;
    ProfileStrings profiles;
    FileSystem files;
    Pictures pictures{files};
    System system;
    Host host;
    Dialogs dialogs;
    Installations installations{registry, files};
    Session services{Services{ansi, registry, profiles, files, pictures, system, host, dialogs}, 64, 0};

    Platform();
    Platform(const Platform&) = delete;
};

}  // namespace tarvik::fake
