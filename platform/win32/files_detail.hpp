// What the three parts of the file services (files.cpp, links.cpp, replace.cpp)
// take from one another; nothing outside them includes this.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/win32/win32.hpp"

namespace tarvik::win32::files_detail {

inline bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// links.cpp
Failure linkRefused();
BY_HANDLE_FILE_INFORMATION informationOf(HANDLE file);
// What the link rules ask of an open name: its attributes and how many names its
// file has. Failures throw, with the system's number.
struct NameFacts {
    DWORD attributes = 0;
    DWORD names = 1;
};
NameFacts factsOf(HANDLE file);
bool isLink(HANDLE file, DWORD attributes);
bool searchSaysLink(const std::wstring& path);
// False, with the last error set, when the name cannot be opened to delete. The
// close that removes it tells no failure: whoever must know that it went asks
// (deleteFile).
bool deleteName(const std::wstring& path);
void clearReadOnlyName(const std::wstring& path);
void refuseLinksBelow(const std::string& path, const std::string& top);
// openPlainFile, telling what it found of the name; none, with the last error
// set, when the name cannot be opened. Not to read, it is opened for its
// attributes alone, which no other open of the file refuses.
UniqueHandle openPlainFile(const std::string& path, NameFacts& facts, bool toRead = true);

// replace.cpp
std::wstring wholePath(const std::wstring& path);
void writeAll(HANDLE file, const uint8_t* data, size_t size);
void removeStaleTemporaries(const std::wstring& folder, const std::wstring& file);
// A folder this run has just made holds nothing an earlier run left.
void noteNewFolder(const std::wstring& folder);
bool abandoned(const std::wstring& folder);
// A new hidden folder of ours in `parent` (ending in a separator), holding only the
// mark of a folder being filled; the ones of runs that are gone go first.
std::wstring createHiddenStaging(const std::wstring& parent);
// Takes away this run's mark in a folder it has filled (or given up), and the
// marks of runs that are gone.
void unmarkFilling(const std::wstring& folder);
void replaceFile(const std::string& target, const std::function<void(HANDLE)>& fill);
std::unique_ptr<PendingFile> makePendingFile(const std::string& target);

}  // namespace tarvik::win32::files_detail
