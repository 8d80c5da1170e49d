// Links: telling a name that stands for another file from a file of its own,
// and doing the few things that must touch the name itself (deleting it,
// clearing its read-only mark, opening it to read). The program runs elevated,
// often from a folder that others can write to: files it reads are opened on the
// name itself and refused when that is a link.
#include "platform/win32/files_detail.hpp"

namespace tarvik::win32 {
namespace files_detail {
namespace {

// The entries of FILE_INFO_BY_HANDLE_CLASS (Vista) that are used here.
constexpr int kFileBasicInfo = 0;
constexpr int kFileStandardInfo = 1;
constexpr int kFileAttributeTagInfo = 9;
using SetInformationByHandle = BOOL(WINAPI*)(HANDLE, int, void*, DWORD);
using GetInformationByHandleEx = BOOL(WINAPI*)(HANDLE, int, void*, DWORD);

// Both looked up once for every file.
struct InformationEntries {
    GetInformationByHandleEx query = kernelEntry<GetInformationByHandleEx>("GetFileInformationByHandleEx");
    SetInformationByHandle set = kernelEntry<SetInformationByHandle>("SetFileInformationByHandle");
};

const InformationEntries& informationEntries() {
    static const InformationEntries entries;
    return entries;
}

GetInformationByHandleEx informationQuery() { return informationEntries().query; }
SetInformationByHandle informationSetter() { return informationEntries().set; }

// A reparse point that stands for another name (symbolic link, junction), or
// one whose kind is not told. Other kinds are files stored differently
// (compressed by the system, deduplicated, kept in the cloud).
bool isLinkTag(DWORD tag) { return tag == 0 || IsReparseTagNameSurrogate(tag); }

bool sameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

Failure linkRefused() { return Failure(kLinkRefused, kLinkRefusedText); }

BY_HANDLE_FILE_INFORMATION informationOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info)) throw lastErrorFailure();
    return info;
}

// The whole record of GetFileInformationByHandle also asks the volume for its
// serial number (under Wine a round trip to the mount manager each time); the
// two classes of Vista hold all that is needed here.
NameFacts factsOf(HANDLE file) {
    const auto query = informationQuery();
    if (!query) {
        const BY_HANDLE_FILE_INFORMATION info = informationOf(file);
        return NameFacts{info.dwFileAttributes, info.nNumberOfLinks};
    }
    struct { LARGE_INTEGER created, accessed, written, changed; DWORD attributes; } basic{};
    struct { LARGE_INTEGER allocated, end; DWORD names; BOOLEAN deleting, folder; } standard{};
    if (!query(file, kFileBasicInfo, &basic, sizeof basic) ||
        !query(file, kFileStandardInfo, &standard, sizeof standard))
        throw lastErrorFailure();
    return NameFacts{basic.attributes, standard.names};
}

bool isLink(HANDLE file, DWORD attributes) {
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    // Before Vista the kind is not asked for: every reparse point counts as a link.
    const auto query = informationQuery();
    struct { DWORD attributes, tag; } tagInfo{};
    if (!query || !query(file, kFileAttributeTagInfo, &tagInfo, sizeof tagInfo)) return true;
    return isLinkTag(tagInfo.tag);
}

