// The host probe: bitness, version and description, the refusal of old hosts,
// redirection off on 64-bit hosts, and whether the logon-screen part is offered.
#pragma once

#include <string>

#include "platform/platform.hpp"

namespace tarvik {

bool Init_Controls(Services& os);
bool Has_API(Services& os, const std::string& function, const std::string& library);
// "64", "32", or empty when the host has no GetNativeSystemInfo.
std::string Get_OSBIT(Services& os);
// Init_Controls, then OS_Bit from Get_OSBIT.
void startUp(Services& os);

// OS_Text: product, blank, bitness, "bit [", version, "]".
std::string formatOsText(const std::string& productName, int16_t osBit, float osVersion);
// At most seven significant digits, no trailing zeros: 6.1, 6, 0, 819.2.
std::string formatNumber(double value);
// The version text as a number; 0 when it is none.
float parseVersion(const std::string& text);
bool isSupportedVersion(float osVersion);   // 6 and newer
bool offersLogonScreen(float osVersion);    // exactly 6.1

inline const char* const kUnsupportedHostText = "不支持您的操作系统！";
inline const char* const kProgramTitle = "Tarvik";

// Probe steps 1 to 5, each one step of the start sequence; versionKey is the key
// that holds the host's version. With a target, steps 1, 2, 3 and 5 are about it
// (versionKey is then inside its hive, and the bitness is its own); step 4 stays
// the running host's, whose own System32 is all that redirection touches.
float probeVersion(Services& os, const std::string& versionKey);                    // 1
std::string probeDescription(Services& os, const std::string& versionKey, float v); // 2
void refuseOldHost(Services& os, float v);                                          // 3: may end the program
void disableRedirection(Services& os);                                              // 4
bool probeLogonScreenOff(float v);                                                  // 5: true sets LogonUI_Off

}  // namespace tarvik
