#include <gtest/gtest.h>

#include "platform/commandline.hpp"
#include "sysaccess/commandline.hpp"

namespace tarvik {
namespace {

TEST(CommandLine, TheArgumentsFollowTheProgramsPathWhereverItsBlanksAndQuotesAre) {
    struct Case { const char* line; const char* arguments; };
    const Case cases[] = {
        {"Tarvik.exe /AUTO -WRITE", "/AUTO -WRITE"},
        {"\"C:\\Program Files\\Tarvik\\Tarvik.exe\" /AUTO", "/AUTO"},
        {"  \"C:\\Tarvik\\Tarvik.exe\"  /AUTO -QUIET", "/AUTO -QUIET"},  // blanks before the path
        {"\t C:\\Tarvik\\Tarvik.exe\t/AUTO", "/AUTO"},
        {"C:\\\"my dir\"\\Tarvik.exe /AUTO", "/AUTO"},                   // a quote inside the path
        // A quoted path ends at its closing quote, a blank after it or not.
        {"\"C:\\Tarvik\\Tarvik.exe\"/AUTO", "/AUTO"},
        {"\"C:\\Tarvik\\Tarvik.exe\"/AUTO -WRITE", "/AUTO -WRITE"},
        {"\"C:\\Program Files\\Tarvik\\Tarvik64.exe\"-TARGET:D:\\ /AUTO", "-TARGET:D:\\ /AUTO"},
        {"\"C:\\Tarvik\\Tarvik.exe\"\"-TARGET:C:\\my mount\"", "\"-TARGET:C:\\my mount\""},
        {"\"C:\\a\"b\\Tarvik.exe /AUTO", "b\\Tarvik.exe /AUTO"},
        {"\"C:\\my dir\\Tarvik.exe /AUTO", ""},                           // unclosed: all of it the path
        {"Tarvik.exe", ""},
        {"", ""},
        {"Tarvik.exe  \"-TARGET:C:\\my mount\" /AUTO ", "\"-TARGET:C:\\my mount\" /AUTO "},
        {"C:\\塔维克\\Tarvik.exe /auto 安装", "/auto 安装"},
    };
    for (const auto& c : cases) EXPECT_EQ(argumentsOf(c.line), c.arguments) << c.line;
}

// -CHECK under the same rule as its neighbours.
TEST(CommandLine, CheckCountsAloneWithABlankOnEachSide) {
    struct Case { const char* arguments; bool check; };
    const Case cases[] = {
        {"/auto -check", true},
        {"/AUTO -QUIET -CHECK -TARGET:D:\\", true},
        {"-TARGET:D:\\ /AUTO -CHECK", true},
        {"/AUTO-CHECK", false},
        {"/AUTO -CHECKS -WRITE-CHECK", false},
        {"/AUTO \"-TARGET:D:\\img -CHECK\"", false},  // a target's text is a path
    };
    for (const auto& c : cases) EXPECT_EQ(readCommandLine(c.arguments).check, c.check) << c.arguments;
}

// The switch rules of the unattended mode, and -TARGET anywhere, its text never
// a switch.
TEST(CommandLine, SwitchTable) {
    struct Case {
        const char* arguments;
        bool on, backup, write, del, quiet, xml;
        std::vector<std::string> targets;
    };
    const Case cases[] = {
        // on     backup write  del    quiet  xml
        {"/auto -write", true, false, true, false, false, false, {}},
        {"/AUTO", true, false, false, false, false, false, {}},
        {"/AUTO -WRITE -BACKUP", true, true, true, false, false, false, {}},
        {"/AUTO -DEL", true, false, false, true, false, false, {}},  // found through the appended blank
        {"/AUTO-BACKUP", true, false, false, false, false, false, {}},
        {"/AUTOMATIC -DEL", true, false, false, true, false, false, {}},
        {"", false, false, false, false, false, false, {}},
        {"-WRITE /AUTO -DEL", false, false, false, true, false, false, {}},
        {"/AUTO -WRITE-DEL -BACKUPS x-DEL", true, false, false, false, false, false, {}},
        {"/AUTO\t-DEL", true, false, false, false, false, false, {}},  // only blanks separate switches
        {"/Auto -Backup -Write -Del", true, true, true, true, false, false, {}},
        {"/AUTO 安装 -DEL 完成", true, false, false, true, false, false, {}},
        {"/AUTO \"-DEL\" \"-WRITE \" -BACKUP", true, true, false, false, false, false, {}},  // quotes are text here
        {"/AUTO -QUIET -WRITE", true, false, true, false, true, false, {}},
        {"/auto -write -quiet", true, false, true, false, true, false, {}},
        {"/AUTO -QUIETLY -DEL-QUIET", true, false, false, false, false, false, {}},
        {"/AUTO-QUIET", true, false, false, false, false, false, {}},
        {"/auto -xml", true, false, false, false, false, true, {}},
        {"/AUTO -XMLS -WRITE-XML", true, false, false, false, false, false, {}},
        // -QUIET anywhere, the first word too; /AUTO only at the start.
        {"-QUIET /AUTO -WRITE", false, false, true, false, true, false, {}},
        {"-quiet", false, false, false, false, true, false, {}},
        {"x /AUTO -QUIET", false, false, false, false, true, false, {}},
        // -TARGET may stand anywhere, /AUTO before it or after it.
        {"-TARGET:D:\\ /AUTO -QUIET -WRITE", true, false, true, false, true, false, {"D:\\"}},
        {"\"-TARGET:C:\\my mount\" /AUTO -BACKUP", true, true, false, false, false, false, {"C:\\my mount"}},
        {"-Target:\"C:\\my mount\" /auto -WRITE", true, false, true, false, false, false, {"C:\\my mount"}},
        {"/AUTO -write -target:C:\\mount -BACKUP", true, true, true, false, false, false, {"C:\\mount"}},
        {"/AUTO \"-TARGET:C:\\my mount\\\"", true, false, false, false, false, false, {"C:\\my mount\\"}},
        // The target's text is a path: nothing in it is a switch.
        {"/AUTO -QUIET -WRITE \"-TARGET:C:\\img -DEL x\"", true, false, true, false, true, false,
         {"C:\\img -DEL x"}},
        {"/AUTO -TARGET:\"C:\\a -DEL -BACKUP \" -WRITE", true, false, true, false, false, false,
         {"C:\\a -DEL -BACKUP "}},
        {"/AUTO \"-TARGET:C:\\img -DEL -QUIET", true, false, false, false, false, false,
         {"C:\\img -DEL -QUIET"}},  // unclosed: the rest of the line is the path
        {"\"-TARGET:/AUTO -DEL\" -WRITE", false, false, false, false, false, false, {"/AUTO -DEL"}},
        {"-TARGET:D:\\/AUTO", false, false, false, false, false, false, {"D:\\/AUTO"}},
        // Not a target: glued to the word before it, or another switch.
        {"/AUTO-TARGET:D:\\ -DEL", true, false, false, true, false, false, {}},
        {"/AUTO x-TARGET:D:\\", true, false, false, false, false, false, {}},
        {"/AUTO -TARGETS:D:\\", true, false, false, false, false, false, {}},
        {"-TARGET:", false, false, false, false, false, false, {""}},
        {"-TARGET:D:\\ /AUTO\t-TARGET:E:\\", true, false, false, false, false, false, {"D:\\", "E:\\"}},
        {"-TARGET:D:\\安装 /AUTO -DEL", true, false, false, true, false, false, {"D:\\安装"}},
    };
    for (const auto& c : cases) {
        Switches s = readCommandLine(c.arguments);
        EXPECT_EQ(s.autoMode, c.on) << c.arguments;
        EXPECT_EQ(s.backup, c.backup) << c.arguments;
        EXPECT_EQ(s.write, c.write) << c.arguments;
        EXPECT_EQ(s.del, c.del) << c.arguments;
        EXPECT_EQ(s.quiet, c.quiet) << c.arguments;
        EXPECT_EQ(s.xml, c.xml) << c.arguments;
        EXPECT_EQ(s.targets, c.targets) << c.arguments;
    }
}

// Whole lines as a script types them, through both readers: the switches found
// and the words that look like switches but are none.
TEST(CommandLine, TypedLines) {
    struct Case {
        const char* line;
        bool on, backup, write, del, quiet;
        std::vector<std::string> unknown;
    };
    const Case cases[] = {
        // on     backup write  del    quiet
        {"\"C:\\Tarvik\\Tarvik.exe\"/AUTO -WRITE", true, false, true, false, false, {}},
        {"\"C:\\Tarvik\\Tarvik.exe\"/AUTO -QUIET -WRITE", true, false, true, false, true, {}},
        {"\"C:\\Tarvik\\Tarvik.exe\" /AUTO -QUIET -WRITE", true, false, true, false, true, {}},
        {"C:\\Tarvik\\Tarvik.exe /auto -backup -quiet", true, true, false, false, true, {}},
        {"C:\\\"my dir\"\\Tarvik.exe /AUTO -DEL", true, false, false, true, false, {}},
        {"C:\\Tarvik\\Tarvik.exe/AUTO -WRITE", false, false, false, false, false, {}},  // all one path
        // Typos: kept, whatever their case; the switches typed right still count.
        {"Tarvik.exe /AUTO -QUIET -BAKCUP -WRITE", true, false, true, false, true, {"-BAKCUP"}},
        {"Tarvik.exe /AUTO -QUIET --BACKUP /BACKUP /write -Del", true, false, false, true, true,
         {"--BACKUP", "/BACKUP", "/write"}},
        {"Tarvik.exe /AUTO -QUIET -\u0412ACKUP -\uFF22ACKUP", true, false, false, false, true,
         {"-\u0412ACKUP", "-\uFF22ACKUP"}},                                 // Cyrillic Ve, full-width B
        {"Tarvik.exe /AUTO -QUIET \u2013WRITE \uFF0DDEL \uFF0FBACKUP", true, false, false, false, true,
         {"\u2013WRITE", "\uFF0DDEL", "\uFF0FBACKUP"}},                    // en dash, full-width - and /
        {"Tarvik.exe /AUTO -QUIET \"-DEL\" \"-WRITE -BACKUP\"", true, false, false, false, true,
         {"\"-DEL\"", "\"-WRITE", "-BACKUP\""}},                           // quotes: no switch, so a typo
        {"Tarvik.exe /AUTO-BACKUP -QUIET", true, false, false, false, true, {"/AUTO-BACKUP"}},
        {"Tarvik.exe /AUTOMATIC -DEL", true, false, false, true, false, {"/AUTOMATIC"}},
        {"Tarvik.exe /AUTO\t-DEL -QUIET", true, false, false, false, true, {"/AUTO\t-DEL"}},
        {"Tarvik.exe /AUTO - WRITE / -QUIET", true, false, false, false, true, {"-", "/"}},
        {"Tarvik.exe /AUTO -TARGETS:D:\\ -QUIET", true, false, false, false, true, {"-TARGETS:D:\\"}},
        // Other text is no switch, and neither is a target's.
        {"Tarvik.exe /AUTO -QUIET x-DEL \u5B89\u88C5 C:\\a/b", true, false, false, false, true, {}},
        {"Tarvik.exe /AUTO -QUIET \"-TARGET:C:\\img --DEL /x\" -WRITE", true, false, true, false, true, {}},
        {"Tarvik.exe /AUTO -QUIET -target:D:\\ -WRITE", true, false, true, false, true, {}},
        {"Tarvik.exe /Auto /AUTO -Quiet -QUIET", true, false, false, false, true, {}},
        {"Tarvik.exe", false, false, false, false, false, {}},
    };
    for (const auto& c : cases) {
        Switches s = readCommandLine(argumentsOf(c.line));
        EXPECT_EQ(s.autoMode, c.on) << c.line;
        EXPECT_EQ(s.backup, c.backup) << c.line;
        EXPECT_EQ(s.write, c.write) << c.line;
        EXPECT_EQ(s.del, c.del) << c.line;
        EXPECT_EQ(s.quiet, c.quiet) << c.line;
        EXPECT_EQ(s.unknown, c.unknown) << c.line;
    }
}

TEST(CommandLine, LongCommandLineStillFindsItsSwitches) {
    std::string arguments = "/AUTO " + std::string(32000, 'x') + " -del";
    Switches s = readCommandLine(arguments);
    EXPECT_TRUE(s.autoMode);
    EXPECT_TRUE(s.del);
    EXPECT_FALSE(s.write);
}

}  // namespace
}  // namespace tarvik
