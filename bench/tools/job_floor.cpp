// The floor of the unattended job `/AUTO -BACKUP -WRITE -DEL`: the same work as
// Tarvik.exe does it, with kernel32 and advapi32 only (no C run-time, no window
// library), each thing asked once: the host's machine and version key (no
// Windows PE), the system's profile (Logo among it), the backup in a folder made
// hidden under a name of ours with a filling mark and moved to its stamp, its
// profile read back, Instal.INI read once as bytes, every file read through a
// handle on its name that refuses links and written to a new temporary beside it
// (stale ones removed first) that replaces the file there or is renamed to a new
// name, the folders on the way held (oobe, INFO and backgrounds among them), the sized
// backgrounds removed after one listing, OEMBackground and UseOEMBackground set,
// each value read before it is written (what a failed write would put back; the
// files' old bytes are the backup's),
// the installation's files deleted through handles. Pictures are copied as bytes
// (the bench's logo is already a 120 x 120 bitmap, its picture a small JPEG).
// Exit code 0 on success, else the step that failed.
// With -CHECK on its command line it is the floor of `/AUTO -CHECK` instead: the
// read-only part of the job, every read the write would make and every value and
// file it would write compared, nothing written; exit code 0 when all are the
// same, 1 when any differs.
#include <windows.h>

namespace {

constexpr int kPath = 1024;
const HKEY kMachine = HKEY_LOCAL_MACHINE;
const wchar_t* const kOem = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\OEMInformation";
const wchar_t* const kNt = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
const wchar_t* const kBackground =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Authentication\\LogonUI\\Background";

void append(wchar_t* to, const wchar_t* text) { lstrcatW(to, text); }

void join(wchar_t* to, const wchar_t* folder, const wchar_t* name) {
    lstrcpyW(to, folder);
    append(to, name);
}

// What an open file holds, read whole into the process heap (the caller frees
// it); the handle is closed.
void* readOpened(HANDLE file, DWORD* size) {
    LARGE_INTEGER length{};
    void* bytes = nullptr;
    if (GetFileSizeEx(file, &length) && length.QuadPart < (64 << 20)) {
        bytes = HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(length.QuadPart) + 1);
        DWORD done = 0;
        if (bytes && !(ReadFile(file, bytes, static_cast<DWORD>(length.QuadPart), &done, nullptr) &&
                       done == length.QuadPart)) {
            HeapFree(GetProcessHeap(), 0, bytes);
            bytes = nullptr;
        }
        *size = static_cast<DWORD>(length.QuadPart);
    }
    CloseHandle(file);
    return bytes;
}

// Read whole into the process heap; the caller frees it.
void* readWhole(const wchar_t* path, DWORD* size) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    return file == INVALID_HANDLE_VALUE ? nullptr : readOpened(file, size);
}

// Deleted by the handle opened on the name itself when it closes.
bool deleteByHandle(const wchar_t* path) {
    HANDLE file = CreateFileW(path, DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

void readValue(HKEY root, const wchar_t* key, const wchar_t* name, wchar_t* out, DWORD chars) {
    out[0] = 0;
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &opened)) return;
    DWORD bytes = (chars - 1) * sizeof(wchar_t), type = 0;
    if (RegQueryValueExW(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &bytes) == 0 &&
        type == REG_SZ)
        out[bytes / sizeof(wchar_t)] = 0;
    else
        out[0] = 0;
    RegCloseKey(opened);
}

DWORD readNumber(HKEY root, const wchar_t* key, const wchar_t* name) {
    HKEY opened = nullptr;
    DWORD value = 0, bytes = sizeof value, type = 0;
    if (RegOpenKeyExW(root, key, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &opened)) return 0;
    if (RegQueryValueExW(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &bytes) || type != REG_DWORD)
        value = 0;
    RegCloseKey(opened);
    return value;
}

void twoDigits(wchar_t* to, int value) {
    wchar_t digits[3] = {static_cast<wchar_t>(L'0' + value / 10 % 10), static_cast<wchar_t>(L'0' + value % 10), 0};
    append(to, digits);
}

