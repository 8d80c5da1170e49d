// The installation chooser as a real modal dialog, shown before the main window.
#pragma once

#include <cstddef>
#include <optional>

#include "ui/chooser.hpp"

namespace tarvik::win32 {

// The entry taken with OK or a double click; nothing after Cancel or closing.
// Throws Failure when the dialog cannot be made.
std::optional<size_t> askInstallation(const InstallationChoice& choice);

}  // namespace tarvik::win32
