// The run-time services of kernel32 and user32 in the prefix.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/win32/win32.hpp"
#include "services_support.hpp"

using namespace tarvik;

namespace {

class ServicesSystem : public ::testing::Test {
protected:
    std::unique_ptr<System> system = win32::makeSystem();
};

TEST_F(ServicesSystem, TheWindowsFolderIsTheSystemsWhateverWindirSays) {
    ASSERT_TRUE(SetEnvironmentVariableW(L"WINDIR", L"C:\\evil"));
    std::string folder = system->windowsDirectory();
    // A null value deletes the variable. This comes before the check so that a wrong answer does
    // not leave the false folder to later tests.
    SetEnvironmentVariableW(L"WINDIR", nullptr);
    // Folder case may differ, so compare in lower case. The cast to unsigned char is needed
    // because tolower is undefined for negative values.
    for (char& c : folder) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(folder, "c:\\windows");
}

TEST_F(ServicesSystem, EnvironmentExpansion) {
    // Makes sure the name is undefined, as an undefined name has to stay in the text with its
    // percent signs.
    SetEnvironmentVariableW(L"SVC_UNSET", nullptr);
    std::wstring longValue(3000, L'v');
    ASSERT_TRUE(SetEnvironmentVariableW(L"SVC_LONG", longValue.c_str()));
    char out[64] = {};
    // The value is far longer than the 64 bytes of the buffer, so only the returned size is
    // checked, not the text.
    uint32_t needed = system->expandEnvironmentStrings("%SVC_LONG%", out, sizeof out);
    EXPECT_EQ(needed, 3001u);  // the size needed, NUL included
    ASSERT_TRUE(SetEnvironmentVariableA("SVC_SHORT", "ab"));
    needed = system->expandEnvironmentStrings("x%SVC_SHORT%y%SVC_UNSET%", out, sizeof out);
    EXPECT_STREQ(out, "xaby%SVC_UNSET%");
    // 15 characters and the NUL, so 16.
    EXPECT_EQ(needed, std::strlen("xaby%SVC_UNSET%") + 1);
}

TEST_F(ServicesSystem, DateTimeIsTheShortDateAndTheLongTime) {
    LocalTime now = system->localTime();
    SYSTEMTIME st{};
    GetLocalTime(&st);
    EXPECT_EQ(now.year, st.wYear);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);

    // Month 3 and day 5 are chosen so that "08" and "09" can only come from the minute and the
    // second, which must keep their leading zeros.
    std::string text = system->formatDateTime({2026, 3, 5, 17, 8, 9});
    std::printf("formatted: %s\n", text.c_str());
    EXPECT_NE(text.find("2026"), std::string::npos) << text;
    EXPECT_NE(text.find("08"), std::string::npos) << text;
    EXPECT_NE(text.find("09"), std::string::npos) << text;
    EXPECT_NE(text.find(' '), std::string::npos) << text;
    // Month, day and hour are all out of range; the call must throw and not return a partial text.
    EXPECT_THROW(system->formatDateTime({2026, 13, 40, 25, 0, 0}), Failure);
}

TEST_F(ServicesSystem, ScreenSizeInPixels) {
    const char* screen = std::getenv("SVC_SCREEN");  // "1024x768", the test's display
    ASSERT_NE(screen, nullptr);
    // For "1024x768" the first atoi stops at the x and gives 1024; the second starts just after it
    // and gives 768.
    int width = std::atoi(screen), height = std::atoi(std::strchr(screen, 'x') + 1);
    EXPECT_EQ(system->screenPixelsWide(), width);
    EXPECT_EQ(system->screenPixelsHigh(), height);
}

TEST_F(ServicesSystem, MissingCustomResourceFailsWithTheSystemsError) {
    try {
        system->customResource(4242);
        ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
        // Which error comes depends on whether the program has any resource of the custom type, so
        // both are accepted.
        EXPECT_TRUE(f.number() == ERROR_RESOURCE_TYPE_NOT_FOUND ||
                    f.number() == ERROR_RESOURCE_NAME_NOT_FOUND)
            << f.number();
        EXPECT_FALSE(f.description().empty());
    }
}

TEST_F(ServicesSystem, ProgramVersionComesFromTheVersionResource) {
    Version v = system->programVersion();  // this program carries Tarvik's resources
    EXPECT_EQ(v.major, 2);
    EXPECT_EQ(v.minor, 0);
    EXPECT_EQ(v.revision, 17);
}

TEST_F(ServicesSystem, StartProcessFailsForAMissingProgram) {
    try {
        system->startProcess("C:\\no\\such\\program.exe", "program.exe arg", SW_SHOWNORMAL);
        ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
        // The folder is missing as well as the program, and either may be reported.
        EXPECT_TRUE(f.number() == ERROR_FILE_NOT_FOUND || f.number() == ERROR_PATH_NOT_FOUND)
            << f.number();
    }
}

TEST_F(ServicesSystem, AFailureCarriesTheSystemsDescriptionOrElseItsNumber) {
    const Failure known = win32::systemFailure(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(known.number(), 2);
    EXPECT_FALSE(known.description().empty());
    // A code with a system text must not fall back to the generic wording with the number.
    EXPECT_EQ(known.description().find("系统错误"), std::string::npos) << known.description();
    // A customer code (bit 29) that the system has no text for.
    const Failure unknown = win32::systemFailure(0x2000F00Du);
    // 0x20000000 is 536870912 and 0xF00D is 61453; together they give the decimal number in the
    // text below.
    EXPECT_EQ(unknown.number(), 0x2000F00D);
    EXPECT_EQ(unknown.description(), "系统错误 536932365");
}

}  // namespace
