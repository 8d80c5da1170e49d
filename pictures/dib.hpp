// Device-independent bitmaps as files, icons and metafile records carry them,
// checked against the bytes that hold them before GDI reads a row.
#pragma once

#include <cstdint>
#include <span>

namespace tarvik {

// The most any picture may claim, whatever its kind.
inline constexpr int64_t kMaxPictureSide = 16384;
inline constexpr int64_t kMaxPicturePixels = 40ll << 20;
bool pictureSizeAllowed(int64_t width, int64_t height);
// What decoding may hold: the decoder's rows (`bytesPerPixel` in its own layout),
// the program's 32-bit rows, and the file's bytes twice over (ours, and the copy
// a decoder is given), so that no picture that is taken needs 256 MiB.
inline constexpr int64_t kMaxDecodedBytes = 192ll << 20;
bool pictureMemoryAllowed(int64_t width, int64_t height, int bytesPerPixel, uint64_t fileBytes);

enum class DibCheck { Sound, Broken, TooBig };

// `info`: the header (BITMAPINFOHEADER or a later one, or BITMAPCOREHEADER) and
// what follows it (masks, colour table); `bitsSize`: the bytes given for the
// pixels. An icon's height counts its mask's rows too, and the mask follows
// the pixels.
DibCheck checkDib(std::span<const uint8_t> info, uint64_t bitsSize, bool icon = false);
// Header, colour table and pixels in one run of bytes.
DibCheck checkPackedDib(std::span<const uint8_t> dib, bool icon = false);

}  // namespace tarvik
