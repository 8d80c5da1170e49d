// The seam between Tarvik's logic and Windows. Everything the program asks of the
// system goes through one of these interfaces; platform/win32 holds the one real
// implementation, tests/fakes the stand-ins that the native tests use.
//
// Texts are UTF-8 inside the program. Interfaces whose Windows entry points are the
// ANSI ("A") ones take and give bytes of the ANSI code page (named ...Ansi); the
// caller converts with AnsiCodec, so byte lengths stay visible to the logic.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

// A failure, with the number and the description that whoever raised it gives:
// the program's own (70, 1001, ...) or the system's (GetLastError, HRESULT).
class Failure : public std::exception {
public:
    Failure(int32_t number, std::string description)
        : number_(number), description_(std::move(description)) {}
    int32_t number() const noexcept { return number_; }
    const std::string& description() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    int32_t number_;
    std::string description_;
};

// Thrown by a stand-in's endProgram so that tests see the program end; the real
// endProgram never returns. Deliberately not a Failure: no regime may swallow it.
struct ProgramEnded {
    int exitCode = 0;
};

class AnsiCodec {
public:
    virtual ~AnsiCodec() = default;
    // Characters the code page cannot represent become its default character, "?".
    virtual std::string toAnsi(std::string_view utf8) const = 0;
    // NUL bytes are kept as NUL characters.
    virtual std::string fromAnsi(std::string_view ansi) const = 0;
    virtual bool isLeadByte(unsigned char byte) const = 0;
    // The bytes of the character that begins with `lead` (a UTF-8 code page has
    // characters of up to four).
    virtual size_t characterBytes(unsigned char lead) const { return isLeadByte(lead) ? 2 : 1; }
};

inline constexpr uint32_t kHkeyLocalMachine = 0x80000002u;

// An open registry key; the destructor closes it.
class RegistryKey {
public:
    virtual ~RegistryKey() = default;
    // RegQueryValueExA: size is the buffer's size on entry and the data size on return.
    virtual int32_t queryValue(std::string_view nameAnsi, uint32_t& type,
                               std::span<uint8_t> buffer, uint32_t& size) = 0;
    virtual int32_t setValue(std::string_view nameAnsi, uint32_t type,
                             std::span<const uint8_t> data) = 0;
    virtual int32_t deleteValue(std::string_view nameAnsi) = 0;
};

class Registry {
public:
    virtual ~Registry() = default;
    // RegOpenKeyExA; on 0 the key is in `key`.
    virtual int32_t openKey(uint32_t root, std::string_view subkeyAnsi, uint32_t access,
                            std::unique_ptr<RegistryKey>& key) = 0;
    // RegCreateKeyExA: the key, made first (with its missing parents) when it is not
    // there. A stand-in that never makes keys leaves this refusal in place.
    virtual int32_t createKey(uint32_t root, std::string_view subkeyAnsi, uint32_t access,
                              std::unique_ptr<RegistryKey>& key) {
        return 120;  // ERROR_CALL_NOT_IMPLEMENTED
    }
    // RegDeleteKeyEx: one key that has no sub-keys, in the view that `access`'s
    // view flag (KEY_WOW64_64KEY or KEY_WOW64_32KEY) names.
    virtual int32_t deleteKey(uint32_t root, std::string_view subkeyAnsi, uint32_t access) {
        return 120;
    }
};

// The profile-string service through its wide entry points, so that the path
// may hold any character (it is UTF-8 here); the files it reads and writes stay
// in the ANSI code page, whose bytes the sections, keys and values are (files
// saved in a Unicode form are read by the program itself, from fileBytes).
class ProfileStrings {
public:
    virtual ~ProfileStrings() = default;
    // GetPrivateProfileStringW: the whole value, or the default when the key,
    // its section or the file is missing. No length limit: the caller cuts.
    virtual std::string getString(std::string_view sectionAnsi, std::string_view keyAnsi,
                                  std::string_view defaultAnsi, const std::string& path) = 0;
    // The file's bytes, for the program's own reading of Unicode files; nullopt
    // when it cannot be read. Of a file larger than `limit`, only the first
    // limit + 1 bytes, which tell it is larger.
    virtual std::optional<std::vector<uint8_t>> fileBytes(const std::string& path, size_t limit) = 0;
    // WritePrivateProfileStringW; false when the key was not stored.
    virtual bool writeString(std::string_view sectionAnsi, std::string_view keyAnsi,
                             std::string_view valueAnsi, const std::string& path) = 0;
    // WritePrivateProfileStringW with no section, key or value: whatever the service
    // keeps of the file is dropped, so the next read is of the file on disk.
    virtual void flush(const std::string& path) = 0;
};

