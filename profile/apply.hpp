// Applying the working profile to the system.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "profile/plan.hpp"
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
// The logo file that applying writes: the preview composed at 120 x 120 pixels,
// made in memory (what the window's logo box shows).
std::vector<uint8_t> logoBitmap(Tarvik& w);
// Whether Save would place this logon (or lock-screen) picture as it is; otherwise
// it writes it fitted, as a JPEG of the size the logon part shows.
bool logonPictureFits(Tarvik& w, const std::string& path);

// Everything applying the working profile writes, in the order it is written:
// the values, the logo's bytes, the logon or lock-screen picture's bytes (read or
// fitted now) and the folders they need. Reads and decodes, writes nothing; a
// refused input (a link, a picture that does not decode or fit) fails here.
ApplyPlan planApply(Tarvik& w);

// planApply, then applyPlan: a failure leaves the system as it was (or names
// what could not be put back) and reaches the caller.
void Save_OEM(Tarvik& w);

}  // namespace tarvik
