// The window's small icon, from the icon file the program carries as a resource.
#pragma once

namespace tarvik {

class Tarvik;

void Set_ICON(Tarvik& w, int resource);

}  // namespace tarvik