// The program's own failure for a name that is a link (a symbolic link, a
// junction, or a file with more than one name): in a folder that others may
// write to, a link can make somebody else's file look like ours.
inline constexpr int32_t kLinkRefused = 1005;
inline const char* const kLinkRefusedText =
    "文件或文件夹是链接（符号链接、目录联接或硬链接），拒绝使用";

// A folder kept where it is: while it is held, nobody can rename or remove it,
// so no link can take its place.
class HeldFolder {
public:
    virtual ~HeldFolder() = default;
};

class NativePaths;

// While one lives, file calls on its path's side of WoW64 redirection share one
// turn of it: kept across our own file calls only (platform/native_paths.hpp).
// Made empty, it turns nothing.
class NativeStretch {
public:
    NativeStretch() = default;
    NativeStretch(NativePaths& paths, std::string_view path, std::string_view other = {});
    ~NativeStretch();
    NativeStretch(const NativeStretch&) = delete;
    NativeStretch& operator=(const NativeStretch&) = delete;

private:
    NativePaths* paths_ = nullptr;
    bool off_ = false;
};

// A new empty file of our own for a target, in the target's folder, that is
// written by path (the profile-string service) and then put in place whole.
// While it exists nobody else can remove or replace it. The destructor removes
// it unless it was put in place.
class PendingFile {
public:
    virtual ~PendingFile() = default;
    virtual const std::string& path() const = 0;
    // Makes these bytes the whole file, in one write; fails as writeFile does.
    virtual void write(std::span<const uint8_t> bytes) = 0;
    // Moves it over the target (see FileSystem::writeFile for how).
    virtual void commit() = 0;
};

// Paths are UTF-8. Every operation throws Failure with the system's number and
// description when it fails. Before writing into a folder, the temporary files
// that earlier runs of the program left there (killed half-way) are removed.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    // The existence test: one directory search for exactly this path. Yields the
    // name without its folder when it finds an ordinary file (not a folder, not
    // hidden, not system), else empty. Throws when the search cannot be made.
    virtual std::string existingFile(const std::string& path) = 0;
    // The file's first `limit` bytes at most, through one handle on the name
    // itself: nullopt where existingFile finds no ordinary file (not there, a
    // folder, hidden, system). A link fails with kLinkRefused, and so does a file
    // with several names when `oneName`; a file that cannot be read, with its
    // number. With no limit (SIZE_MAX), read to its end, whatever its size says.
    virtual std::optional<std::vector<uint8_t>> ownFileBytes(const std::string& path, size_t limit,
                                                             bool oneName) = 0;
    virtual uint64_t fileSize(const std::string& path) = 0;
    // One folder whose parent exists; fails when it exists already.
    virtual void createFolder(const std::string& path) = 0;
    // The same, made hidden (the catalogue does not list it) until showFolder. It is
    // made and hidden under a name of ours in `by` (a folder on the same drive that
    // nobody lists) and then moved to its name, so it is never seen unhidden; what
    // a run ended meanwhile left there goes with a later one.
    virtual void createHiddenFolder(const std::string& path, const std::string& by) = 0;
    virtual void showFolder(const std::string& path) = 0;
    // Removes a folder that holds nothing (the stale temporaries of ours of these
    // files, the ones written there, go first).
    virtual void removeFolder(const std::string& path, const std::vector<std::string>& files) = 0;
    // Hidden sub-folders left by a run that is gone: each holds a temporary file of
    // ours whose writer no longer runs, or nothing at all.
    virtual std::vector<std::string> abandonedFolders(const std::string& path) = 0;
    // Fails with kLinkRefused when a part of the path after `top` is a link: a
    // symbolic link or junction at any level, or a last part with several names.
    // A part that is not there is no link; a path not below `top` is not looked at.
    virtual void refuseLinksBelow(const std::string& path, const std::string& top) = 0;
    // Fails with kLinkRefused when the folder is a link.
    virtual std::unique_ptr<HeldFolder> holdFolder(const std::string& path) = 0;
    // Null where nothing is redirected.
    virtual NativeStretch nativeStretch(const std::string& path);
    // Deletes the name itself: a link goes, never the file it points to.
    virtual void deleteFile(const std::string& path) = 0;
    // Clears the read-only attribute, which deleteFile is refused for, of a file
    // with one name that is no link; a name that is not there is left as it is.
    virtual void clearReadOnly(const std::string& path) = 0;
    // The file ends up holding exactly these bytes, or is left as it was. The
    // bytes go to a temporary file beside it, which then replaces it: a link is
    // replaced as a name and never written through; an ordinary file passes its
    // security on to its successor.
    virtual void writeFile(const std::string& path, std::span<const uint8_t> bytes) = 0;
    virtual std::unique_ptr<PendingFile> pendingFile(const std::string& target) = 0;
    // Appends each line in the ANSI code page, ended by CR LF; creates the file.
    // A file that is a link fails with kLinkRefused.
    virtual void appendLines(const std::string& path, const std::vector<std::string>& lines) = 0;
    // Names of the immediate sub-folders, in no particular order.
    virtual std::vector<std::string> subFolders(const std::string& path) = 0;
    // Names of the ordinary files in the folder (as existingFile finds them), in
    // no particular order: one search, where a test of each name would be one each.
    virtual std::vector<std::string> filesIn(const std::string& path) = 0;
};

