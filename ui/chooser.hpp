// The small list that asks which installation to work on when a Windows PE finds
// several, before the main window opens.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tarvik {

struct InstallationChoice {
    std::string title;
    std::string prompt;
    std::vector<std::string> entries;  // one per installation, in the order given
    size_t selected = 0;               // what OK takes unless the user picks another
    std::string ok, cancel;
};

// The choice among these Windows folders ("D:\Windows").
InstallationChoice installationChoice(const std::vector<std::string>& windowsFolders);

}  // namespace tarvik
