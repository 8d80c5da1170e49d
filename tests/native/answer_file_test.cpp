// The answer-file export: its escaping, and where it runs in the unattended work.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "auto/answer_file.hpp"
#include "auto/unattended.hpp"
#include "fakes/fake_platform.hpp"
#include "profile/loaders.hpp"
#include "profile/profile.hpp"
#include "startup/start.hpp"
#include "support/profile_keys.hpp"
#include "support/test_steps.hpp"
#include "support/wired_form.hpp"

namespace tarvik {
namespace {

// Each row pairs a raw text with its escaped form. In the control-character row the literal is
// split because "\x01b" would read as one hex escape; of its six bytes, 0x01 and 0x1F are dropped
// while 0x7F stays. Tab, CR and LF are not dropped but become numeric references.
TEST(AnswerFile, EscapesMarkupAndKeepsEveryOtherByte) {
    struct Case { std::string text, escaped; };
    const Case cases[] = {
        {"", ""},
        {"某某电脑 MX-2000", "某某电脑 MX-2000"},
        {"A&B <C> \"D\" 'E'", "A&amp;B &lt;C&gt; &quot;D&quot; &apos;E&apos;"},
        {"&amp;", "&amp;amp;"},  // no entity is taken as already written
        {"一\t二\r\n三", "一&#9;二&#13;&#10;三"},
        {std::string("a\x01" "b\x1f" "c\x7f", 6), "abc\x7f"},
        {"é€😀", "é€😀"},
    };
    for (const auto& c : cases) EXPECT_EQ(xmlEscaped(c.text), c.escaped) << c.text;
}

TEST(AnswerFile, EveryValueStandsEscapedInEveryComponent) {
    // The inner braces hold the seven profile texts, with markup characters spread over several of
    // them; after them come the logo path, the windows10 flag and the two Windows 10 fields, empty
    // for now.
    AnswerValues v{{"联想&<电脑>", "M\"1\"", "9:00-18:00", "400", "http://x.cn/?a=1&b=2", "用户'甲'",
                   "某某科技"}, "C:\\Windows\\SYSTEM32\\OEMLOGO.BMP", false, "", ""};
    std::string xml = answerFileXml(v);
    // Captures xml by reference, so after each reassignment below the same lambda counts in the
    // new document.
    auto count = [&](const std::string& part) {
        size_t n = 0;
        for (size_t at = xml.find(part); at != std::string::npos; at = xml.find(part, at + 1)) ++n;
        return n;
    };
    // Three of each, because the document repeats the values in one component per architecture,
    // and the next loop finds each architecture named once.
    for (const char* part : {"<Manufacturer>联想&amp;&lt;电脑&gt;</Manufacturer>",
                             "<Model>M&quot;1&quot;</Model>",
                             "<SupportURL>http://x.cn/?a=1&amp;b=2</SupportURL>",
                             "<RegisteredOwner>用户&apos;甲&apos;</RegisteredOwner>",
                             "<RegisteredOrganization>某某科技</RegisteredOrganization>",
                             "<Logo>C:\\Windows\\SYSTEM32\\OEMLOGO.BMP</Logo>"})
        EXPECT_EQ(count(part), 3u) << part;
    for (const char* architecture : {"x86", "amd64", "arm64"})
        EXPECT_EQ(count(std::string("processorArchitecture=\"") + architecture + "\""), 1u) << architecture;
    // Every "\r\n" contains one "\n", so equal counts mean that no line ends in a bare LF.
    EXPECT_EQ(count("\n"), count("\r\n"));
    // Setup before Windows 10 refuses elements it does not know.
    EXPECT_EQ(xml.find("SupportProvider"), std::string::npos);
    EXPECT_EQ(xml.find("SupportAppURL"), std::string::npos);

    // The flag alone does not bring both elements: with a provider but an empty URL, SupportAppURL
    // is left out altogether instead of being written empty.
    v.windows10 = true;
    v.supportProvider = "联想&服务";
    xml = answerFileXml(v);
    EXPECT_EQ(count("<SupportProvider>联想&amp;服务</SupportProvider>"), 3u);
    EXPECT_EQ(xml.find("SupportAppURL"), std::string::npos);  // none in the profile
    v.supportAppUrl = "lenovo-support:";
    xml = answerFileXml(v);
    EXPECT_EQ(count("<SupportAppURL>lenovo-support:</SupportAppURL>"), 3u);
}

class Export : public ::testing::Test {
protected:
    // Must stay declared before w, which is built from p.services and is destroyed first.
    fake::Platform p;
    support::WiredForm w{p.services};

    void SetUp() override {
        startSequence(w);
        // Drops what the start sequence logged, so that the exact log comparisons see the
        // unattended run's entries alone.
        p.files.log.clear();
    }