// A decoded picture, immutable once loaded; sizes in pixels.
class Picture {
public:
    virtual ~Picture() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
};
using PictureRef = std::shared_ptr<const Picture>;

// Colours as OLE_COLOR: an RGB value, or a system colour's index with the high bit
// set, which the drawing resolves (OleTranslateColor) when it draws, as a form's
// designed colours are.
inline constexpr uint32_t kSystemColor = 0x80000000;
inline constexpr uint32_t kWindowColor = kSystemColor | 5;      // COLOR_WINDOW
inline constexpr uint32_t kWindowTextColor = kSystemColor | 8;  // COLOR_WINDOWTEXT

class Pictures {
public:
    virtual ~Pictures() = default;
    // JPEG, GIF, BMP/DIB, icon, WMF and EMF through the OLE loader; PNG, TIFF and
    // JPEGs it refuses through the Windows Imaging Component (a failure with its
    // number where that is absent). Fails on a missing file, a folder, a link
    // (kLinkRefused) or anything that is not a readable picture.
    virtual PictureRef loadFile(const std::string& path) = 0;
    // The bytes loadFile decodes, with the same refusals of the file itself.
    virtual std::vector<uint8_t> readFile(const std::string& path) = 0;
    virtual PictureRef loadBytes(std::span<const uint8_t> bytes) = 0;
    // loadBytes begun now and finished by the function returned, which gives its
    // picture or throws its failure; meanwhile the caller goes on. Here it is all
    // done when asked.
    virtual std::function<PictureRef()> loadBytesAhead(std::vector<uint8_t> bytes) {
        return [this, kept = std::move(bytes)] { return loadBytes(kept); };
    }
    // The file saveBitmap writes, made in memory.
    virtual std::vector<uint8_t> bitmapFile(const Picture* picture, int width, int height,
                                            uint32_t backgroundColorRef) = 0;
    // Composes width x height pixels in memory (background colour (an OLE_COLOR), then the
    // picture at its own size from the top-left, clipped) and writes it as an
    // uncompressed Windows bitmap. A null picture gives the background alone.
    virtual void saveBitmap(const Picture* picture, int width, int height,
                            uint32_t backgroundColorRef, const std::string& path) = 0;
    // The image of `size` pixels square from an icon file's bytes, made in memory.
    virtual PictureRef iconFromBytes(std::span<const uint8_t> iconFile, int size) = 0;
    // Whether a file's first bytes are a JPEG's.
    virtual bool isJpegBytes(std::span<const uint8_t> bytes) = 0;
    // A picture file's bytes (readFile's) scaled to width x height and encoded as
    // a JPEG of at most maxBytes, at the best quality that fits (the Windows
    // Imaging Component's encoder).
    virtual std::vector<uint8_t> fitJpeg(std::span<const uint8_t> bytes, uint64_t maxBytes,
                                         int width, int height) = 0;
    // fitJpeg at the picture's own shape: its own size, or `longest` pixels on its
    // longer side, and smaller only as far as maxBytes needs.
    virtual std::vector<uint8_t> fitJpegKeepingShape(std::span<const uint8_t> bytes, uint64_t maxBytes,
                                                     int longest) = 0;
    // The built-in logon picture `id` (TARVIK_LOGON_*), drawn at its size and encoded
    // as fitJpeg encodes: a JPEG of at most maxBytes at the best quality that fits.
    virtual std::vector<uint8_t> builtInLogonPicture(int id, uint64_t maxBytes) = 0;
    // Throws the invalid picture's failure unless the bytes are a whole JPEG, PNG
    // or bitmap that the decoder takes.
    virtual void checkDecodable(std::span<const uint8_t> bytes) = 0;
};

