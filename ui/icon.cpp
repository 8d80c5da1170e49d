#include "ui/icon.hpp"

#include "form/form.hpp"

namespace tarvik {

// The icon is made from the resource's bytes in memory: no file in the temporary
// folder, which another user could have planted or could swap under us.
void Set_ICON(Tarvik& w, int resource) {
    w.smallIcon = nullptr;
    const std::vector<uint8_t> iconFile = w.os.system.customResource(resource);
    w.smallIcon = w.os.pictures.iconFromBytes(iconFile, 16);
}

}  // namespace tarvik
