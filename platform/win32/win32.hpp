// Shared pieces of the Win32 implementation: text conversion at the boundary,
// the system's error numbers and descriptions, owners for every kind of handle,
// and the factory of the whole platform.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/native_paths.hpp"
#include "platform/platform.hpp"

namespace tarvik::win32 {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view wide);
// Bytes of the ANSI code page; characters it lacks become "?".
std::wstring widenAnsi(std::string_view ansi);
std::string narrowAnsi(std::wstring_view wide);

// The system's description of an error code, in the user's language.
std::string describe(DWORD code);
Failure systemFailure(DWORD code);
Failure lastErrorFailure();
Failure hresultFailure(HRESULT hr, const char* fallbackDescription);

// One owner per handle type, closing with the function that belongs to it.
template <class Traits>
class Unique {
public:
    using T = typename Traits::type;
    Unique() = default;
    explicit Unique(T value) : value_(value) {}
    Unique(const Unique&) = delete;
    Unique& operator=(const Unique&) = delete;
    Unique(Unique&& other) noexcept : value_(std::exchange(other.value_, Traits::invalid())) {}
    Unique& operator=(Unique&& other) noexcept {
        if (this != &other) reset(std::exchange(other.value_, Traits::invalid()));
        return *this;
    }
    ~Unique() { reset(); }

    T get() const { return value_; }
    T* put() {
        reset();
        return &value_;
    }
    T release() { return std::exchange(value_, Traits::invalid()); }
    void reset(T value = Traits::invalid()) {
        if (value_ != Traits::invalid()) Traits::close(value_);
        value_ = value;
    }
    explicit operator bool() const { return value_ != Traits::invalid(); }

private:
    T value_ = Traits::invalid();
};

template <class T, auto Close>
struct NullTraits {
    using type = T;
    static T invalid() { return T{}; }
    static void close(T value) { Close(value); }
};

template <auto Close>
struct FileTraits {
    using type = HANDLE;
    static HANDLE invalid() { return INVALID_HANDLE_VALUE; }
    static void close(HANDLE value) { Close(value); }
};

inline void closeHandle(HANDLE h) { ::CloseHandle(h); }
inline void closeFind(HANDLE h) { ::FindClose(h); }
inline void closeKey(HKEY h) { ::RegCloseKey(h); }
inline void deleteObject(HGDIOBJ h) { ::DeleteObject(h); }
inline void deleteDc(HDC h) { ::DeleteDC(h); }
inline void destroyIcon(HICON h) { ::DestroyIcon(h); }
inline void freeModule(HMODULE h) { ::FreeLibrary(h); }

using UniqueHandle = Unique<FileTraits<closeHandle>>;
using UniqueObject = Unique<NullTraits<HANDLE, closeHandle>>;  // null when absent (OpenProcess)
using UniqueFind = Unique<FileTraits<closeFind>>;
using UniqueKey = Unique<NullTraits<HKEY, closeKey>>;
using UniqueBitmap = Unique<NullTraits<HBITMAP, deleteObject>>;
using UniqueBrush = Unique<NullTraits<HBRUSH, deleteObject>>;
using UniqueFont = Unique<NullTraits<HFONT, deleteObject>>;
using UniqueDc = Unique<NullTraits<HDC, deleteDc>>;
using UniqueIcon = Unique<NullTraits<HICON, destroyIcon>>;
using UniqueModule = Unique<NullTraits<HMODULE, freeModule>>;

// Selects an object into a DC for a scope.
class ScopedSelect {
public:
    ScopedSelect(HDC dc, HGDIOBJ object) : dc_(dc), old_(::SelectObject(dc, object)) {}
    ~ScopedSelect() { ::SelectObject(dc_, old_); }
    ScopedSelect(const ScopedSelect&) = delete;
    ScopedSelect& operator=(const ScopedSelect&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

// A COM interface pointer that releases its reference.
template <class I>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr& other) : p_(other.p_) {
        if (p_) p_->AddRef();
    }
    ComPtr& operator=(const ComPtr& other) {
        ComPtr copy(other);
        std::swap(p_, copy.p_);
        return *this;
    }
    ~ComPtr() { reset(); }
    I* get() const { return p_; }
    I* operator->() const { return p_; }
    I** put() {
        reset();
        return &p_;
    }
    void reset() {
        if (p_) std::exchange(p_, nullptr)->Release();
    }
    explicit operator bool() const { return p_ != nullptr; }

private:
    I* p_ = nullptr;
};

// COM on this thread from the first call to the end of the process: started where a
// picture decoder or a dialog first needs it, never at entry (its start brings up
// the display), and kept, since the pictures it made outlive their decoding.
void startCom();

