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

}  // namespace tarvik
