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

// The choice among these installations, each by its description
// ("E:\Windows — Windows 11 Pro 64bit [10.0.26100]").
InstallationChoice installationChoice(const std::vector<std::string>& descriptions);

}  // namespace tarvik
