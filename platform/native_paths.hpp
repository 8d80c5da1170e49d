// A 32-bit program on 64-bit Windows sees SysWOW64 where it names System32. Our own
// file calls on paths under the Windows folder are to reach the native folders, so
// redirection is turned off for exactly those calls and on again before they
// return: never across a dialog, a DLL load, a COM creation, a picture's decoding
// or any other call into code that is not ours, which would then load the 64-bit
// copies of DLLs into the 32-bit process and fail.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace tarvik {

// The thread's WoW64 file-system redirection (Wow64DisableWow64FsRedirection and
// Wow64RevertWow64FsRedirection). turnOff is false where nothing is redirected
// (not WoW64, or a 64-bit process); turnOn is then not called.
class Redirection {
public:
    virtual ~Redirection() = default;
    virtual bool turnOff() = 0;
    virtual void turnOn() = 0;
};

// Which paths are ours to reach natively: none until enable (the probe's step on a
// 64-bit host), then every path in the Windows folder.
class NativePaths {
public:
    NativePaths(Redirection& redirection, System& system)
        : redirection_(redirection), system_(system) {}
    void enable();
    bool enabled() const { return !windowsFolder_.empty(); }
    bool covers(std::string_view path) const;

    // Redirection off while one lives, when either of its paths is covered.
    using Scope = NativeStretch;

private:
    friend class NativeStretch;
    Redirection& redirection_;
    System& system_;
    std::string windowsFolder_;  // ASCII-folded, without a trailing separator
    int depth_ = 0;
    bool turnedOff_ = false;
};

// The services whose calls on covered paths run in a Scope. Pictures are read
// under it and decoded after it; bitmaps are made before it and written under it.
std::unique_ptr<FileSystem> nativePathFiles(FileSystem& inner, NativePaths& paths);
std::unique_ptr<ProfileStrings> nativePathProfiles(ProfileStrings& inner, NativePaths& paths);
std::unique_ptr<Pictures> nativePathPictures(Pictures& inner, FileSystem& files, NativePaths& paths);

}  // namespace tarvik