struct Field {
    const wchar_t* key;    // in the profile
    const wchar_t* value;  // in the registry, null for the two switches
    const wchar_t* regKey;
};
const Field kFields[] = {
    {L"Manufacturer", L"Manufacturer", kOem},       {L"Model", L"Model", kOem},
    {L"SupportHours", L"SupportHours", kOem},       {L"SupportPhone", L"SupportPhone", kOem},
    {L"SupportURL", L"SupportURL", kOem},           {L"Owner", L"RegisteredOwner", kNt},
    {L"Organization", L"RegisteredOrganization", kNt},
};

bool sameFile(const wchar_t* a, const wchar_t* b) {
    DWORD sizeA = 0, sizeB = 0;
    void* bytesA = readWhole(a, &sizeA);
    void* bytesB = readWhole(b, &sizeB);
    bool same = bytesA && bytesB && sizeA == sizeB;
    for (DWORD i = 0; same && i < sizeA; ++i)
        same = static_cast<const char*>(bytesA)[i] == static_cast<const char*>(bytesB)[i];
    if (bytesA) HeapFree(GetProcessHeap(), 0, bytesA);
    if (bytesB) HeapFree(GetProcessHeap(), 0, bytesB);
    return same;
}

// The read-only part: the profile, then each value and file -WRITE would write,
// each compared (none skipped once one differs, so that the work is the whole).
int check(const wchar_t* program, const wchar_t* system) {
    wchar_t profile[kPath], text[9][256], value[256], path[kPath], from[kPath];
    join(profile, program, L"\\Instal.INI");
    for (int i = 0; i < 7; ++i)
        GetPrivateProfileStringW(L"General", kFields[i].key, L"", text[i], 256, profile);
    GetPrivateProfileStringW(L"General", L"ChangeBack", L"", text[7], 256, profile);
    GetPrivateProfileStringW(L"General", L"OEMBackground", L"", text[8], 256, profile);
    bool same = true;
    for (int i = 0; i < 7; ++i) {
        readValue(kMachine, kFields[i].regKey, kFields[i].value, value, 256);
        same = lstrcmpW(value, text[i]) == 0 && same;
    }
    readValue(kMachine, kOem, L"Logo", value, 256);
    same = lstrcmpW(value, L"OEMLOGO.BMP") == 0 && same;
    join(from, program, L"\\OEMLogo.bmp");
    join(path, system, L"\\OEMLOGO.BMP");
    same = sameFile(from, path) && same;
    if (text[7][0] == L'1') {
        same = readNumber(kMachine, kBackground, L"OEMBackground") == 1 && same;
        join(from, program, L"\\Back.jpg");
        join(path, system, L"\\oobe\\INFO\\backgrounds\\backgroundDefault.JPG");
        same = sameFile(from, path) && same;
        // The folder listed once, for pictures that Windows 7 shows before ours.
        join(path, system, L"\\oobe\\INFO\\backgrounds\\*");
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW(path, &found);
        if (search != INVALID_HANDLE_VALUE) {
            do same = !(found.cFileName[0] == L'b' && found.cFileName[10] >= L'0' && found.cFileName[10] <= L'9') && same;
            while (FindNextFileW(search, &found));
            FindClose(search);
        }
        same = readNumber(kMachine, L"SOFTWARE\\Policies\\Microsoft\\Windows\\System", L"UseOEMBackground") == 1 &&
               same;
    }
    return same ? 0 : 1;
}

// ---- the job itself: what Tarvik.exe does, each thing asked once.

DWORD tempCount = 0;

void appendNumber(wchar_t* to, DWORD value) {
    wchar_t digits[12];
    int n = 0;
    do digits[n++] = static_cast<wchar_t>(L'0' + value % 10);
    while (value /= 10);
    wchar_t text[12];
    for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
    text[n] = 0;
    append(to, text);
}

