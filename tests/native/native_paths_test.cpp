/*
 * Checks that redirection is off while the program's own file calls work under the Windows folder,
 * and on for everything else. One Switch is shared by the recording fakes: file calls store its
 * state with their path, while picture work, DLL loads, dialogs and process starts leave a trip if
 * it is off. The fixture puts the native-path wrappers between the session and these fakes, so a
 * test drives the session and then reads the records. The wrappers leave redirection alone until
 * the host's disableFsRedirection has enabled the shared NativePaths.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "auto/unattended.hpp"
#include "fakes/fake_platform.hpp"
#include "platform/native_paths.hpp"
#include "profile/profile.hpp"
#include "startup/start.hpp"
#include "support/profile_keys.hpp"
#include "support/test_steps.hpp"
#include "support/wired_form.hpp"
#include "sysaccess/probe.hpp"
#include "sysaccess/registry.hpp"
#include "ui/dialogs.hpp"

namespace tarvik {
namespace {

// The thread's redirection; whatever is not a file call of ours and runs while it
// is off is noted as a trip.
struct Switch : Redirection {
    bool off = false;
    // Doubles as the number of the current turn: it goes up at each turnOff and stays put at
    // turnOn, so calls noted with the same number ran inside the same off period.
    int turnedOff = 0;
    std::vector<std::string> trips;
    // Turns must not nest. A wrapper that calls another covered operation while it already holds a
    // turn fails here, because the inner turnOn would switch redirection back on too early for the
    // outer one.
    bool turnOff() override {
        EXPECT_FALSE(off) << "turned off twice";
        off = true;
        ++turnedOff;
        return true;
    }
    void turnOn() override {
        EXPECT_TRUE(off);
        off = false;
    }
    // Called by the fakes before they do their work, so the state tested is the one the caller
    // left. It only collects; a test has to look at trips for a failure to show.
    void check(const std::string& what) {
        if (off) trips.push_back(what);
    }
};

// Our file calls, with the redirection each ran under and the turn of it (0: on).
struct Files : fake::FileSystem {
    explicit Files(Switch& s) : s_(s) {}
    // Paths as the caller spelled them, in call order, each with whether redirection was off at
    // that moment.
    std::vector<std::pair<std::string, bool>> seen;
    std::map<std::string, int> turnOf;  // "hold", "read" or "write" and the path, its last turn
    // Turns in which at least one noted call ran. Comparing its size with turnedOff shows whether
    // some turn was taken for nothing; existingFile, createFolder and deleteFile do not enter
    // here, so a turn holding just those would count as empty.
    std::set<int> turnsUsed;
    void note(const char* what, const std::string& path) {
        seen.emplace_back(path, s_.off);
        // The inner brackets make a std::string first, since two plain char pointers cannot be
        // added. The key is case-folded and a later call overwrites an earlier one: a hold during
        // the third turn stores 3, and the same hold repeated in the fifth leaves 5.
        turnOf[fake::foldCase(what + (" " + path))] = s_.off ? s_.turnedOff : 0;
        if (s_.off) turnsUsed.insert(s_.turnedOff);
    }
    std::vector<std::string> filesIn(const std::string& path) override {
        note("list", path);
        return fake::FileSystem::filesIn(path);
    }
    void refuseLinksBelow(const std::string& path, const std::string& top) override {
        note("links", path);
        fake::FileSystem::refuseLinksBelow(path, top);
    }
    // The state is noted when the pending file is asked for; what is done later through the
    // returned object is not recorded here.
    std::unique_ptr<PendingFile> pendingFile(const std::string& target) override {
        note("pending", target);
        return fake::FileSystem::pendingFile(target);
    }
    std::unique_ptr<HeldFolder> holdFolder(const std::string& path) override {
        note("hold", path);
        return fake::FileSystem::holdFolder(path);
    }
    // Goes into seen alone, so the on-or-off check covers it but the turn bookkeeping does not.
    std::string existingFile(const std::string& path) override {
        seen.emplace_back(path, s_.off);
        return fake::FileSystem::existingFile(path);
    }
    void createFolder(const std::string& path) override {
        seen.emplace_back(path, s_.off);
        fake::FileSystem::createFolder(path);
    }
    std::optional<std::vector<uint8_t>> ownFileBytes(const std::string& path, size_t limit, bool oneName) override {
        note("read", path);
        return fake::FileSystem::ownFileBytes(path, limit, oneName);
    }
    void writeFile(const std::string& path, std::span<const uint8_t> bytes) override {
        note("write", path);
        fake::FileSystem::writeFile(path, bytes);
    }
    void deleteFile(const std::string& path) override {
        seen.emplace_back(path, s_.off);
        fake::FileSystem::deleteFile(path);
    }

private:
    Switch& s_;
};

// Decoding and composing pictures is the OLE picture loader's (COM) work.
struct Pictures : fake::Pictures {
    Pictures(Files& files, Switch& s) : fake::Pictures(files), files_(files), s_(s) {}
    // Reading a picture's bytes is a file call, so it is noted with the others and may run with
    // redirection off. Turning those bytes into a picture is checked separately in loadBytes,
    // which forces the two steps apart.
    std::vector<uint8_t> readFile(const std::string& path) override {
        files_.note("read", path);
        return fake::Pictures::readFile(path);
    }
    PictureRef loadBytes(std::span<const uint8_t> bytes) override {
        s_.check("picture decoded");
        return fake::Pictures::loadBytes(bytes);
    }
    std::vector<uint8_t> bitmapFile(const Picture* picture, int w, int h, uint32_t bg) override {
        s_.check("bitmap composed");
        return fake::Pictures::bitmapFile(picture, w, h, bg);
    }
    PictureRef iconFromBytes(std::span<const uint8_t> icon, int size) override {
        s_.check("icon made");
        return fake::Pictures::iconFromBytes(icon, size);
    }
    std::vector<uint8_t> fitJpeg(std::span<const uint8_t> bytes, uint64_t most, int w, int h) override {
        s_.check("picture fitted");
        return fake::Pictures::fitJpeg(bytes, most, w, h);
    }
    std::vector<uint8_t> builtInLogonPicture(int id, uint64_t most) override {
        s_.check("built-in picture encoded");
        return fake::Pictures::builtInLogonPicture(id, most);
    }

private:
    Files& files_;
    Switch& s_;
};

// Message boxes and new processes can make Windows load DLLs on the calling thread. With
// redirection off, a 32-bit process would be led to the 64-bit System32 for them, so both must
// find it on.
struct System : fake::System {
    explicit System(Switch& s) : s_(s) {}
    void messageBox(const std::string& text, int icon, const std::string& title) override {
        s_.check("message box");
        fake::System::messageBox(text, icon, title);
    }
    void startProcess(const std::string& program, const std::string& line, int show) override {
        s_.check("process started");
        fake::System::startProcess(program, line, show);
    }

private:
    Switch& s_;
};

// Watches library loading, and is also where the wrappers get switched on.
struct Host : fake::Host {
    Host(Switch& s, NativePaths& paths) : s_(s), paths_(paths) {}
    void* loadLibraryEx(const std::string& library, uint32_t flags) override {
        s_.check("DLL loaded: " + library);
        return fake::Host::loadLibraryEx(library, flags);
    }
    bool initCommonControls(uint32_t size, uint32_t classes) override {
        s_.check("common controls");
        return fake::Host::initCommonControls(size, classes);
    }
    // Enabling only lets the paths be covered from now on; the Switch itself is not touched, and
    // redirection goes off later, around single calls.
    bool disableFsRedirection() override {
        paths_.enable();
        return fake::Host::disableFsRedirection();
    }

private:
    Switch& s_;
    NativePaths& paths_;
};

// The open dialog runs shell code in our process, so it too has to find redirection on, even when
// the file picked lies in System32.
struct Dialogs : fake::Dialogs {
    explicit Dialogs(Switch& s) : s_(s) {}
    int32_t getOpenFileName(OpenFileNameRecord& record) override {
        s_.check("open dialog");
        return fake::Dialogs::getOpenFileName(record);
    }

private:
    Switch& s_;
};

// A 32-bit program on 64-bit Windows 7, wired as the real platform is: the file
// services through the native-path wrappers.
class NativePathsTest : public ::testing::Test {
protected:
    NativePathsTest() {
        fake::Platform seed;  // the same machine as every other native test
        registry.keys = seed.registry.keys;
        system.resources = seed.system.resources;
        pictures.logonPictures = seed.pictures.logonPictures;
        system.env = seed.system.env;
        files.profiles = &profiles;
        for (const char* folder : {"C:\\Windows\\System32", "C:\\Temp", "C:\\Tarvik"})
            files.addFolder(folder);
    }

    // The order of these members matters: they are built from top to bottom and the later ones
    // keep references to the earlier. The Switch comes first because nearly all the fakes hold it,
    // and paths must stand before host and the wrappers.
    Switch redirection;
    fake::Ansi ansi;
    fake::Registry registry;
    fake::ProfileStrings profiles;
    Files files{redirection};
    Pictures pictures{files, redirection};
    System system{redirection};
    NativePaths paths{redirection, system};
    Host host{redirection, paths};
    Dialogs dialogs{redirection};
    std::unique_ptr<FileSystem> nativeFiles = nativePathFiles(files, paths);
    std::unique_ptr<ProfileStrings> nativeProfiles = nativePathProfiles(profiles, paths);
    // The qualified name is needed because the Pictures struct above hides the interface of the
    // same name. This wrapper gets the files as well as the pictures.
    std::unique_ptr<tarvik::Pictures> nativePictures = nativePathPictures(pictures, files, paths);
    // Profiles, files and pictures go in through their wrappers; the other services are the bare
    // fakes, so a trip in them means a caller kept redirection off too long.
    Session os{Services{ansi, registry, *nativeProfiles, *nativeFiles, *nativePictures,
                        system, host, dialogs},
               64, 0};

    // The closing backslash keeps C:\Windows.old out, and also the bare folder C:\Windows, which
    // paths.covers does accept. Folding makes the casing of the recorded path irrelevant.
    bool inWindows(const std::string& seen) const {
        return fake::foldCase(seen).find("c:\\windows\\") != std::string::npos;
    }
};

// Runs a whole unattended job with backup and write, with sources beside the program and targets
// in System32, so that covered and uncovered paths alternate.
TEST_F(NativePathsTest, TheUnattendedJobTurnsRedirectionOffOnlyForItsOwnFileCallsInWindows) {
    registry.setText(kOemInformationKey, "Logo", "C:\\Windows\\System32\\OEMLOGO.BMP");
    registry.setText(kOemInformationKey, "Manufacturer", "Old maker");
    files.addFile("C:\\Windows\\System32\\OEMLOGO.BMP", "PIC 120 120 old-logo");
    files.addFolder("C:\\Windows\\System32\\oobe\\INFO\\backgrounds");
    files.addFile("C:\\Tarvik\\Instal.INI", "[General]");
    files.addFile("C:\\Tarvik\\OEMLogo.bmp", "PIC 120 120 install-logo");
    files.addFile("C:\\Tarvik\\Back.jpg", "\xFF\xD8 install-back");
    // The fake keeps profiles by folded path, so the key must be folded here or the job would not
    // find the section. Manufacturer is set after the loop so that the filler value cannot
    // overwrite it.
    auto& ini = profiles.files[fake::foldCase("C:\\Tarvik\\Instal.INI")]["General"];
    for (const char* key : support::profileKeys()) ini[key] = "1";
    ini["Manufacturer"] = "New maker";
    system.arguments = "/AUTO -BACKUP -WRITE";

    support::WiredForm w(os);
    startSequence(w);
    // The job ends by throwing ProgramEnded, which alone does not tell success from failure; the
    // exit code on the next line does.
    EXPECT_THROW(runUnattended(w, readSwitches(os)), ProgramEnded);
    EXPECT_EQ(system.exitCode, 0);

    // The message after << is evaluated only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(redirection.trips.empty()) << redirection.trips.front();
    EXPECT_FALSE(redirection.off);
    EXPECT_GT(redirection.turnedOff, 3);
    int native = 0;
    for (const auto& [what, off] : files.seen) {
        // Works both ways: C:\Tarvik\Back.jpg read with redirection off fails, and so does a
        // System32 file read with it on.
        EXPECT_EQ(off, inWindows(what)) << what;
        native += off;
    }
    // A floor, so that the loop above cannot pass merely because no call in the Windows folder was
    // recorded.
    EXPECT_GE(native, 3);
    // The logo and the picture went where the scope sent them, the backup beside us.
    EXPECT_EQ(files.text("C:\\Windows\\System32\\OEMLOGO.BMP").rfind("BMP 120 120", 0), 0u);
    EXPECT_EQ(files.text("C:\\Windows\\System32\\oobe\\INFO\\backgrounds\\backgroundDefault.jpg"),
              "\xFF\xD8 install-back");
    // rfind with position 0 can match only at the start, so this asks whether the backup begins
    // with BMP.
    EXPECT_EQ(files.text("C:\\Tarvik\\OEM\\Backup\\20260305-090702\\OEMLOGO.BMP").rfind("BMP", 0), 0u);
}

// Neighbouring file calls in the Windows folder share one turn: the holds of the
// folders below System32, each time they are asked, and the apply's writes.
TEST_F(NativePathsTest, NeighbouringFileCallsInWindowsShareOneTurn) {
    const std::string backgrounds = "C:\\Windows\\System32\\oobe\\INFO\\backgrounds";
    files.addFile("C:\\Windows\\System32\\OEMLOGO.BMP", "PIC 120 120 old-logo");
    files.addFolder(backgrounds);
    files.addFile(backgrounds + "\\backgroundDefault.jpg", "\xFF\xD8 old-back");
    files.addFile("C:\\Tarvik\\Instal.INI", "[General]");
    files.addFile("C:\\Tarvik\\OEMLogo.bmp", "PIC 120 120 install-logo");
    files.addFile("C:\\Tarvik\\Back.jpg", "\xFF\xD8 install-back");
    auto& ini = profiles.files[fake::foldCase("C:\\Tarvik\\Instal.INI")]["General"];
    for (const char* key : support::profileKeys()) ini[key] = "1";
    system.arguments = "/AUTO -BACKUP -WRITE";

    support::WiredForm w(os);
    startSequence(w);
    EXPECT_THROW(runUnattended(w, readSwitches(os)), ProgramEnded);
    // Stops the test here, since the turn numbers below mean nothing if the job failed part way.
    ASSERT_EQ(system.exitCode, 0);
    EXPECT_TRUE(redirection.trips.empty()) << redirection.trips.front();

    // Gives the last turn of a call: 0 if redirection was on, -1 with a reported failure if the
    // call never happened. That is why holds is tested to be above 0 before others are compared
    // with it.
    auto turn = [&](const std::string& what) {
        const auto it = files.turnOf.find(fake::foldCase(what));
        EXPECT_NE(it, files.turnOf.end()) << what;
        return it == files.turnOf.end() ? -1 : it->second;
    };
    const int holds = turn("hold C:\\Windows\\System32\\oobe");
    EXPECT_GT(holds, 0);
    EXPECT_EQ(turn("hold C:\\Windows\\System32\\oobe\\INFO"), holds);
    EXPECT_EQ(turn("hold " + backgrounds), holds);
    // The background's read is a call of its own, after them.
    EXPECT_GT(turn("read " + backgrounds + "\\backgroundDefault.JPG"), holds);
    // The apply's two writes in place, one after the other, share one too.
    const int writes = turn("write C:\\Windows\\System32\\OEMLOGO.BMP");
    EXPECT_GT(writes, holds);
    // The file was added as .jpg and is asked for as .JPG; the folded key makes them one entry.
    EXPECT_EQ(turn("write " + backgrounds + "\\backgroundDefault.JPG"), writes);
    // Folders held already are not asked again: no turn goes by without a call.
    EXPECT_EQ(files.turnsUsed.size(), static_cast<size_t>(redirection.turnedOff));
}

TEST_F(NativePathsTest, ADialogAndAPictureFromSystem32RunWithRedirectionOn) {
    files.addFile("C:\\Windows\\System32\\logo.bmp", "PIC 120 120 system");
    host.disableFsRedirection();
    dialogs.answers.push_back(fake::Dialogs::choose("C:\\Windows\\System32\\logo.bmp"));
    // The length is given because the filter contains NULs: 3 for BMP, 1, 5 for *.bmp and the
    // closing 2 make 11. Without it the string would end after BMP.
    const std::string chosen = Open_FILE(os, 0, "logo", std::string("BMP\0*.bmp\0\0", 11), 0, 260);
    // The returned buffer may carry more after the path, so the comparison stops at the first NUL.
    ASSERT_EQ(chosen.substr(0, chosen.find('\0')), "C:\\Windows\\System32\\logo.bmp");
    // One call, two phases: the bytes are read in a turn, then decoded after it has ended, or
    // loadBytes would record a trip.
    PictureRef picture = os.pictures.loadFile("C:\\Windows\\System32\\logo.bmp");
    EXPECT_EQ(fake::Pictures::tagOf(picture), "system");
    os.pictures.saveBitmap(picture.get(), 120, 120, 0, "C:\\Windows\\System32\\OEMLOGO.BMP");
    os.system.messageBox("done", kIconInformation, "Tarvik");

    EXPECT_TRUE(redirection.trips.empty()) << redirection.trips.front();
    EXPECT_EQ(redirection.turnedOff, 2);  // the read, then the write
    EXPECT_FALSE(redirection.off);
}

TEST_F(NativePathsTest, NothingIsCoveredBeforeTheProbesStepOrOutsideTheWindowsFolder) {
    files.addFile("C:\\Windows\\System32\\a.bmp", "PIC 1 1 a");
    // The result does not matter here; the call is made to show that even a System32 path causes
    // no turn before enabling.
    os.files.existingFile("C:\\Windows\\System32\\a.bmp");
    EXPECT_EQ(redirection.turnedOff, 0);
    host.disableFsRedirection();
    struct Case { const char* path; bool covered; };
    // Slash direction and letter case make no difference, and the Windows folder itself counts. A
    // name that merely starts alike, or the same path on another drive, does not.
    const Case cases[] = {{"C:\\Windows\\System32\\a.bmp", true}, {"c:/windows/system32/a.bmp", true},
                          {"C:\\WINDOWS", true},                 {"C:\\Windows.old\\a.bmp", false},
                          {"C:\\Tarvik\\a.bmp", false},          {"D:\\Windows\\System32\\a.bmp", false}};
    for (const auto& c : cases) EXPECT_EQ(paths.covers(c.path), c.covered) << c.path;
    // The one handle that reads a file on its own name is covered too.
    EXPECT_TRUE(os.files.ownFileBytes("C:\\Windows\\System32\\a.bmp", 3, false));
    // An exact comparison: the path must reach the file service spelled as the caller gave it,
    // with redirection off.
    EXPECT_EQ(files.seen.back(), (std::pair<std::string, bool>{"C:\\Windows\\System32\\a.bmp", true}));
}

}  // namespace
}  // namespace tarvik
