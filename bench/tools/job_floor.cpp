// The floor of the unattended job `/AUTO -BACKUP -WRITE -DEL`: the same work as
// Tarvik.exe does it, with kernel32 and advapi32 only (no C run-time, no window
// library): the same reads of Instal.INI and the registry, the backup in a folder
// kept hidden until it is complete, every file written to a temporary beside it
// and renamed over its name, the installation's files deleted through handles.
// Pictures are copied as bytes (the bench's logo is already a 120 x 120 bitmap).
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

// The whole file to a temporary beside it, flushed, then renamed over the name.
bool writeWhole(const wchar_t* path, const void* bytes, DWORD size) {
    wchar_t temporary[kPath];
    join(temporary, path, L".tmp");
    HANDLE file = CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD done = 0;
    bool ok = WriteFile(file, bytes, size, &done, nullptr) && done == size && FlushFileBuffers(file);
    CloseHandle(file);
    return ok && MoveFileExW(temporary, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

// Read whole into the process heap; the caller frees it.
void* readWhole(const wchar_t* path, DWORD* size) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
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

bool copyWhole(const wchar_t* from, const wchar_t* to) {
    DWORD size = 0;
    void* bytes = readWhole(from, &size);
    if (!bytes) return false;
    bool ok = writeWhole(to, bytes, size);
    HeapFree(GetProcessHeap(), 0, bytes);
    return ok;
}

bool deleteByHandle(const wchar_t* path) {
    HANDLE file = CreateFileW(path, DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    FILE_DISPOSITION_INFO info{TRUE};
    bool ok = SetFileInformationByHandle(file, FileDispositionInfo, &info, sizeof info);
    CloseHandle(file);
    return ok;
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

bool setText(const wchar_t* key, const wchar_t* name, const wchar_t* text) {
    HKEY opened = nullptr;
    if (RegCreateKeyExW(kMachine, key, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &opened, nullptr))
        return false;
    bool ok = RegSetValueExW(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                             (lstrlenW(text) + 1) * sizeof(wchar_t)) == 0;
    RegCloseKey(opened);
    return ok;
}

bool setNumber(const wchar_t* key, const wchar_t* name, DWORD value) {
    HKEY opened = nullptr;
    if (RegCreateKeyExW(kMachine, key, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &opened, nullptr))
        return false;
    bool ok = RegSetValueExW(opened, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) == 0;
    RegCloseKey(opened);
    return ok;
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

int run() {
    wchar_t program[kPath], system[kPath], windows[kPath];
    // The job's files are beside the program, as Tarvik.exe's are.
    DWORD n = GetModuleFileNameW(nullptr, program, kPath);
    while (n && program[n - 1] != L'\\') --n;
    program[n ? n - 1 : 0] = 0;
    GetSystemWindowsDirectoryW(windows, kPath);
    join(system, windows, L"\\System32");
    PVOID redirection = nullptr;
    Wow64DisableWow64FsRedirection(&redirection);
    const wchar_t* line = GetCommandLineW();
    for (int i = 0; line[i]; ++i)
        if (line[i] == L'-' && lstrcmpiW(line + i, L"-CHECK") == 0) return check(program, system);

    // The installation's profile.
    wchar_t profile[kPath], text[16][256];
    join(profile, program, L"\\Instal.INI");
    for (int i = 0; i < 7; ++i)
        GetPrivateProfileStringW(L"General", kFields[i].key, L"", text[i], 256, profile);
    GetPrivateProfileStringW(L"General", L"ChangeBack", L"", text[7], 256, profile);
    GetPrivateProfileStringW(L"General", L"OEMBackground", L"", text[8], 256, profile);

    // The backup: a stamp folder, hidden until the backup in it is complete.
    wchar_t folder[kPath], path[kPath], from[kPath];
    join(folder, program, L"\\OEM");
    CreateDirectoryW(folder, nullptr);
    append(folder, L"\\Backup");
    CreateDirectoryW(folder, nullptr);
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
    if (!CreateDirectoryW(folder, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return 1;
    SetFileAttributesW(folder, FILE_ATTRIBUTE_HIDDEN);

    // The system's profile, in one write, in the ANSI code page.
    wchar_t saved[4096], value[256];
    lstrcpyW(saved, L"[General]\r\n");
    for (const Field& f : kFields) {
        readValue(kMachine, f.regKey, f.value, value, 256);
        append(saved, f.key);
        append(saved, L"=");
        append(saved, value);
        append(saved, L"\r\n");
    }
    append(saved, L"ChangeBack=1\r\nOEMBackground=");
    append(saved, readNumber(kMachine, kBackground, L"OEMBackground") ? L"1" : L"0");
    append(saved, L"\r\n");
    char ansi[8192];
    int bytes = WideCharToMultiByte(CP_ACP, 0, saved, -1, ansi, sizeof ansi, nullptr, nullptr);
    join(path, folder, L"\\OEMINFO.INI");
    if (bytes <= 0 || !writeWhole(path, ansi, static_cast<DWORD>(bytes - 1))) return 2;
    join(from, system, L"\\OEMLOGO.BMP");
    join(path, folder, L"\\OEMLOGO.BMP");
    if (!copyWhole(from, path)) return 3;
    join(from, system, L"\\oobe\\INFO\\backgrounds\\backgroundDefault.JPG");
    join(path, folder, L"\\BACK.JPG");
    if (!copyWhole(from, path)) return 4;
    SetFileAttributesW(folder, FILE_ATTRIBUTE_NORMAL);

    // The profile applied.
    for (int i = 0; i < 7; ++i)
        if (!setText(kFields[i].regKey, kFields[i].value, text[i])) return 5;
    if (!setText(kOem, L"Logo", L"OEMLOGO.BMP")) return 6;
    join(from, program, L"\\OEMLogo.bmp");
    join(path, system, L"\\OEMLOGO.BMP");
    if (!copyWhole(from, path)) return 7;
    if (text[7][0] == L'1') {
        join(path, system, L"\\oobe\\INFO\\backgrounds");
        CreateDirectoryW(path, nullptr);
        join(from, program, L"\\Back.jpg");
        append(path, L"\\backgroundDefault.JPG");
        if (!copyWhole(from, path)) return 8;
    }
    if (!setNumber(kBackground, L"OEMBackground", text[8][0] == L'1' ? 1 : 0)) return 9;

    // The installation's files, deleted through handles.
    const wchar_t* const gone[] = {L"\\Instal.INI", L"\\OEMLogo.bmp", L"\\Back.jpg"};
    for (const wchar_t* name : gone) {
        join(path, program, name);
        if (!deleteByHandle(path)) return 10;
    }
    return 0;
}

}  // namespace

extern "C" void __stdcall start() { ExitProcess(static_cast<UINT>(run())); }
