// The window's start sequence, run before anything is shown, in three parts
// that the tests' driver can run alone as well.
#pragma once

namespace tarvik {

class Tarvik;

// The key paths and probe steps 1 to 4 (with the caption between them), and
// which logon part the host has; may end the program on an old host. Returns the
// host's version.
float hostSteps(Tarvik& w);
// The icon, the size and places, the logon label and probe step 5.
void formSteps(Tarvik& w, float version);
// The catalogue of presets, then the system's profile.
void catalogueSteps(Tarvik& w);

// All three in order. The unattended mode comes after it.
void startSequence(Tarvik& w);

}  // namespace tarvik