// The name is no link (asked of a handle on the name itself), and a file of one
// name when asked (a folder's names are not asked).
bool plainName(HANDLE file, bool oneName) {
    FILE_BASIC_INFO basic{};
    FILE_STANDARD_INFO standard{};
    return GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) &&
           !(basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
           (!oneName || (GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) &&
                         standard.NumberOfLinks == 1));
}

// Read whole, opened once on the name itself and refused when it is a link.
void* readChecked(const wchar_t* path, DWORD* size, bool oneName) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    if (!plainName(file, oneName)) {
        CloseHandle(file);
        return nullptr;
    }
    return readOpened(file, size);
}

// A folder kept where it is while the job writes in it: no rename, no removal.
HANDLE holdFolder(const wchar_t* path) {
    HANDLE folder = CreateFileW(path, FILE_READ_ATTRIBUTES | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                nullptr);
    if (folder == INVALID_HANDLE_VALUE) return nullptr;
    if (!plainName(folder, false)) {
        CloseHandle(folder);
        return nullptr;
    }
    return folder;
}

// Temporaries an earlier run left in a folder, removed before the first write there.
void removeStaleTemporaries(const wchar_t* folder) {
    wchar_t pattern[kPath], path[kPath];
    join(pattern, folder, L"\\*~tarvik.*");
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        join(path, folder, L"\\");
        append(path, found.cFileName);
        deleteByHandle(path);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// A new temporary of our own beside the target (a name no earlier run used),
// written whole and flushed, read back when asked, then put in the target's
// place: a target that is there is replaced, so that its security passes on to
// its successor; a new name is the temporary renamed.
bool writeThrough(const wchar_t* folder, const wchar_t* name, const void* bytes, DWORD size, bool readBack,
                  bool replace = false) {
    wchar_t temporary[kPath], path[kPath];
    join(temporary, folder, L"\\~tarvik.");
    appendNumber(temporary, GetCurrentProcessId());
    append(temporary, L"-");
    appendNumber(temporary, ++tempCount);
    append(temporary, L".tmp");
    HANDLE file = CreateFileW(temporary, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD done = 0;
    bool ok = WriteFile(file, bytes, size, &done, nullptr) && done == size && FlushFileBuffers(file);
    if (ok && readBack) {
        void* stored = HeapAlloc(GetProcessHeap(), 0, size + 1);
        LARGE_INTEGER start{};
        ok = stored && SetFilePointerEx(file, start, nullptr, FILE_BEGIN) &&
             ReadFile(file, stored, size + 1, &done, nullptr) && done == size;
        for (DWORD i = 0; ok && i < size; ++i)
            ok = static_cast<const char*>(stored)[i] == static_cast<const char*>(bytes)[i];
        if (stored) HeapFree(GetProcessHeap(), 0, stored);
    }
    CloseHandle(file);
    join(path, folder, name);
    if (ok && (replace ? ReplaceFileW(path, temporary, nullptr, 0, nullptr, nullptr)
                       : MoveFileExW(temporary, path, MOVEFILE_WRITE_THROUGH)))
        return true;
    deleteByHandle(temporary);
    return false;
}

bool copyChecked(const wchar_t* from, bool oneName, const wchar_t* folder, const wchar_t* name) {
    DWORD size = 0;
    void* bytes = readChecked(from, &size, oneName);
    if (!bytes) return false;
    bool ok = writeThrough(folder, name, bytes, size, false);
    HeapFree(GetProcessHeap(), 0, bytes);
    return ok;
}

// One value of an open key: text into out, or a DWORD.
void queryText(HKEY key, const wchar_t* name, wchar_t* out, DWORD chars) {
    DWORD bytes = (chars - 1) * sizeof(wchar_t), type = 0;
    out[0] = 0;
    if (key && RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &bytes) == 0 &&
        type == REG_SZ)
        out[bytes / sizeof(wchar_t)] = 0;
    else
        out[0] = 0;
}

HKEY openRead(const wchar_t* key) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(kMachine, key, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &opened)) return nullptr;
    return opened;
}

HKEY openWrite(const wchar_t* key) {
    HKEY opened = nullptr;
    if (RegCreateKeyExW(kMachine, key, 0, nullptr, 0, KEY_SET_VALUE | KEY_QUERY_VALUE | KEY_WOW64_64KEY, nullptr,
                        &opened, nullptr))
        return nullptr;
    return opened;
}

