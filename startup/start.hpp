// The window's start sequence, run before anything is shown, in three parts
// that the tests' driver can run alone as well.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sysaccess/commandline.hpp"
#include "sysaccess/held_hive.hpp"

namespace tarvik {

class Tarvik;

// Picks one of several installations (by their descriptions); nothing when the
// user declines.
using InstallationChooser = std::function<std::optional<size_t>(const std::vector<std::string>&)>;

// Before the start sequence: the Windows to work on. With -TARGET:<folder>, or in a
// Windows PE with the one installation on the fixed drives (the chooser asks among
// several), that Windows's SOFTWARE hive is loaded and held by the object returned;
// null means the running Windows. A target that cannot be found or opened ends the
// program after a message (in the unattended mode, after a log entry).
std::unique_ptr<HeldHive> targetSteps(Tarvik& w, Installations& machine, const Switches& switches,
                                      const InstallationChooser& choose);
// Lets the target's hive go at the end of a run that returns (the window
// closed). A hive that stays loaded is logged, and its number becomes the exit
// code unless the run has one already; returns the exit code.
int releaseTarget(Tarvik& w, std::unique_ptr<HeldHive>& held, int exitCode);

// Before anything else: the hives that killed or crashed runs left loaded are
// unloaded, each one logged.
void staleHiveSteps(Tarvik& w, Installations& machine);

inline constexpr int32_t kUsageError = 1006;
inline const char* const kQuietWithoutAutoText =
    "命令行有误：-QUIET 只用于以 /AUTO 开始的命令行（例如 Tarvik.exe /AUTO -QUIET -WRITE）";

// ERROR_INVALID_PARAMETER, as a script expects of a switch it got wrong.
inline constexpr int32_t kUnknownSwitchError = 87;

// -QUIET promises that nobody is asked, and without /AUTO there is nothing to do
// but open the window: such a run ends at once, logged, with kUsageError. A quiet
// run with a word that looks like a switch but is none ends the same way with
// kUnknownSwitchError, naming the word: nobody would see that it did less than
// asked.
void usageSteps(Tarvik& w, const Switches& switches);

// The key paths and probe steps 1 to 4 (with the caption between them), and
// which logon part the host has; may end the program on an old host. Returns the
// host's version. With a target, the keys are in its hive, and the caption and
// L_OS name its Windows folder.
float hostSteps(Tarvik& w);
// The size and places, the logon part's controls and probe step 5.
void formSteps(Tarvik& w, float version);
// What only the window shows, made only for it (an unattended run never draws, and
// the screen's size would bring up the display): the small icon, and the logon
// label's advice of the screen's resolution when the host offers the logon picture.
void windowSteps(Tarvik& w);
// The catalogue of presets, then the system's profile.
void catalogueSteps(Tarvik& w);

// The host, form and catalogue steps in order. The unattended mode comes after
// it, and windowSteps after that.
void startSequence(Tarvik& w);

}  // namespace tarvik
