// The one reader of the program's command line, run once at the entry.
#pragma once

#include <string>
#include <vector>

namespace tarvik {

struct Switches {
    bool autoMode = false, backup = false, write = false, xml = false, del = false,
         quiet = false, check = false;
    // Every -TARGET:<folder>, the switch in any case, quotes taken out.
    std::vector<std::string> targets;
    // Words that look like switches (a dash or a slash first, quotes aside) but
    // are none of ours, as typed: -BAKCUP, --BACKUP, /BACKUP, "-DEL", -ВАСKUP.
    std::vector<std::string> unknown;
};

// The arguments (the command line after the program's path) read once:
// - A word that begins with -TARGET: (words split at blanks and tabs outside
//   quotes, the quotes taken out) is a target folder, wherever it stands; its
//   text, quoted or not, is a path and never holds a switch.
// - The rest is the command text: upper-cased (ASCII only), leading blanks
//   dropped, one blank appended. /AUTO is its first five characters
//   (/AUTOMATIC counts); -BACKUP, -WRITE, -XML, -DEL, -CHECK and -QUIET count where
//   they stand with a blank on each side ("/AUTO-BACKUP" holds none), and
//   -QUIET as the first word too.
// - Every word of the command text (split at blanks only, as the switches are
//   found) that looks like a switch and is not one of them is kept in `unknown`.
Switches readCommandLine(const std::string& arguments);

// The program's switches as a script types them, for a message: "/AUTO -BACKUP ...".
std::string switchList();

}  // namespace tarvik
