/*
 * Finds an encoding under a size limit, first by lowering the quality and, where that is not
 * enough, by shrinking the picture.
 */
#include "pictures/jpeg_quality.hpp"

#include <algorithm>
#include <cmath>

namespace tarvik {

std::optional<std::vector<uint8_t>> bestFittingJpeg(
    uint64_t maxBytes, const std::function<std::vector<uint8_t>(int quality)>& encode) {
    // Most pictures fit at the top quality: one encoding then.
    std::vector<uint8_t> top = encode(100);
    if (top.size() <= maxBytes) return top;
    std::optional<std::vector<uint8_t>> best;
    int low = 1, high = 99;  // the answer, if any, lies in [low, high]
    while (low <= high) {
        // Rounds to the upper middle, 50 at first. A fit moves the search upward, so a later fit
        // always has the higher quality and may replace best; at most seven encodings follow the
        // first.
        const int quality = low + (high - low + 1) / 2;
        std::vector<uint8_t> out = encode(quality);
        if (out.size() <= maxBytes) {
            best = std::move(out);
            low = quality + 1;
        } else {
            high = quality - 1;
        }
    }
    return best;
}

std::optional<std::vector<uint8_t>> fittedKeepingShape(
    int width, int height, int longest,
    const std::function<std::optional<std::vector<uint8_t>>(int width, int height)>& encodeAt) {
    // Never enlarges: 4000 x 3000 with longest 1920 starts at 1920 x 1440, then tries 1440 x 1080.
    double scale = std::min(1.0, static_cast<double>(longest) / std::max(width, height));
    for (;; scale *= 0.75) {
        const int w = static_cast<int>(std::lround(width * scale));
        const int h = static_cast<int>(std::lround(height * scale));
        if (w < 1 || h < 1) return std::nullopt;
        if (auto out = encodeAt(w, h)) return out;
    }
}

}  // namespace tarvik
