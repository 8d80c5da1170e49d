// Applying the working profile to the system.
#pragma once

#include <string>

namespace tarvik {

class Tarvik;

// 1440 x 900 and every 16:10 screen choose 102, every other shape 101.
int builtInBackgroundFor(double screenWidth, double screenHeight);

// The logo preview, composed at its own size in pixels, written as a bitmap.
void saveLogoBitmap(Tarvik& w, const std::string& path);

// The first failure ends it and reaches the caller; nothing is rolled back.
void Save_OEM(Tarvik& w);

}  // namespace tarvik
