// Filling the working profile from the system or from a stored profile.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sysaccess/session.hpp"

namespace tarvik {

class Tarvik;

// The file that the lock-screen policy's picture value names, when it names an
// existing ordinary file; else empty.
std::string lockScreenPicture(Session& os);
// The policy is on (status 1) and its picture is there.
bool lockScreenIsSet(Session& os);

// Which file shows the logo entry: a drive path as it is, anything else under
// the Windows directory's "\SYSTEM32\".
std::string logoFileFor(const std::string& logoEntry, const std::string& windowsDirectory);

// Nearest integer, halves to even; throws outside the signed 16-bit range.
int16_t roundToInt16(double value);

// Windows 10 and later (the host, or the target): Get Help reads SupportProvider
// and SupportAppURL.
bool readsSupportProvider(const Tarvik& w);
// What applying writes as SupportProvider: the profile's own, else its Manufacturer.
std::string supportProviderOf(const Tarvik& w);


// A file Tarvik finds by itself in its own folder, which others may write: a
// link at any level below that folder fails with kLinkRefused.
void refuseLinksInProgramFolder(Session& os, const std::string& path);
// Such a file read through one handle on its own name (FileSystem::ownFileBytes),
// its folders below the program folder refused first when links, and the file
// there refused when it has several names.
std::optional<std::vector<uint8_t>> programFileBytes(Session& os, const std::string& path, size_t limit);
// One byte more than the picture services read: bytes of that size are of a
// file they refuse as too big, which loadPicture has them refuse.
inline constexpr size_t kPictureFileLimit = (64u << 20) + 1;
PictureRef loadPicture(Session& os, const std::string& path, std::span<const uint8_t> bytes);

// Gives the failure of a system logo that is there but was refused (a link, not
// a picture, too big); the preview is then empty.
std::optional<Failure> Input_REG(Tarvik& w);
// A profile file that is there but refused (a folder, a link below the program
// folder), or a logo beside it that is refused, fails before the window changes.
void Input_INI(Tarvik& w, const std::string& path);

}  // namespace tarvik
