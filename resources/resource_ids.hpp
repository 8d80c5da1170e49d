// Numbers of the program's own resources.
#pragma once

#define TARVIK_ICON_GROUP 1
// The built-in logon pictures are drawn when needed (Pictures::builtInLogonPicture),
// not carried: these numbers only name them.
#define TARVIK_LOGON_4X3 101      // built-in logon picture, 1024 x 768
#define TARVIK_LOGON_16X10 102    // built-in logon picture, 1440 x 900
#define TARVIK_ICON_FILE 103      // "CUSTOM": the window's icon file
#define TARVIK_DEFAULT_LOGO 104   // "CUSTOM": the default logo, 120 x 120 8-bit BMP
#define TARVIK_SPLASH 105         // "CUSTOM": the splash picture, 450 x 405 JPEG
#define TARVIK_LOGON_16X9 106     // built-in lock-screen picture, 1920 x 1080
