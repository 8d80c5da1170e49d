// The best quality at which a JPEG encoder's output still fits a size.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tarvik {

// `encode` takes a quality from 1 to 100. Output grows with quality: 100 is
// tried first, then the rest searched by halves; nothing when even the lowest
// is too big.
std::optional<std::vector<uint8_t>> bestFittingJpeg(
    uint64_t maxBytes, const std::function<std::vector<uint8_t>(int quality)>& encode);

// A picture of width x height at its own shape: its own size or `longest` on its
// longer side, then three quarters of the sides each time `encodeAt` finds no
// quality that fits; nothing once a side would be under one pixel.
std::optional<std::vector<uint8_t>> fittedKeepingShape(
    int width, int height, int longest,
    const std::function<std::optional<std::vector<uint8_t>>(int width, int height)>& encodeAt);

}  // namespace tarvik
