// The host probe: bitness, version and description, the refusal of old hosts,
// redirection off on 64-bit hosts, and whether the logon-screen part is offered.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sysaccess/session.hpp"

namespace tarvik {

class KeyReader;

bool Init_Controls(Session& os);
bool Has_API(Session& os, const std::string& function, const std::string& library);
// "64", "32", or empty when the host has no GetNativeSystemInfo.
std::string Get_OSBIT(Session& os);
// Init_Controls, then OS_Bit from Get_OSBIT.
void startUp(Session& os);

// OS_Text: product, blank, bitness, "bit [", version, "]".
std::string formatOsText(const std::string& productName, int16_t osBit, float osVersion);
// At most seven significant digits, no trailing zeros: 6.1, 6, 0, 819.2.
std::string formatNumber(double value);
// The version text as a number; 0 when it is none.
float parseVersion(const std::string& text);
bool isSupportedVersion(float osVersion);   // 6 and newer
bool offersLogonScreen(float osVersion);    // exactly 6.1

// What Windows 10 and later tell beside "CurrentVersion", which they keep at 6.3
// for old programs (and a "ProductName" that still says Windows 10 on Windows 11).
struct HostRelease {
    std::optional<int32_t> major;  // CurrentMajorVersionNumber, absent before Windows 10
    int32_t minor = 0;             // CurrentMinorVersionNumber
    int32_t build = 0;             // CurrentBuild, else CurrentBuildNumber; 0 when neither is a number
    std::string edition;           // EditionID
};

bool isWindows10OrLater(const HostRelease& release);  // a major number of 10 or more
bool isWindows11(const HostRelease& release);         // and build 22000 or later
// Windows shows a lock-screen picture set through the policy values only on these.
bool honoursLockScreen(const std::string& editionId);

// The host's logon picture: none, the Windows 7 logon screen, or the lock screen of
// Windows 10 and later.
enum class LogonPart { None, Windows7Logon, LockScreen };
LogonPart logonPartFor(float osVersion, const HostRelease& release);

// OS_Text from Windows 10 on: the product as the host really is, blank, bitness,
// "bit [", major.minor.build, "]". Before Windows 10, formatOsText.
std::string formatHostText(const std::string& productName, int16_t osBit, float osVersion,
                           const HostRelease& release);

inline const char* const kUnsupportedHostText = "不支持您的操作系统！";
inline const char* const kProgramTitle = "Tarvik";

// Probe steps 1 to 5, each one step of the start sequence; versionKey is the key
// that holds the host's version. With a target, steps 1, 2, 3 and 5 are about it
// (versionKey is then inside its hive, and the bitness is its own); step 4 stays
// the running host's, whose own System32 is all that redirection touches.
float probeVersion(Session& os, const std::string& versionKey);                    // 1
// Each value on its own: one that cannot be read keeps its default.
HostRelease probeRelease(Session& os, const std::string& versionKey);
std::string probeDescription(Session& os, const std::string& versionKey, float v,
                             const HostRelease& release);                           // 2
std::string probeDescription(Session& os, const std::string& versionKey, float v); // 2
// The same steps reading a key opened once for all of them.
float probeVersion(const KeyReader& versionKey);
HostRelease probeRelease(const KeyReader& versionKey);
std::string probeDescription(Session& os, const KeyReader& versionKey, float v,
                             const HostRelease& release);
void refuseOldHost(Session& os, float v);                                          // 3: may end the program
void disableRedirection(Session& os);                                              // 4
bool probeLogonScreenOff(float v);                                                  // 5: true sets LogonUI_Off

}  // namespace tarvik