    // Instal.INI is set up twice over: as a file, so that it exists and can be deleted, and as
    // keys in the profile fake, which is where its values are read from. Calling this again
    // restores what a run with -DEL removed.
    void installation(const std::string& maker) {
        p.files.addFile("C:\\Tarvik\\Instal.INI", "[General]");
        p.files.addFile("C:\\Tarvik\\OEMLogo.bmp", "PIC 120 120 install-logo");
        p.files.addFile("C:\\Tarvik\\Back.jpg", "PIC 1024 768 install-back");
        auto& keys = p.profiles.files[fake::foldCase("C:\\Tarvik\\Instal.INI")]["General"];
        // Every key gets a value first, then the maker overwrites its own, so the order of these
        // two lines matters.
        for (const char* key : support::profileKeys()) keys[key] = "0";
        keys["Manufacturer"] = maker;
        p.files.addFolder("C:\\Windows\\System32\\oobe\\INFO\\backgrounds");
    }

    // Gives the exit code when the run ends the program, and nullopt when runUnattended returns
    // normally; tests tell the two outcomes apart by this.
    std::optional<int> run(const std::string& arguments) {
        p.system.arguments = arguments;
        try {
            runUnattended(w, readSwitches(p.services));
        } catch (const ProgramEnded& end) {
            return end.exitCode;
        }
        return std::nullopt;
    }

    // Position of the first log entry equal to the whole text. EXPECT_NE does not stop the test,
    // so a missing entry is reported and then yields the log's size, which sorts after every real
    // entry.
    size_t at(const std::string& entry) const {
        auto it = std::find(p.files.log.begin(), p.files.log.end(), entry);
        EXPECT_NE(it, p.files.log.end()) << entry;
        return static_cast<size_t>(it - p.files.log.begin());
    }

