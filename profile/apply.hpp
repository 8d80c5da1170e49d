// Applying the working profile to the system.
#pragma once

#include <string>
#include <vector>

#include "sysaccess/session.hpp"

namespace tarvik {

class Tarvik;

// 1440 x 900 and every 16:10 screen choose 102, every other shape 101.
int builtInBackgroundFor(double screenWidth, double screenHeight);
// The lock screen's: 16:9 screens choose 106, 16:10 ones 102, every other shape
// 101. A shape within 1 % counts, so that 1366 x 768 is 16:9.
int builtInLockScreenFor(double screenWidth, double screenHeight);

// The logo preview, composed at its own size in pixels, written as a bitmap.
void saveLogoBitmap(Tarvik& w, const std::string& path);
// Whether Save would place this logon (or lock-screen) picture as it is; otherwise
// it writes it fitted, as a JPEG of the size the logon part shows.
bool logonPictureFits(Tarvik& w, const std::string& path);
// The file saveLogoBitmap writes, made in memory: what the window's logo box shows.
std::vector<uint8_t> logoBitmapFile(Tarvik& w);

// System32\oobe, its INFO and INFO\backgrounds, each made when it is missing; a
// folder that cannot be made is passed over (the picture's copy then fails).
void makeLogonFolders(Session& os);

// The first failure ends it and reaches the caller; nothing is rolled back.
void Save_OEM(Tarvik& w);

// Windows 10 and later, in place of the logon background: the picture, then the
// policy values that point to it; or, to restore the default, those values gone.
void applyLockScreen(Tarvik& w);

}  // namespace tarvik