// The value as it was, kept before it is written: a failed write puts it back.
BYTE kept[1024];
DWORD keptSize = 0;

void keep(HKEY key, const wchar_t* name) {
    DWORD type = 0;
    keptSize = sizeof kept;
    if (RegQueryValueExW(key, name, nullptr, &type, kept, &keptSize)) keptSize = 0;
}

bool putText(HKEY key, const wchar_t* name, const wchar_t* text) {
    if (!key) return false;
    keep(key, name);
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          (lstrlenW(text) + 1) * sizeof(wchar_t)) == 0;
}

bool putNumber(HKEY key, const wchar_t* name, DWORD value) {
    if (!key) return false;
    keep(key, name);
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) == 0;
}

// [General] key=value lines of a profile's bytes (ANSI), as the program reads them.
void profileValue(const char* bytes, DWORD size, const char* key, wchar_t* out, int chars) {
    out[0] = 0;
    bool general = false;
    for (DWORD at = 0; at < size;) {
        DWORD end = at;
        while (end < size && bytes[end] != '\r' && bytes[end] != '\n') ++end;
        if (bytes[at] == '[') {
            general = end - at == 9 && CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, bytes + at, 9,
                                                      "[General]", 9) == CSTR_EQUAL;
        } else if (general) {
            DWORD n = 0;
            while (key[n] && at + n < end && (bytes[at + n] | 32) == (key[n] | 32)) ++n;
            if (!key[n] && at + n < end && bytes[at + n] == '=') {
                int got = MultiByteToWideChar(CP_ACP, 0, bytes + at + n + 1, static_cast<int>(end - at - n - 1),
                                              out, chars - 1);
                out[got > 0 ? got : 0] = 0;
                return;
            }
        }
        at = end;
        while (at < size && (bytes[at] == '\r' || bytes[at] == '\n')) ++at;
    }
}