// OPENFILENAMEA in its 76-byte form. Text fields hold ANSI bytes here; an unset
// field reaches the dialog as a null pointer. Whatever the dialog writes back
// (nFilterIndex, the buffers, ...) is copied back into the record.
struct OpenFileNameRecord {
    uint32_t lStructSize = 0;
    uintptr_t hwndOwner = 0;
    uintptr_t hInstance = 0;
    std::optional<std::string> lpstrFilter;  // already ends in its two NULs
    std::optional<std::string> lpstrCustomFilter;
    uint32_t nMaxCustFilter = 0;
    uint32_t nFilterIndex = 0;
    std::optional<std::string> lpstrFile;  // nMaxFile bytes, NUL included
    uint32_t nMaxFile = 0;
    std::optional<std::string> lpstrFileTitle;
    uint32_t nMaxFileTitle = 0;
    std::optional<std::string> lpstrInitialDir;
    std::optional<std::string> lpstrTitle;
    uint32_t Flags = 0;
    uint16_t nFileOffset = 0;
    uint16_t nFileExtension = 0;
    std::optional<std::string> lpstrDefExt;
    intptr_t lCustData = 0;
};

class CommonDialogs {
public:
    virtual ~CommonDialogs() = default;
    // GetOpenFileNameA with the record; modal.
    virtual int32_t getOpenFileName(OpenFileNameRecord& record) = 0;
    virtual uintptr_t moduleInstance() = 0;
};

struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

struct Version {
    int major = 0, minor = 0, revision = 0;
};

inline constexpr int kIconCritical = 16;
inline constexpr int kIconExclamation = 48;
inline constexpr int kIconInformation = 64;

class System {
public:
    virtual ~System() = default;
    // Modal, one OK button.
    virtual void messageBox(const std::string& text, int icon, const std::string& title) = 0;
    // Ends the process at once: no later step, no window teardown. The exit code
    // is what a script sees: 0 when the run did what it was asked, else the
    // number of the failure that ended it.
    [[noreturn]] virtual void endProgram(int exitCode) = 0;
    // Starts exactly `program` (a full path, never looked for) with the whole
    // command line it is to see, its own name first.
    virtual void startProcess(const std::string& program, const std::string& commandLine,
                              int showCode) = 0;
    // The system's Windows folder (GetSystemWindowsDirectory), never the
    // environment's WINDIR, which every user may set for their own processes.
    virtual std::string windowsDirectory() = 0;
    // ExpandEnvironmentStringsA: returns the size needed, NUL included.
    virtual uint32_t expandEnvironmentStrings(std::string_view sourceAnsi, char* destination,
                                              uint32_t capacity) = 0;
    // The executable's folder, without a trailing "\" unless it is a drive root.
    virtual std::string programDirectory() = 0;
    // The process's current folder, where relative names land: the folder it is
    // on, links and short names resolved where the system can tell them.
    virtual std::string currentDirectory() = 0;
    // The executable's file name without its extension.
    virtual std::string programName() = 0;
    virtual Version programVersion() = 0;
    // The arguments after the program's own path and the blanks that follow it.
    virtual std::string commandArguments() = 0;
    virtual LocalTime localTime() = 0;
    // The platform's default text form of a date with a time.
    virtual std::string formatDateTime(const LocalTime& time) = 0;
    // The primary screen's real pixels, whatever display scale the system
    // pretends to a program that is not DPI-aware.
    virtual int screenPixelsWide() = 0;
    virtual int screenPixelsHigh() = 0;
    // The bytes of the program's resource of kind "CUSTOM" with this number.
    virtual std::vector<uint8_t> customResource(int id) = 0;
    // Writes UTF-8 text to the standard output that the caller gave the process
    // (a window-subsystem program has one only when it was redirected); false when
    // there is none. Fails with the system's number when the write is refused.
    virtual bool writeStandardOutput(std::string_view utf8) { return false; }
};

