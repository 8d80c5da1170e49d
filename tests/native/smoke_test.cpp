/*
 * Compares two text helpers with literal results: joining a base folder to a suffix, and turning
 * date parts into a backup stamp.
 */
#include <gtest/gtest.h>

#include "fakes/fake_platform.hpp"
#include "profile/profile.hpp"

namespace tarvik {

TEST(PathRule, CollapsesDoubledBackslashesButKeepsANetworkPrefix) {
    struct Case { const char* base; const char* suffix; const char* expected; };
    // In the fourth row three backslashes become two, so a pair is halved once and the result is
    // not scanned again.
    const Case cases[] = {
        {"D:\\", "\\OEM\\Preset", "D:\\OEM\\Preset"},
        {"C:\\Tarvik", "\\OEM\\Preset", "C:\\Tarvik\\OEM\\Preset"},
        {"\\\\server\\share", "\\Instal.INI", "\\\\server\\share\\Instal.INI"},
        {"C:\\a\\\\\\b", "", "C:\\a\\\\b"},
        {"C:\\Temp\\", "\\Tarvik.ICO", "C:\\Temp\\Tarvik.ICO"},
    };
    for (const auto& c : cases) EXPECT_EQ(joinPath(c.base, c.suffix), c.expected) << c.base;
}

TEST(BackupStamp, ZeroPadsEveryPart) {
    EXPECT_EQ(backupStamp(2026, 3, 5, 9, 7, 2), "20260305-090702");
    EXPECT_EQ(backupStamp(2026, 12, 31, 23, 59, 59), "20261231-235959");
}

}  // namespace tarvik