// What a directory search says of the name itself. Wine reports a Unix link to
// a folder this way only, never through a handle.
bool searchSaysLink(const std::wstring& path) {
    WIN32_FIND_DATAW found{};
    UniqueFind search(::FindFirstFileW(path.c_str(), &found));
    return search && (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
           isLinkTag(found.dwReserved0);
}

// Deletes the name itself: the handle is opened on the name, never on what a
// link points to, to delete it when it closes. What refuses the deletion (a
// read-only file, 5; an open that does not share deleting, 32) refuses that open.
bool deleteName(const std::wstring& path) {
    return static_cast<bool>(UniqueHandle(::CreateFileW(path.c_str(), DELETE,
                                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                        nullptr, OPEN_EXISTING,
                                                        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_DELETE_ON_CLOSE,
                                                        nullptr)));
}

// Through a handle on the name itself, and only for a file with one name and no
// reparse point: another name's file is not ours to change. Windows before
// Vista lacks SetFileInformationByHandle; there the attribute stays.
void clearReadOnlyName(const std::wstring& path) {
    const auto setInformation = informationSetter();
    UniqueHandle file(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return;
        throw systemFailure(error);
    }
    const NameFacts facts = factsOf(file.get());
    if (!(facts.attributes & FILE_ATTRIBUTE_READONLY) || !setInformation) return;
    if (facts.names != 1 || (facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return;
    // FILE_BASIC_INFO: times of 0 stay as they are.
    struct { LARGE_INTEGER created, accessed, written, changed; DWORD attributes; } basic{};
    basic.attributes = facts.attributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
    if (basic.attributes == 0) basic.attributes = FILE_ATTRIBUTE_NORMAL;
    if (!setInformation(file.get(), kFileBasicInfo, &basic, sizeof basic)) throw lastErrorFailure();
}

// Each folder is asked twice: Wine tells a link to a folder only to path
// queries, Windows tells a link's kind through the handle.
void refuseLinksBelow(const std::string& path, const std::string& top) {
    const std::wstring whole = wholePath(widen(path));
    std::wstring base = wholePath(widen(top));
    while (!base.empty() && isSeparator(base.back())) base.pop_back();
    if (whole.size() <= base.size() + 1 || !isSeparator(whole[base.size()]) ||
        ::CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, whole.c_str(),
                         static_cast<int>(base.size()), base.c_str(),
                         static_cast<int>(base.size())) != CSTR_EQUAL)
        return;
    size_t at = base.size() + 1;
    while (at <= whole.size()) {
        size_t end = whole.find_first_of(L"\\/", at);
        if (end == std::wstring::npos) end = whole.size();
        if (end > at) {
            const std::wstring part = whole.substr(0, end);
            const DWORD attributes = ::GetFileAttributesW(part.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES) return;
            // A plain file's search says no more than its handle does.
            if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) && searchSaysLink(part))
                throw linkRefused();
            UniqueHandle opened(::CreateFileW(part.c_str(), FILE_READ_ATTRIBUTES,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                              nullptr, OPEN_EXISTING,
                                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                              nullptr));
            if (!opened) throw lastErrorFailure();
            const NameFacts facts = factsOf(opened.get());
            if (isLink(opened.get(), facts.attributes)) throw linkRefused();
            if (!(facts.attributes & FILE_ATTRIBUTE_DIRECTORY) && facts.names > 1) throw linkRefused();
        }
        at = end + 1;
    }
}

}  // namespace files_detail

using namespace files_detail;

bool readAll(HANDLE file, std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD got = 0;
        if (!::ReadFile(file, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &got, nullptr))
            return false;
        if (got == 0) break;
        done += got;
    }
    bytes.resize(done);
    return true;
}

UniqueHandle openPlainFile(const std::string& path) {
    NameFacts facts;
    UniqueHandle file = openPlainFile(path, facts);
    if (!file) throw lastErrorFailure();
    return file;
}

UniqueHandle files_detail::openPlainFile(const std::string& path, NameFacts& facts, bool toRead) {
    std::wstring wide = widen(path);
    UniqueHandle file(::CreateFileW(wide.c_str(), toRead ? GENERIC_READ : FILE_READ_ATTRIBUTES,
                                    toRead ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN,
                                    nullptr));
    if (!file) return file;
    facts = factsOf(file.get());
    // A file with several names is read: Windows keeps many of its own so (its
    // wallpapers), and one found in a folder others may write is refused before
    // it comes here (refuseLinksBelow) or by whoever asked (ownFileBytes).
    if (isLink(file.get(), facts.attributes)) throw linkRefused();
    if (!toRead || !(facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return file;
    // A file stored differently is read through the system's filter for its
    // kind, so it is opened once more without the flag: still the same file.
    UniqueHandle data(::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!data) throw lastErrorFailure();
    if (!sameFile(informationOf(file.get()), informationOf(data.get()))) throw linkRefused();
    return data;
}

}  // namespace tarvik::win32
