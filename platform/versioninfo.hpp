// The program's version from its own version resource, read without version.dll
// (which is no KnownDLL: a copy planted beside the program would be loaded first).
#pragma once

#include <cstdint>
#include <span>

#include "platform/platform.hpp"

namespace tarvik {

// The VS_VERSIONINFO block as the resource holds it: major and minor are the two
// high words of the file version, the revision its lowest word. Anything that is
// not a whole block with a VS_FIXEDFILEINFO gives 0.0.0.
Version parseVersionResource(std::span<const uint8_t> block);

}  // namespace tarvik
