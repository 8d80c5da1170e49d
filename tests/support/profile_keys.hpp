// Every key of a profile file the program reads: the seven text fields' and the
// two switches, from the program's own table.
#pragma once

#include <vector>

#include "form/form.hpp"
#include "profile/profile.hpp"

namespace tarvik::support {

inline std::vector<const char*> profileKeys() {
    std::vector<const char*> keys;
    for (const TextField& field : kTextFields) keys.push_back(field.profileKey);
    keys.push_back(kChangeBackKey);
    keys.push_back(kOemBackgroundKey);
    return keys;
}

}  // namespace tarvik::support