int run() {
    wchar_t program[kPath], system[kPath], windows[kPath];
    // The job's files are beside the program, as Tarvik.exe's are.
    DWORD n = GetModuleFileNameW(nullptr, program, kPath);
    while (n && program[n - 1] != L'\\') --n;
    program[n ? n - 1 : 0] = 0;
    const wchar_t* line = GetCommandLineW();
    for (int i = 0; line[i]; ++i)
        if (line[i] == L'-' && lstrcmpiW(line + i, L"-CHECK") == 0) {
            GetSystemWindowsDirectoryW(windows, kPath);
            join(system, windows, L"\\System32");
            PVOID redirection = nullptr;
            Wow64DisableWow64FsRedirection(&redirection);
            return check(program, system);
        }

    // The host: its machine, no Windows PE, its version key opened once for all its values.
    SYSTEM_INFO machine;
    GetNativeSystemInfo(&machine);
    if (HKEY pe = openRead(L"SYSTEM\\CurrentControlSet\\Control\\MiniNT")) {
        RegCloseKey(pe);
        return 20;
    }
    wchar_t value[256];
    HKEY nt = openRead(kNt);
    const wchar_t* const probed[] = {L"CurrentVersion", L"CurrentMajorVersionNumber", L"CurrentMinorVersionNumber",
                                     L"CurrentBuild", L"EditionID", L"ProductName"};
    for (const wchar_t* name : probed) queryText(nt, name, value, 256);
    GetSystemWindowsDirectoryW(windows, kPath);
    join(system, windows, L"\\System32");
    PVOID redirection = nullptr;
    Wow64DisableWow64FsRedirection(&redirection);

    // The system's profile, each key opened once: the backup writes what is read here.
    wchar_t saved[4096];
    lstrcpyW(saved, L"[General]\r\n");
    HKEY oem = openRead(kOem);
    queryText(oem, L"Logo", value, 256);
    for (const Field& f : kFields) {
        queryText(f.regKey == kOem ? oem : nt, f.value, value, 256);
        append(saved, f.key);
        append(saved, L"=");
        append(saved, value);
        append(saved, L"\r\n");
    }
    if (oem) RegCloseKey(oem);
    if (nt) RegCloseKey(nt);
    DWORD logoSize = 0;
    wchar_t path[kPath], from[kPath], folder[kPath];
    join(path, system, L"\\OEMLOGO.BMP");
    void* systemLogo = readChecked(path, &logoSize, false);
    if (!systemLogo) return 3;

    // The backup: a stamp folder never seen partial: made hidden under a name of
    // ours with a mark that it is being filled, moved to its stamp, the mark
    // removed once the backup in it is complete; each folder on the way held.
    join(folder, program, L"\\OEM");
    CreateDirectoryW(folder, nullptr);
    HANDLE held[3] = {holdFolder(folder), nullptr, nullptr};
    append(folder, L"\\Backup");
    CreateDirectoryW(folder, nullptr);
    held[1] = holdFolder(folder);
    if (!held[0] || !held[1]) return 1;
    removeStaleTemporaries(folder);
    wchar_t filling[kPath], mark[kPath];
    join(filling, folder, L"\\~tarvik.");
    appendNumber(filling, GetCurrentProcessId());
    append(filling, L".tmp");
    SYSTEMTIME now;
    GetLocalTime(&now);
    append(folder, L"\\");
    twoDigits(folder, now.wYear / 100);
    twoDigits(folder, now.wYear);
    twoDigits(folder, now.wMonth);
    twoDigits(folder, now.wDay);
    append(folder, L"-");
    twoDigits(folder, now.wHour);
    twoDigits(folder, now.wMinute);
    twoDigits(folder, now.wSecond);
    join(mark, filling, L"\\~tarvik.filling");
    if (!CreateDirectoryW(filling, nullptr) || !SetFileAttributesW(filling, FILE_ATTRIBUTE_HIDDEN)) return 1;
    HANDLE marked = CreateFileW(mark, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (marked == INVALID_HANDLE_VALUE) return 1;
    CloseHandle(marked);
    if (!MoveFileExW(filling, folder, 0)) return 1;
    held[2] = holdFolder(folder);
    if (!held[2]) return 1;
    join(mark, folder, L"\\~tarvik.filling");

    // The system's profile in one write, in the ANSI code page, read back.
    HKEY background = openRead(kBackground);
    DWORD on = 0, size = sizeof on, type = 0;
    if (!background || RegQueryValueExW(background, L"OEMBackground", nullptr, &type,
                                        reinterpret_cast<BYTE*>(&on), &size) || type != REG_DWORD)
        on = 0;
    if (background) RegCloseKey(background);
    append(saved, L"ChangeBack=1\r\nOEMBackground=");
    append(saved, on ? L"1" : L"0");
    append(saved, L"\r\n");
    char ansi[8192];
    int bytes = WideCharToMultiByte(CP_ACP, 0, saved, -1, ansi, sizeof ansi, nullptr, nullptr);
    if (bytes <= 0 || !writeThrough(folder, L"\\OEMINFO.INI", ansi, static_cast<DWORD>(bytes - 1), true))
        return 2;
    bool ok = writeThrough(folder, L"\\OEMLOGO.BMP", systemLogo, logoSize, false);
    HeapFree(GetProcessHeap(), 0, systemLogo);
    if (!ok) return 3;
    // Every level below System32 held from the background's read to the end, each
    // one no link: the backup read the background there, so all three are there.
    wchar_t backgrounds[kPath];
    join(backgrounds, system, L"\\oobe");
    HANDLE below[3] = {holdFolder(backgrounds), nullptr, nullptr};
    append(backgrounds, L"\\INFO");
    below[1] = holdFolder(backgrounds);
    append(backgrounds, L"\\backgrounds");
    below[2] = holdFolder(backgrounds);
    if (!below[0] || !below[1] || !below[2]) return 4;
    join(from, backgrounds, L"\\backgroundDefault.JPG");
    if (!copyChecked(from, false, folder, L"\\BACK.JPG")) return 4;
    if (!deleteByHandle(mark) || !SetFileAttributesW(folder, FILE_ATTRIBUTE_NORMAL)) return 1;
    for (HANDLE h : held) CloseHandle(h);

    // The installation's profile, read once as bytes; its logo and picture each
    // opened once for their checks and their bytes.
    join(path, program, L"\\Instal.INI");
    DWORD iniSize = 0, newLogoSize = 0, backSize = 0;
    char* ini = static_cast<char*>(readChecked(path, &iniSize, true));
    if (!ini) return 5;
    wchar_t text[9][256];
    for (int i = 0; i < 7; ++i) {
        char key[32];
        WideCharToMultiByte(CP_ACP, 0, kFields[i].key, -1, key, sizeof key, nullptr, nullptr);
        profileValue(ini, iniSize, key, text[i], 256);
    }
    profileValue(ini, iniSize, "ChangeBack", text[7], 256);
    profileValue(ini, iniSize, "OEMBackground", text[8], 256);
    HeapFree(GetProcessHeap(), 0, ini);
    join(path, program, L"\\OEMLogo.bmp");
    void* newLogo = readChecked(path, &newLogoSize, true);
    if (!newLogo) return 7;

    // The profile applied, each key made or opened once.
    HKEY oemWrite = openWrite(kOem), ntWrite = openWrite(kNt);
    for (int i = 0; i < 7; ++i)
        if (!putText(kFields[i].regKey == kOem ? oemWrite : ntWrite, kFields[i].value, text[i])) return 5;
    if (ntWrite) RegCloseKey(ntWrite);
    removeStaleTemporaries(system);
    ok = writeThrough(system, L"\\OEMLOGO.BMP", newLogo, newLogoSize, false, true);
    HeapFree(GetProcessHeap(), 0, newLogo);
    if (!ok) return 7;
    // The value names the file only once it is there.
    ok = putText(oemWrite, L"Logo", L"OEMLOGO.BMP");
    if (oemWrite) RegCloseKey(oemWrite);
    if (!ok) return 6;
    if (text[7][0] == L'1') {
        join(path, program, L"\\Back.jpg");
        void* back = readChecked(path, &backSize, true);
        const unsigned char* b = static_cast<const unsigned char*>(back);
        // A JPEG of at most 256 KB, as Windows 7 shows it.
        if (!back || backSize > (256u << 10) || backSize < 3 || b[0] != 0xFF || b[1] != 0xD8 || b[2] != 0xFF)
            return 8;
        removeStaleTemporaries(backgrounds);
        ok = writeThrough(backgrounds, L"\\backgroundDefault.JPG", back, backSize, false, true);
        HeapFree(GetProcessHeap(), 0, back);
        if (!ok) return 8;
        // The folder listed once for the sized pictures Windows 7 shows before ours.
        join(path, backgrounds, L"\\background*");
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW(path, &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                if (found.cFileName[10] < L'0' || found.cFileName[10] > L'9') continue;
                join(path, backgrounds, L"\\");
                append(path, found.cFileName);
                deleteByHandle(path);
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        HKEY logon = openWrite(kBackground);
        ok = putNumber(logon, L"OEMBackground", text[8][0] == L'1' ? 1 : 0);
        if (logon) RegCloseKey(logon);
        if (!ok) return 9;
        HKEY policy = openWrite(L"SOFTWARE\\Policies\\Microsoft\\Windows\\System");
        ok = putNumber(policy, L"UseOEMBackground", 1);
        if (policy) RegCloseKey(policy);
        if (!ok) return 9;
    }

    // The installation's files, deleted through handles.
    const wchar_t* const gone[] = {L"\\Instal.INI", L"\\OEMLogo.bmp", L"\\Back.jpg"};
    for (const wchar_t* name : gone) {
        join(path, program, name);
        if (!deleteByHandle(path)) return 10;
    }
    for (HANDLE h : below) CloseHandle(h);
    return 0;
}

}  // namespace

extern "C" void __stdcall start() { ExitProcess(static_cast<UINT>(run())); }
