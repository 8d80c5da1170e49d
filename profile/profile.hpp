// The profile's vocabulary: where each field of the working profile lives in the
// registry, in a profile folder and under the Windows directory.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvik {

inline const char* const kOemInformationKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\OEMInformation";
inline const char* const kWindowsNtCurrentVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
inline const char* const kLogonBackgroundKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Authentication\\LogonUI\\Background";
// Windows 10 and later: the lock-screen picture's policy values.
inline const char* const kLockScreenKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PersonalizationCSP";
inline constexpr std::array<const char*, 3> kLockScreenValues = {
    "LockScreenImagePath", "LockScreenImageUrl", "LockScreenImageStatus"};

// The policy that keeps a theme change from turning the Windows 7 logon picture off.
inline const char* const kSystemPolicyKey = "SOFTWARE\\Policies\\Microsoft\\Windows\\System";
inline const char* const kUseOemBackground = "UseOEMBackground";
// The pictures Windows 7 prefers to backgroundDefault.jpg for a screen of their shape.
inline constexpr std::array<const char*, 12> kSizedBackgrounds = {
    "background768x1280.jpg",  "background900x1440.jpg",  "background960x1280.jpg",
    "background1024x1280.jpg", "background1280x1024.jpg", "background1024x768.jpg",
    "background1280x960.jpg",  "background1600x1200.jpg", "background1440x900.jpg",
    "background1920x1200.jpg", "background1280x768.jpg",  "background1360x768.jpg"};

inline const char* const kProfileSection = "General";
// A profile file's two switches, after the seven text fields (kTextFields).
inline const char* const kChangeBackKey = "ChangeBack";
inline const char* const kOemBackgroundKey = "OEMBackground";

// Keys a profile file may lack (older files have neither), written by a backup
// when the system has them; Windows 10 and later read them.
inline const char* const kSupportProviderKey = "SupportProvider";
inline const char* const kSupportAppUrlKey = "SupportAppURL";

// The names of a preset's or a backup's files, and of the logo in System32.
inline const char* const kLogoFileName = "OEMLOGO.BMP";
inline constexpr int kLogoPixels = 120;
// Windows 7's logon picture is said to be refused at 256 KB; read as 256,000
// bytes, the smaller reading, so a written one stays below that.
inline constexpr uint64_t kWindows7LogonMaxBytes = 256'000 - 1;
// A target's screen is unknown where it is serviced: its picture keeps its own
// shape, at most this many pixels on its longer side.
inline constexpr int kTargetPictureLongestSide = 1920;
inline constexpr uint64_t kLockScreenMaxBytes = 16u << 20;
inline const char* const kBackFileName = "BACK.JPG";
inline const char* const kProfileFileName = "OEMINFO.INI";
// The installation's files beside the program, as the manual spells them.
inline const char* const kInstallProfileName = "Instal.INI";
inline const char* const kInstallLogoName = "OEMLogo.bmp";
inline const char* const kInstallBackName = "Back.jpg";

// Suffixes after the Windows directory.
inline const char* const kSystem32Suffix = "\\SYSTEM32\\";
inline const char* const kOobeSuffix = "\\System32\\oobe\\";
inline const char* const kOobeInfoSuffix = "\\System32\\oobe\\INFO\\";
inline const char* const kBackgroundsSuffix = "\\System32\\oobe\\INFO\\backgrounds\\";
inline const char* const kBackgroundFileSuffix =
    "\\System32\\oobe\\INFO\\backgrounds\\backgroundDefault.JPG";
inline const char* const kLockScreenFileSuffix =
    "\\System32\\oobe\\INFO\\backgrounds\\backgroundDefault.jpg";

// Suffixes after the program directory.
inline const char* const kPresetFolderSuffix = "\\OEM\\Preset";
inline const char* const kBackupFolderSuffix = "\\OEM\\Backup";
inline const char* const kHelpFileSuffix = "\\Help.TXT";

inline const char* const kMyOemEntry = "--------------我的OEM----------------";

// Every doubled backslash collapses to one, scanning left to right, except a
// leading "\\" that starts a network path.
std::string applyPathRule(std::string_view path);

// applyPathRule(base + suffix).
std::string joinPath(std::string_view base, std::string_view suffix);

// folder, a backslash and name, after the path rule.
std::string fileIn(std::string_view folder, std::string_view name);

// The logo Windows shows, in the System32 folder of this Windows folder.
std::string systemLogoFile(std::string_view windowsFolder);

// The same path after the path rule, ASCII letters in any case.
bool samePath(std::string_view a, std::string_view b);

// The backup folder's name for a moment: yyyymmdd-hhnnss.
std::string backupStamp(int year, int month, int day, int hour, int minute, int second);

}  // namespace tarvik
