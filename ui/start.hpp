// The window's start sequence, run before anything is shown.
#pragma once

namespace tarvik {

class Tarvik;

// Steps 1 to 22; may end the program (old host, the unattended mode).
void startSequence(Tarvik& w);

}  // namespace tarvik