// What the host probe asks of kernel32 and comctl32.
class Host {
public:
    virtual ~Host() = default;
    virtual void* moduleHandle(const std::string& library) = 0;
    virtual void* loadLibraryEx(const std::string& library, uint32_t flags) = 0;
    virtual void* procedureAddress(void* module, const std::string& name) = 0;
    virtual void freeLibrary(void* module) = 0;
    // The machine's own architecture as wProcessorArchitecture names it: from
    // IsWow64Process2 where there is one (an x86 process on ARM64 is told x86 by
    // GetNativeSystemInfo), else GetNativeSystemInfo; both looked up at run time.
    virtual uint16_t nativeProcessorArchitecture() = 0;
    virtual bool initCommonControls(uint32_t size, uint32_t classes) = 0;
    // From now on the program's own file calls on paths in the Windows folder reach
    // the native folders: WoW64 redirection is off only while each of them runs
    // (native_paths.hpp). False where the process has no redirection to turn off.
    virtual bool disableFsRedirection() = 0;
};

// What a path names.
enum class PathKind { missing, file, folder, link };

// What working on an installed Windows that is not running asks of the system.
// Every operation throws Failure with the system's number and description.
class Installations {
public:
    virtual ~Installations() = default;
    // The roots of the fixed drives ("C:\"), in drive-letter order.
    virtual std::vector<std::string> fixedDrives() = 0;
    // A reparse point (junction, symbolic link, mount point) is a link whatever it
    // leads to. Missing means the file or a folder on its way is not there.
    virtual PathKind pathKind(const std::string& path) = 0;
    virtual uint32_t processId() = 0;
    // Enables one privilege that the process token holds.
    virtual void enablePrivilege(const std::string& name) = 0;
    // RegLoadKey / RegUnLoadKey of a hive file as HKEY_LOCAL_MACHINE\name.
    virtual void loadHive(const std::string& name, const std::string& file) = 0;
    virtual void unloadHive(const std::string& name) = 0;
    // The names of HKEY_LOCAL_MACHINE's subkeys, where hives are loaded.
    virtual std::vector<std::string> machineKeys() = 0;
    // A process with this id runs (one that cannot be asked counts as running).
    virtual bool processRuns(uint32_t processId) = 0;
};

// An installed Windows that is not running, worked on instead of the running one:
// its Windows folder ("D:\Windows"), the name its SOFTWARE hive is loaded under in
// HKEY_LOCAL_MACHINE, and its bitness.
struct OfflineWindows {
    std::string windowsDirectory;
    std::string hiveName;
    int16_t bits = 0;
    // What the installation calls its own Windows folder once it runs ("C:\Windows"):
    // paths it is to read from its registry are written in its terms.
    std::string systemRoot;
};

// The platform's services, one of each. The run's own state (the host probe's
// values, -QUIET, the target) lives above the seam, in sysaccess/session.hpp.
struct Services {
    AnsiCodec& ansi;
    Registry& registry;
    ProfileStrings& profiles;
    FileSystem& files;
    Pictures& pictures;
    System& system;
    Host& host;
    CommonDialogs& dialogs;
};

}  // namespace tarvik
