// A picture's bytes looked over before any decoder sees them: its kind from its
// first bytes, and the sizes it claims, so that files the decoders would choke
// on or blow up into gigabytes (a GIF claiming 30000 x 30000 pixels, a truncated
// JPEG, a bitmap shorter than its rows, an icon holding a 65535 x 65535 PNG)
// fail cleanly instead.
#pragma once

#include <cstdint>
#include <span>

#include "pictures/dib.hpp"

namespace tarvik {

enum class PictureKind { Jpeg, Gif, Bitmap, Icon, Png, Tiff, Metafile, Other };

PictureKind sniffPicture(std::span<const uint8_t> bytes);

enum class PictureCheck {
    Sound,
    Broken,   // not whole, or claims sizes it cannot hold
    TooBig,   // sides or pixels over the cap
    Costly,   // a metafile that would take too long to draw
};

// Every kind that sniffPicture names but Other; Other is Broken.
PictureCheck checkPicture(std::span<const uint8_t> bytes);

// The pixels a JPEG's first frame header claims; 0 for anything else.
int64_t jpegPixels(std::span<const uint8_t> bytes);

}  // namespace tarvik
