// The file services against the real file system of the prefix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "platform/win32/win32.hpp"
#include "services_support.hpp"

using namespace tarvik;
using namespace services_test;

namespace {

class ServicesFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(fixtureDir().empty()) << "SVC_DIR is not set";
        dir = at(std::string("files_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr)) << dir;
    }
    std::string in(const std::string& name) const { return dir + "\\" + name; }

    std::unique_ptr<FileSystem> files = win32::makeFileSystem();
    std::string dir;
};

std::string text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }
std::span<const uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

template <class F>
Failure failureOf(F&& f) {
    try {
        f();
    } catch (const Failure& failure) {
        return failure;
    }
    ADD_FAILURE() << "no failure";
    return Failure(0, "");
}

TEST_F(ServicesFiles, ExistenceTestCountsOnlyOrdinaryFilesAndYieldsTheBareName) {
    writeBytes(in("plain.txt"), "x");
    writeBytes(in("hidden.txt"), "x");
    writeBytes(in("system.txt"), "x");
    writeBytes(in("readonly.txt"), "x");
    ASSERT_TRUE(SetFileAttributesA(in("hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(SetFileAttributesA(in("system.txt").c_str(), FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(SetFileAttributesA(in("readonly.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    // The attributes must really be set, or the hidden/system rows prove nothing.
    ASSERT_TRUE(GetFileAttributesA(in("hidden.txt").c_str()) & FILE_ATTRIBUTE_HIDDEN);
    ASSERT_TRUE(GetFileAttributesA(in("system.txt").c_str()) & FILE_ATTRIBUTE_SYSTEM);
    ASSERT_TRUE(CreateDirectoryA(in("folder").c_str(), nullptr));

    struct Case {
        std::string path, expected;
    } cases[] = {
        {in("plain.txt"), "plain.txt"},
        {in("PLAIN.TXT"), "plain.txt"},  // the name as stored, not as asked
        {in("readonly.txt"), "readonly.txt"},
        {in("hidden.txt"), ""},
        {in("system.txt"), ""},
        {in("folder"), ""},
        {in("missing.txt"), ""},
        {in("nofolder\\plain.txt"), ""},
        {in("*.txt"), ""},
        {in("plai?.txt"), ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(files->existingFile(c.path), c.expected) << c.path;
}

// The one handle on the name answers what the existence test answers, and
// gives the bytes of what it finds: nothing of a folder, hidden or system file,
// a missing one or a wildcard.
TEST_F(ServicesFiles, OwnBytesAreReadOfTheFilesTheExistenceTestFinds) {
    // A Unix dot name is hidden to Wine's searches only: the handle alone would read it.
    for (const char* name : {"plain.txt", "hidden.txt", "system.txt", "readonly.txt", ".dot.txt"})
        writeBytes(in(name), name);
    ASSERT_TRUE(SetFileAttributesA(in("hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(SetFileAttributesA(in("system.txt").c_str(), FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(SetFileAttributesA(in("readonly.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(CreateDirectoryA(in("folder").c_str(), nullptr));
    for (const std::string& path : {in("plain.txt"), in("PLAIN.TXT"), in("readonly.txt"), in("hidden.txt"),
                                    in("system.txt"), in(".dot.txt"), in("folder"), in("missing.txt"),
                                    in("nofolder\\plain.txt"),
                                    in("*.txt"), std::string()}) {
        const auto bytes = files->ownFileBytes(path, 100, true);
        const std::string name = files->existingFile(path);
        EXPECT_EQ(bytes.has_value(), !name.empty()) << path;
        if (bytes) {
            EXPECT_EQ(text(*bytes), name) << path;
        }
    }
    EXPECT_TRUE(files->ownFileBytes(in("plain.txt"), 0, true)->empty());
    // Asked only whether it is there, the name is opened for its attributes alone,
    // which a writer's open does not refuse; its bytes are not read past one.
    HANDLE writer = CreateFileA(in("plain.txt").c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(files->ownFileBytes(in("plain.txt"), 0, true));
    EXPECT_EQ(failureOf([&] { files->ownFileBytes(in("plain.txt"), 100, true); }).number(), ERROR_SHARING_VIOLATION);
    CloseHandle(writer);
    SetFileAttributesA(in("readonly.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(failureOf([&] { files->ownFileBytes("Q:\\OEM\\BACK.JPG", 100, true); }).number(), ERROR_INVALID_DRIVE);
}

TEST_F(ServicesFiles, ExistenceTestOnAMissingDriveFailsWithTheSystemsError) {
    Failure failure = failureOf([&] { files->existingFile("Q:\\OEM\\BACK.JPG"); });
    EXPECT_NE(failure.number(), 0);
    EXPECT_FALSE(failure.description().empty());
    std::printf("missing drive: %d %s\n", failure.number(), failure.description().c_str());
}

TEST_F(ServicesFiles, WritesReplaceALongerFileWholeAndLeaveNoTemporary) {
    writeBytes(in("target.bin"), std::string(5000, 'L'));
    files->writeFile(in("target.bin"), bytesOf("short"));
    EXPECT_EQ(text(readBytes(in("target.bin"))), "short");

    writeBytes(in("source.bin"), "copied bytes");
    writeBytes(in("copy.bin"), std::string(70000, 'L'));
    files->writeFile(in("copy.bin"), *files->ownFileBytes(in("source.bin"), 100, true));
    EXPECT_EQ(text(readBytes(in("copy.bin"))), "copied bytes");

    std::string big(300 * 1024 + 7, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    writeBytes(in("big.bin"), big);
    const auto read = files->ownFileBytes(in("big.bin"), big.size() + 1, true);
    ASSERT_TRUE(read);
    EXPECT_EQ(text(*read), big);
    files->writeFile(in("new.bin"), *read);
    EXPECT_EQ(text(readBytes(in("new.bin"))), big);
    EXPECT_EQ(text(*files->ownFileBytes(in("big.bin"), 10, true)), big.substr(0, 10));
    EXPECT_EQ(files->fileSize(in("new.bin")), big.size());

    files->writeFile(in("empty.bin"), {});
    EXPECT_EQ(files->fileSize(in("empty.bin")), 0u);

    auto names = listFolder(dir);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"big.bin", "copy.bin", "empty.bin", "new.bin",
                                               "source.bin", "target.bin"}));
}

TEST_F(ServicesFiles, FailedWriteLeavesTheTargetAsItWas) {
    writeBytes(in("locked.bin"), "old content");
    ASSERT_TRUE(SetFileAttributesA(in("locked.bin").c_str(), FILE_ATTRIBUTE_READONLY));
    Failure refused = failureOf([&] { files->writeFile(in("locked.bin"), bytesOf("new")); });
    EXPECT_EQ(refused.number(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(text(readBytes(in("locked.bin"))), "old content");

    // Refused only at the final move: the written temporary must go again.
    ASSERT_TRUE(CreateDirectoryA(in("afolder").c_str(), nullptr));
    writeBytes(in("afolder\\inside.txt"), "inside");
    EXPECT_NE(failureOf([&] { files->writeFile(in("afolder"), bytesOf("new")); }).number(), 0);
    EXPECT_EQ(text(readBytes(in("afolder\\inside.txt"))), "inside");

    writeBytes(in("kept.bin"), "kept");

    Failure noFolder = failureOf([&] { files->writeFile(in("nofolder\\x.bin"), bytesOf("x")); });
    EXPECT_EQ(noFolder.number(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(noFolder.description().empty());

    auto names = listFolder(dir);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"afolder", "kept.bin", "locked.bin"}));
    SetFileAttributesA(in("locked.bin").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(ServicesFiles, FoldersAndDeletionFailWithTheSystemsNumbers) {
    files->createFolder(in("made"));
    EXPECT_TRUE(GetFileAttributesA(in("made").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(failureOf([&] { files->createFolder(in("made")); }).number(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(failureOf([&] { files->createFolder(in("none\\child")); }).number(), ERROR_PATH_NOT_FOUND);

    writeBytes(in("gone.txt"), "x");
    files->deleteFile(in("gone.txt"));
    EXPECT_EQ(GetFileAttributesA(in("gone.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(failureOf([&] { files->deleteFile(in("gone.txt")); }).number(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(failureOf([&] { files->fileSize(in("gone.txt")); }).number(), ERROR_FILE_NOT_FOUND);
}

TEST_F(ServicesFiles, SubFoldersListsVisibleFoldersOnly) {
    for (const char* name : {"Alpha", "预设 二", "Hidden", "System"})
        ASSERT_TRUE(CreateDirectoryW(win32::widen(in(name)).c_str(), nullptr)) << name;
    ASSERT_TRUE(SetFileAttributesA(in("Hidden").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY));
    ASSERT_TRUE(SetFileAttributesA(in("System").c_str(), FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY));
    writeBytes(in("file.txt"), "x");

    auto names = files->subFolders(dir);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "预设 二"}));
    auto withSeparator = files->subFolders(dir + "\\");
    std::sort(withSeparator.begin(), withSeparator.end());
    EXPECT_EQ(withSeparator, names);
    EXPECT_TRUE(files->subFolders(in("Alpha")).empty());
    EXPECT_EQ(failureOf([&] { files->subFolders(in("missing")); }).number(), ERROR_PATH_NOT_FOUND);
}

// The host checks the bytes; this leaves them in the fixture folder.
TEST_F(ServicesFiles, AppendLinesWritesAnsiLinesAfterWhatIsThere) {
    writeBytes(in("log.txt"), "old\r\n");
    files->appendLines(in("log.txt"), {"系统：Windows 7", "", "abc"});
    files->appendLines(in("log.txt"), {"泰文ก"});
    files->appendLines(in("new.txt"), {"x"});
    EXPECT_EQ(text(readBytes(in("new.txt"))), "x\r\n");
}

}  // namespace

// ------------------------------------------------------------------ links

namespace links {

std::wstring wide(const std::string& s) { return win32::widen(s); }

FILETIME daysAgo(int days) {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t{{now.dwLowDateTime, now.dwHighDateTime}};
    t.QuadPart -= static_cast<ULONGLONG>(days) * 24 * 3600 * 10000000ull;
    return {t.LowPart, t.HighPart};
}

void setWritten(const std::string& path, FILETIME when) {
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &when));
    CloseHandle(file);
}

}  // namespace links

// A file with several names is read (an administrator's pick, Windows' own
// wallpapers); files found in folders others may write are refused before, by
// refuseLinksBelow. The log is never appended to one.
TEST_F(ServicesFiles, NamesWithAnotherNameAreReadButNeverAppendedTo) {
    writeBytes(in("admin.txt"), "admin only");
    ASSERT_TRUE(CreateHardLinkA(in("linked.jpg").c_str(), in("admin.txt").c_str(), nullptr));
    writeBytes(in("target.jpg"), "kept");

    Failure refused = failureOf([&] { files->appendLines(in("linked.jpg"), {"a line"}); });
    EXPECT_EQ(refused.number(), kLinkRefused);
    EXPECT_EQ(refused.description(), kLinkRefusedText);
    EXPECT_EQ(text(readBytes(in("admin.txt"))), "admin only");

    EXPECT_EQ(text(*files->ownFileBytes(in("linked.jpg"), 100, false)), "admin only");
    EXPECT_EQ(failureOf([&] { files->ownFileBytes(in("linked.jpg"), 100, true); }).number(), kLinkRefused);
    EXPECT_EQ(failureOf([&] { files->refuseLinksBelow(in("linked.jpg"), dir); }).number(), kLinkRefused);
}

TEST_F(ServicesFiles, WritingReplacesALinkedNameAndNeverWritesThroughIt) {
    writeBytes(in("admin.ini"), "[Admin]\r\nkey=1\r\n");
    ASSERT_TRUE(CreateHardLinkA(in("OEMLOGO.BMP").c_str(), in("admin.ini").c_str(), nullptr));
    ASSERT_TRUE(CreateHardLinkA(in("OEMINFO.INI").c_str(), in("admin.ini").c_str(), nullptr));

    files->writeFile(in("OEMLOGO.BMP"), bytesOf("logo"));
    auto pending = files->pendingFile(in("OEMINFO.INI"));
    ASSERT_TRUE(WritePrivateProfileStringA("General", "Model", "M-1", pending->path().c_str()));
    pending->commit();

    EXPECT_EQ(text(readBytes(in("admin.ini"))), "[Admin]\r\nkey=1\r\n");
    EXPECT_EQ(text(readBytes(in("OEMLOGO.BMP"))), "logo");
    EXPECT_EQ(text(readBytes(in("OEMINFO.INI"))), "[General]\r\nModel=M-1\r\n");
}

// In a folder this run made the target is not asked about: whatever stands there
// (here another's file under a second name) is replaced as a name.
TEST_F(ServicesFiles, InAFolderThisRunMadeAWriteReplacesWhatStandsThereAsAName) {
    files->createFolder(in("made"));
    writeBytes(in("admin.txt"), "admin only");
    ASSERT_TRUE(CreateHardLinkA(in("made\\OEMLOGO.BMP").c_str(), in("admin.txt").c_str(), nullptr));
    files->writeFile(in("made\\OEMLOGO.BMP"), bytesOf("logo"));
    EXPECT_EQ(text(readBytes(in("admin.txt"))), "admin only");
    EXPECT_EQ(text(readBytes(in("made\\OEMLOGO.BMP"))), "logo");
    EXPECT_EQ(listFolder(in("made")), std::vector<std::string>{"OEMLOGO.BMP"});
}

TEST_F(ServicesFiles, APendingFileIsOursUntilItTakesItsTargetsPlace) {
    writeBytes(in("OEMINFO.INI"), "[General]\r\nOld=1\r\n");
    auto pending = files->pendingFile(in("OEMINFO.INI"));
    const std::string path = pending->path();
    EXPECT_EQ(path.rfind(dir + "\\OEMINFO.INI.~tarvik.", 0), 0u) << path;
    // Nobody else can remove it or put another file under its name meanwhile.
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    EXPECT_FALSE(MoveFileA(path.c_str(), in("elsewhere.ini").c_str()));
    for (const char* key : {"A", "B", "C"})
        ASSERT_TRUE(WritePrivateProfileStringA("General", key, key, path.c_str())) << key;
    EXPECT_EQ(text(readBytes(in("OEMINFO.INI"))), "[General]\r\nOld=1\r\n");
    pending->commit();
    EXPECT_EQ(text(readBytes(in("OEMINFO.INI"))), "[General]\r\nA=A\r\nB=B\r\nC=C\r\n");

    // One that is never put in place goes again.
    { auto abandoned = files->pendingFile(in("other.ini")); }
    auto names = listFolder(dir);
    EXPECT_EQ(names, std::vector<std::string>{"OEMINFO.INI"});
}

DWORD WINAPI closeLater(void* handle) {
    Sleep(150);
    CloseHandle(static_cast<HANDLE>(handle));
    return 0;
}

TEST_F(ServicesFiles, AReplacementWaitsForAMomentaryOpenOfItsTarget) {
    writeBytes(in("OEMINFO.INI"), "old");
    // Another backup of the same second reads or moves the file right now.
    HANDLE busy = CreateFileA(in("OEMINFO.INI").c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(busy, INVALID_HANDLE_VALUE);
    // A thread of Windows' own: the win32 thread model's run-time has no std::thread.
    HANDLE release = CreateThread(nullptr, 0, closeLater, busy, 0, nullptr);
    ASSERT_NE(release, nullptr);
    int32_t refused = 0;
    try {
        files->writeFile(in("OEMINFO.INI"), bytesOf("new"));
    } catch (const Failure& failure) {
        refused = failure.number();
    }
    WaitForSingleObject(release, INFINITE);
    CloseHandle(release);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(text(readBytes(in("OEMINFO.INI"))), "new");
}

TEST_F(ServicesFiles, AHeldFolderStaysWhereItIsAndALinkedOneIsRefused) {
    ASSERT_TRUE(CreateDirectoryA(in("stamp").c_str(), nullptr));
    {
        auto held = files->holdFolder(in("stamp"));
        auto second = files->holdFolder(in("stamp\\"));  // another backup of the same second
        EXPECT_FALSE(MoveFileA(in("stamp").c_str(), in("moved").c_str()));
        EXPECT_FALSE(RemoveDirectoryA(in("stamp").c_str()));
        // What a backup does inside it still works.
        files->writeFile(in("stamp\\OEMLOGO.BMP"), bytesOf("logo"));
        files->deleteFile(in("stamp\\OEMLOGO.BMP"));
    }
    EXPECT_TRUE(MoveFileA(in("stamp").c_str(), in("moved").c_str()));

    // The host made this one a Unix link to a folder (Wine's closest thing to a junction).
    Failure linked = failureOf([&] { files->holdFolder(at("folder_link")); });
    EXPECT_EQ(linked.number(), kLinkRefused);
    EXPECT_EQ(failureOf([&] { files->holdFolder(in("missing")); }).number(), ERROR_FILE_NOT_FOUND);
    writeBytes(in("plain.txt"), "x");
    EXPECT_EQ(failureOf([&] { files->holdFolder(in("plain.txt")); }).number(), ERROR_DIRECTORY);
}

// Made and hidden under a name of ours beside the listed folder, then moved in:
// never seen unhidden. What a run ended before the move left goes with the next
// one, when its writer is gone and it is empty; nothing else of the kind is touched.
TEST_F(ServicesFiles, AHiddenFolderIsNotListedUntilShown) {
    ASSERT_TRUE(CreateDirectoryA(in("list").c_str(), nullptr));
    for (const char* left : {"folder.~tarvik.fff0-1-1.tmp", "folder.~tarvik.fff0-1-2.tmp", "folder.~tarvik.fff0-1.tmp",
                             "other.~tarvik.fff0-1-3.tmp"})
        ASSERT_TRUE(CreateDirectoryA(in(left).c_str(), nullptr)) << left;
    writeBytes(in("folder.~tarvik.fff0-1-2.tmp\\notes.txt"), "not empty");

    files->createHiddenFolder(in("list\\stamp"), dir);
    EXPECT_TRUE(GetFileAttributesA(in("list\\stamp").c_str()) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(files->subFolders(in("list")).empty());
    auto names = listFolder(dir);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"folder.~tarvik.fff0-1-2.tmp", "folder.~tarvik.fff0-1.tmp", "list",
                                               "other.~tarvik.fff0-1-3.tmp"}));
    EXPECT_EQ(failureOf([&] { files->createHiddenFolder(in("list\\stamp"), dir); }).number(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(listFolder(dir).size(), names.size());  // the refused one's own is gone too
    files->showFolder(in("list\\stamp"));
    EXPECT_EQ(GetFileAttributesA(in("list\\stamp").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(files->subFolders(in("list")), std::vector<std::string>{"stamp"});
    files->showFolder(in("list\\stamp"));  // already shown: nothing changes
    EXPECT_EQ(files->subFolders(in("list")), std::vector<std::string>{"stamp"});
}

TEST_F(ServicesFiles, DeletionTakesTheNameItselfAndKeepsTheSystemsNumbers) {
    writeBytes(in("admin.txt"), "admin only");
    ASSERT_TRUE(CreateHardLinkA(in("Back.jpg").c_str(), in("admin.txt").c_str(), nullptr));
    files->deleteFile(in("Back.jpg"));
    EXPECT_EQ(GetFileAttributesA(in("Back.jpg").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(text(readBytes(in("admin.txt"))), "admin only");

    writeBytes(in("readonly.txt"), "x");
    ASSERT_TRUE(SetFileAttributesA(in("readonly.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(failureOf([&] { files->deleteFile(in("readonly.txt")); }).number(), ERROR_ACCESS_DENIED);
    EXPECT_NE(GetFileAttributesA(in("readonly.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    SetFileAttributesA(in("readonly.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(CreateDirectoryA(in("folder").c_str(), nullptr));
    EXPECT_EQ(failureOf([&] { files->deleteFile(in("folder")); }).number(), ERROR_ACCESS_DENIED);
}

// A read-only file of one name is made deletable; a file with other names keeps
// its attribute (it is not only ours); a missing name is left to the deletion.
TEST_F(ServicesFiles, ReadOnlyIsClearedOnlyForAFileOfOneName) {
    writeBytes(in("dvd.txt"), "from a DVD");
    ASSERT_TRUE(SetFileAttributesA(in("dvd.txt").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    files->clearReadOnly(in("dvd.txt"));
    EXPECT_EQ(GetFileAttributesA(in("dvd.txt").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    files->deleteFile(in("dvd.txt"));
    EXPECT_EQ(GetFileAttributesA(in("dvd.txt").c_str()), INVALID_FILE_ATTRIBUTES);

    writeBytes(in("admin.txt"), "admin only");
    ASSERT_TRUE(CreateHardLinkA(in("linked.txt").c_str(), in("admin.txt").c_str(), nullptr));
    ASSERT_TRUE(SetFileAttributesA(in("admin.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    files->clearReadOnly(in("linked.txt"));
    EXPECT_NE(GetFileAttributesA(in("admin.txt").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    SetFileAttributesA(in("admin.txt").c_str(), FILE_ATTRIBUTE_NORMAL);

    files->clearReadOnly(in("missing.txt"));
    files->clearReadOnly(in("nowhere\\missing.txt"));
}

// A temporary names its file and its writer by process id and start time; only
// those of the file written whose writer is gone (no such process, or the id now
// another process's) go, and only when they are plain files of one name.
TEST_F(ServicesFiles, WritingRemovesOnlyTheStaleTemporariesOfTheFileWritten) {
    FILETIME created{}, exited{}, kernel{}, user{};
    ASSERT_TRUE(GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user));
    const unsigned long long start =
        (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    char live[96], reused[96];
    std::snprintf(live, sizeof live, "OEMLOGO.BMP.~tarvik.%lx-%llx-7.tmp", GetCurrentProcessId(), start);
    std::snprintf(reused, sizeof reused, "OEMLOGO.BMP.~tarvik.%lx-%llx-7.tmp", GetCurrentProcessId(), start + 1);
    // Ours and stale: a process that is gone, and our id from an earlier start.
    const std::vector<std::string> stale = {"OEMLOGO.BMP.~tarvik.fff0-1d9a0b0c0d0e0f0-1.tmp",
                                            "oemlogo.bmp.~tarvik.fffc-1-2a.tmp", reused};
    // Names without a start time (nobody's we know), look-alikes, another case of
    // the mark, this run's own, a folder, other files' and no file's temporaries,
    // and one with a second name.
    std::vector<std::string> kept = {"OEMLOGO.BMP.~tarvik.fff0-1.tmp", "OEMLOGO.BMP.~tarvik.fff0-1-1.tmp.txt",
                                     "OEMLOGO.BMP.~tarvik.notes.tmp", "OEMLOGO.BMP.~TARVIK.FFF0-1-3.TMP", live,
                                     "OEMLOGO.BMP.~tarvik.fff0-2-4.tmp", "payload.dll.~tarvik.fff0-1-5.tmp",
                                     "~tarvik.fff0-1-6.tmp", "OEMLOGO.BMP.~tarvik.fff0-1-8.tmp", "linked.txt"};
    for (const auto& name : stale) writeBytes(in(name), "left over");
    for (const auto& name : kept) writeBytes(in(name), "kept");
    ASSERT_TRUE(DeleteFileA(in("OEMLOGO.BMP.~tarvik.fff0-2-4.tmp").c_str()));
    ASSERT_TRUE(CreateDirectoryA(in("OEMLOGO.BMP.~tarvik.fff0-2-4.tmp").c_str(), nullptr));
    ASSERT_TRUE(DeleteFileA(in("linked.txt").c_str()));
    ASSERT_TRUE(CreateHardLinkA(in("linked.txt").c_str(), in("OEMLOGO.BMP.~tarvik.fff0-1-8.tmp").c_str(), nullptr));

    files->writeFile(in("OEMLOGO.BMP"), bytesOf("logo"));

    auto names = listFolder(dir);
    std::sort(names.begin(), names.end());
    kept.push_back("OEMLOGO.BMP");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(names, kept);
}

// The replaced file passes through a name of ours; a run ended in that moment
// leaves it there, and the next write of that file puts it back when its name is
// free, or removes it when the name is taken again. Kept names of files not
// written (of another file, or planted) stay as they are.
TEST_F(ServicesFiles, AReplacedFileLeftUnderOurNameIsPutBackByTheNextWriteOfIt) {
    struct Case {
        const char* kept;
        const char* target;  // what is there under the file's own name before the write
        bool written;        // that file is the one written
        const char* after;   // under its own name afterwards ("" for nothing)
        bool keptStays;
    };
    const Case cases[] = {
        {"gone.bmp.~tarvik.fff0-1.old", nullptr, true, "new", false},        // put back, then replaced
        {"there.bmp.~tarvik.fff0-1.old", "taken", true, "new", false},       // name taken: it goes
        {"payload.dll.~tarvik.4-1.old", nullptr, false, "", true},           // not a file we write
        {"other.bmp.~tarvik.fff0-1.old", nullptr, false, "", true},          // nor this one, now
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kept);
        const std::string own = std::string(c.kept).substr(0, std::string(c.kept).find(".~tarvik."));
        writeBytes(in(c.kept), "old");
        if (c.target) writeBytes(in(own), c.target);
        if (c.written) files->writeFile(in(own), bytesOf("new"));
        else files->writeFile(in("target.bmp"), bytesOf("new"));
        EXPECT_EQ(GetFileAttributesA(in(c.kept).c_str()) != INVALID_FILE_ATTRIBUTES, c.keptStays);
        if (*c.after) EXPECT_EQ(text(readBytes(in(own))), c.after);
        else EXPECT_EQ(GetFileAttributesA(in(own).c_str()), INVALID_FILE_ATTRIBUTES);
    }
}

// A hidden folder is left by a run that is gone when it holds a stale
// temporary of ours and none of a run at work, or nothing at all.
TEST_F(ServicesFiles, AbandonedFoldersAreHiddenOnesWithOnlyAGoneRunsTemporaries) {
    FILETIME created{}, exited{}, kernel{}, user{};
    ASSERT_TRUE(GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user));
    const unsigned long long start =
        (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    char live[96];
    std::snprintf(live, sizeof live, "OEMINFO.INI.~tarvik.%lx-%llx-7.tmp", GetCurrentProcessId(), start);
    struct Case {
        const char* folder;
        bool hidden;
        std::vector<std::string> files;
        bool abandoned;
    };
    const Case cases[] = {
        {"gone", true, {"OEMINFO.INI.~tarvik.fff0-1-1.tmp", "OEMLOGO.BMP"}, true},
        {"empty", true, {}, true},
        {"at work", true, {"OEMINFO.INI.~tarvik.fff0-1-1.tmp", live}, false},
        {"others", true, {"notes.txt"}, false},
        {"shown", false, {"OEMINFO.INI.~tarvik.fff0-1-1.tmp"}, false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(CreateDirectoryA(in(c.folder).c_str(), nullptr));
        for (const auto& f : c.files) writeBytes(in(std::string(c.folder) + "\\" + f), "x");
        if (c.hidden) {
            ASSERT_TRUE(SetFileAttributesA(in(c.folder).c_str(), FILE_ATTRIBUTE_HIDDEN));
        }
    }
    auto names = files->abandonedFolders(dir);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"empty", "gone"}));
    // Removing one takes the stale temporaries first; what else is there keeps it.
    const std::vector<std::string> ours = {"OEMINFO.INI", "OEMLOGO.BMP", "BACK.JPG"};
    EXPECT_EQ(failureOf([&] { files->removeFolder(in("gone"), ours); }).number(), ERROR_DIR_NOT_EMPTY);
    ASSERT_TRUE(DeleteFileA(in("gone\\OEMLOGO.BMP").c_str()));
    files->removeFolder(in("gone"), ours);
    EXPECT_EQ(GetFileAttributesA(in("gone").c_str()), INVALID_FILE_ATTRIBUTES);
}

// Below the top folder, a link at any level is refused; the top itself and
// paths elsewhere are not looked at.
TEST_F(ServicesFiles, LinksAreRefusedAtEveryLevelBelowTheTop) {
    ASSERT_TRUE(CreateDirectoryA(in("top").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(in("top\\Preset").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(in("top\\Preset\\A").c_str(), nullptr));
    writeBytes(in("top\\Preset\\A\\OEMINFO.INI"), "[General]\r\n");
    writeBytes(in("top\\Preset\\A\\single.bmp"), "x");
    ASSERT_TRUE(CreateHardLinkA(in("top\\Preset\\A\\linked.bmp").c_str(),
                                in("top\\Preset\\A\\OEMINFO.INI").c_str(), nullptr));
    const std::string top = in("top");
    EXPECT_NO_THROW(files->refuseLinksBelow(in("top\\Preset\\A\\single.bmp"), top));
    EXPECT_NO_THROW(files->refuseLinksBelow(in("top\\Preset\\A\\missing.bmp"), top));
    EXPECT_NO_THROW(files->refuseLinksBelow(in("top\\Preset\\A\\linked.bmp"), in("elsewhere")));
    EXPECT_EQ(failureOf([&] { files->refuseLinksBelow(in("top\\Preset\\A\\linked.bmp"), top); }).number(),
              kLinkRefused);
    EXPECT_EQ(failureOf([&] { files->refuseLinksBelow(in("TOP\\preset\\a\\OEMINFO.INI"), top); }).number(),
              kLinkRefused);
}