// COM for the life of a scope, on this thread.
class ComScope {
public:
    ComScope() : hr_(::CoInitialize(nullptr)) {}
    ~ComScope() {
        if (SUCCEEDED(hr_)) ::CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    HRESULT hr_;
};

// Replaces the file whole through a temporary beside it: a failure leaves the
// old file as it was and never a half-written one.
void writeWholeFile(const std::string& path, std::span<const uint8_t> bytes);

// Opens an existing file for reading; a name that is a link (a symbolic link, a
// junction, a file with more than one name) fails with kLinkRefused.
UniqueHandle openPlainFile(const std::string& path);

// Reads until `bytes` is full or the file ends, and cuts it to what came; false
// when ReadFile fails (its error then in GetLastError).
bool readAll(HANDLE file, std::vector<uint8_t>& bytes);

// Draws a picture made by makePictures() at its own pixel size.
void renderPicture(HDC dc, const Picture& picture, int x, int y);

// The icon behind a picture made by iconFromBytes (or loaded from an icon
// file); null for every other picture. The picture keeps ownership.
HICON iconHandle(const Picture& picture);

// First thing in the entry: from then on the loader looks for DLLs in the system
// folder only, never beside the program, which ordinary users may be able to write.
void restrictDllSearch();

// A system DLL loaded by hand (name without a path): from the system folder only,
// or through the manifest's side-by-side redirection. Null on failure, with the
// last error set.
HMODULE loadSystemLibrary(const wchar_t* name, DWORD flags = 0);
// What loadSystemLibrary does on a host without LOAD_LIBRARY_SEARCH_SYSTEM32: a
// name the manifest redirects as it is, any other by the system folder's full path.
HMODULE loadFromSystemFolder(const wchar_t* name, DWORD flags = 0);

// An entry of kernel32 that older hosts lack, found at run time and never bound at
// load; null where it is absent. kernel32's handle is asked once.
void* kernelAddress(const char* name);
template <class Entry>
Entry kernelEntry(const char* name) {
    return reinterpret_cast<Entry>(kernelAddress(name));
}

// An entry of a DLL that only some paths need, loaded on first use so that the
// runs that never call it do not pay for the DLL's start-up. For DLLs that are not
// KnownDLLs (comctl32, comdlg32): the delay-import helper of cmake/delayed.cmake
// loads by bare name, which would search for them.
template <class Entry>
Entry lateEntry(const wchar_t* library, const char* name) {
    HMODULE module = loadSystemLibrary(library);
    if (!module) throw lastErrorFailure();
    FARPROC address = ::GetProcAddress(module, name);
    if (!address) throw lastErrorFailure();
    return reinterpret_cast<Entry>(reinterpret_cast<void*>(address));
}

// Makes the common-controls registration that Host::initCommonControls left for
// the first window (see host.cpp); call before creating controls.
void registerCommonControls();

std::unique_ptr<AnsiCodec> makeAnsiCodec();
std::unique_ptr<Registry> makeRegistry();
std::unique_ptr<ProfileStrings> makeProfileStrings();
std::unique_ptr<FileSystem> makeFileSystem();
std::unique_ptr<Pictures> makePictures();
std::unique_ptr<System> makeSystem();
std::unique_ptr<Host> makeHost(NativePaths& paths);
std::unique_ptr<Redirection> makeRedirection();
std::unique_ptr<CommonDialogs> makeCommonDialogs();
std::unique_ptr<Installations> makeInstallations();

// Unloads every hive this process loaded and has not unloaded: the end of the
// program calls it, since ExitProcess runs no destructor. A hive that stays
// loaded is told to the sink (once one is set) with the system's failure; the
// number of the first such failure is returned, 0 when all went. The names of
// those unloaded go to `unloaded` when given.
using UnloadFailureSink = void (*)(const std::string& name, const Failure& failure);
void setUnloadFailureSink(UnloadFailureSink sink);
int32_t unloadHeldHives(std::vector<std::string>* unloaded = nullptr);

// The arguments of this process's command line (argumentsOf).
std::string commandArguments();

// Every message box of the program: owned by the window set here (the main
// window while it exists), so that the window takes no input under it.
void setMessageBoxOwner(HWND owner);
int showMessageBox(const std::string& text, const std::string& title, UINT flags);
// A box is open: its modal loop still delivers the main window's messages (its
// timer, messages other programs post), and no handler may run under it.
bool messageBoxOpen();

// The real platform, wired together.
class Platform {
public:
    Platform();
    Services& services() { return services_; }
    Installations& installations() { return *installations_; }

private:
    std::unique_ptr<AnsiCodec> ansi_;
    std::unique_ptr<Registry> registry_;
    std::unique_ptr<ProfileStrings> profiles_;
    std::unique_ptr<FileSystem> files_;
    std::unique_ptr<Pictures> pictures_;
    std::unique_ptr<System> system_;
    // Our own file calls on the Windows folder through these, each under its scope.
    std::unique_ptr<Redirection> redirection_;
    NativePaths nativePaths_;
    std::unique_ptr<FileSystem> nativeFiles_;
    std::unique_ptr<ProfileStrings> nativeProfiles_;
    std::unique_ptr<Pictures> nativePictures_;
    std::unique_ptr<Host> host_;
    std::unique_ptr<CommonDialogs> dialogs_;
    std::unique_ptr<Installations> installations_;
    Services services_;
};

}  // namespace tarvik::win32