    // A missing file reads as "", in which a search for an absent element would also succeed;
    // tests of absence therefore go with one that finds something.
    std::string xml() const { return p.files.text(kAnswerFileName); }
};

TEST_F(Export, RunsAfterBackupAndWriteAndBeforeDeleteWhateverTheOrderTyped) {
    installation("New & <maker>");
    EXPECT_EQ(run("/AUTO -DEL -XML -WRITE -BACKUP"), 0);
    // The folder name comes from the fake's fixed clock, each field padded to two digits: 9, 7 and
    // 2 give 090702.
    const std::string backup = "write C:\\Tarvik\\OEM\\Backup\\20260305-090702\\OEMLOGO.BMP";
    EXPECT_LT(at(backup), at("write C:\\Windows\\SYSTEM32\\OEMLOGO.BMP"));
    // The bare name is the exported copy in the current folder, the full path the one applied to
    // the system. Entries are compared whole, so the two are not confused.
    EXPECT_LT(at("write C:\\Windows\\SYSTEM32\\OEMLOGO.BMP"), at("write OEMLOGO.BMP"));
    EXPECT_LT(at("write OEMLOGO.BMP"), at("write Tarvik_OEM.xml"));
    EXPECT_LT(at("write Tarvik_OEM.xml"), at("delete C:\\Tarvik\\Instal.INI"));
    EXPECT_NE(xml().find("<Manufacturer>New &amp; &lt;maker&gt;</Manufacturer>"), std::string::npos);
    // The exported logo is the one applied, composed the same way.
    EXPECT_EQ(p.files.text("OEMLOGO.BMP"), p.files.text("C:\\Windows\\SYSTEM32\\OEMLOGO.BMP"));
    EXPECT_NE(p.files.text("OEMLOGO.BMP").find("install-logo"), std::string::npos);
}

TEST_F(Export, AloneItExportsInstalIniWithoutApplyingIt) {
    installation("New & <maker>");
    EXPECT_EQ(run("/auto -xml"), 0);
    EXPECT_TRUE(p.registry.writeLog.empty());
    // The whole log is compared, so a backup, a write to the system's logo or a deletion would
    // fail here.
    EXPECT_EQ(p.files.log, (std::vector<std::string>{"write OEMLOGO.BMP", "write Tarvik_OEM.xml"}));
    EXPECT_NE(xml().find("<Manufacturer>New &amp; &lt;maker&gt;</Manufacturer>"), std::string::npos);
}

// The export writes into the current folder: in the Windows folder or below it
// OEMLOGO.BMP is the system's logo. Such a run does nothing it was asked and says
// why; a folder that only begins with the same letters is another folder.
TEST_F(Export, RefusesToRunInTheWindowsFolderOrBelowIt) {
    installation("New maker");
    struct Case { const char* windows; const char* current; bool refused; };
    // The refused rows cover the folder itself, folders below it, differing letter case and a
    // trailing backslash; the others include the same path on another drive.
    const Case cases[] = {
        {"C:\\Windows", "C:\\Windows\\System32", true},
        {"C:\\Windows", "c:\\windows\\SysWOW64", true},
        {"C:\\Windows", "C:\\WINDOWS", true},
        {"C:\\Windows\\", "C:\\Windows\\System32\\oobe\\INFO", true},
        {"D:\\WinNT", "D:\\WinNT\\System32", true},
        {"C:\\Windows", "C:\\Windows.old\\System32", false},
        {"C:\\Windows", "C:\\WindowsApps", false},
        {"C:\\Windows", "D:\\Windows\\System32", false},
        {"C:\\Windows", "D:\\Build", false},
    };
    for (const auto& c : cases) {
        p.system.windowsFolder = c.windows;
        p.system.currentFolder = c.current;
        p.files.log.clear();
        // The error log is appended to, so an earlier row's message would otherwise satisfy the
        // search below.
        p.files.files.erase(fake::foldCase(kErrorLogName));
        p.registry.writeLog.clear();
        const std::optional<int> ended = run("/AUTO -QUIET -BACKUP -WRITE -XML -DEL");
        if (!c.refused) {
            EXPECT_EQ(ended, 0) << c.current;
            // An accepted run carries out -DEL, so the next row needs its Instal.INI back.
            installation("New maker");
            continue;
        }
        EXPECT_EQ(ended, kExportInWindowsError) << c.current;
        EXPECT_EQ(p.files.log, std::vector<std::string>{}) << c.current;  // the log aside
        EXPECT_TRUE(p.registry.writeLog.empty()) << c.current;
        EXPECT_NE(p.files.text(kErrorLogName)
                      .find("错误号码：1007\r\n错误描述：-XML 不在 Windows 文件夹中导出：它把 Tarvik_OEM.xml 和 "
                            "OEMLOGO.BMP 写入当前文件夹 " + std::string(c.current)),
                  std::string::npos)
            << p.files.text(kErrorLogName);
    }
}

TEST_F(Export, WithoutInstalIniItExportsTheSystemsProfile) {
    p.registry.setText(kOemInformationKey, "Manufacturer", "系统厂商");
    p.registry.setText(kWindowsNtCurrentVersionKey, "RegisteredOwner", "系统用户");
    // SetUp ran the start sequence before these values existed, so the form has to read the
    // registry again.
    Input_REG(w);  // as the start sequence would have read it
    EXPECT_EQ(run("/AUTO -XML"), 0);
    EXPECT_NE(xml().find("<Manufacturer>系统厂商</Manufacturer>"), std::string::npos);
    EXPECT_NE(xml().find("<RegisteredOwner>系统用户</RegisteredOwner>"), std::string::npos);
    // A value the system lacks is exported as an empty element, unlike the Windows 10 fields,
    // which are left out.
    EXPECT_NE(xml().find("<Model></Model>"), std::string::npos);
    // No logo on the system: the bitmap is the box's background alone.
    EXPECT_EQ(p.files.text("OEMLOGO.BMP").substr(0, 12), "BMP 120 120 ");
}

// The logo's plain path where -WRITE puts it, and the Windows 10 fields from the
// profile, the provider falling back to the Manufacturer.
TEST_F(Export, WindowsTenAndLaterGetTheSupportProviderAndTheLogoIsAPlainPath) {
    installation("某某电脑");
    EXPECT_EQ(run("/AUTO -XML"), 0);
    EXPECT_NE(xml().find("<Logo>C:\\Windows\\SYSTEM32\\OEMLOGO.BMP</Logo>"), std::string::npos);
    EXPECT_EQ(xml().find("%WINDIR%"), std::string::npos);
    EXPECT_EQ(xml().find("SupportProvider"), std::string::npos);  // Windows 7

    w.logonPart = LogonPart::LockScreen;  // as the start finds Windows 10 and later
    EXPECT_EQ(run("/AUTO -XML"), 0);
    EXPECT_NE(xml().find("<SupportProvider>某某电脑</SupportProvider>"), std::string::npos);
    EXPECT_EQ(xml().find("SupportAppURL"), std::string::npos);
    // Refers to the stored keys themselves, and each run loads Instal.INI afresh, so the changes
    // show in the next export.
    auto& keys = p.profiles.files[fake::foldCase("C:\\Tarvik\\Instal.INI")]["General"];
    keys["SupportProvider"] = "某某售后";
    keys["SupportAppURL"] = "moumou-help:";
    EXPECT_EQ(run("/AUTO -XML"), 0);
    EXPECT_NE(xml().find("<SupportProvider>某某售后</SupportProvider>"), std::string::npos);
    EXPECT_NE(xml().find("<SupportAppURL>moumou-help:</SupportAppURL>"), std::string::npos);
}

TEST_F(Export, AFileThatCannotBeWrittenIsLoggedAndTheDeletionSkipped) {
    installation("New & <maker>");
    // Refuses the XML alone; the logo bitmap can still be written.
    p.files.refuseWrites.insert(fake::foldCase(kAnswerFileName));
    for (bool quiet : {false, true}) {
        // Without -QUIET the run returns to the window, hence nullopt; with it the program ends
        // with the error number. The form's exitCode is 5 either way.
        EXPECT_EQ(run(quiet ? "/AUTO -XML -DEL -QUIET" : "/AUTO -XML -DEL"),
                  quiet ? std::optional<int>(5) : std::nullopt);
        EXPECT_EQ(w.exitCode, 5);
        EXPECT_TRUE(p.files.exists("C:\\Tarvik\\Instal.INI"));
    }
    const std::string log = p.files.text(kErrorLogName);
    // The log is not cleared between the two runs, so the 16 line ends are the total for both
    // failures.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 16) << log;
    EXPECT_NE(log.find("错误号码：5\r\n错误描述：拒绝访问。\r\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace tarvik
