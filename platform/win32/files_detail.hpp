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
bool isLink(HANDLE file, const BY_HANDLE_FILE_INFORMATION& info);
bool searchSaysLink(const std::wstring& path);
void deleteName(const std::wstring& path);
void clearReadOnlyName(const std::wstring& path);
void refuseLinksBelow(const std::string& path, const std::string& top);

// replace.cpp
std::wstring wholePath(const std::wstring& path);
void writeAll(HANDLE file, const uint8_t* data, size_t size);
void removeStaleTemporaries(const std::wstring& folder);
bool abandoned(const std::wstring& folder);
void replaceFile(const std::string& target, const std::function<void(HANDLE)>& fill);
std::unique_ptr<PendingFile> makePendingFile(const std::string& target);

}  // namespace tarvik::win32::files_detail
