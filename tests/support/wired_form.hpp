// The form with the program's handlers wired, as the entry leaves it.
#pragma once

#include "form/form.hpp"
#include "ui/commands.hpp"

namespace tarvik::support {

struct WiredForm : Tarvik {
    explicit WiredForm(Session& services) : Tarvik(services) { connectHandlers(*this); }
};

}  // namespace tarvik::support
