// The pictures a run decoded, by their bytes: a run reads the system's logo
// several times (start, backup, the catalogue's first entry), and the same
// bytes decode to the same immutable picture.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <span>
#include <utility>
#include <vector>

#include "platform/platform.hpp"

namespace tarvik {

class PictureMemo {
public:
    static constexpr size_t kEntries = 4;
    static constexpr size_t kMaxBytes = 4u << 20;  // a logo or a photo; not a poster

    template <class Decode>
    PictureRef get(std::span<const uint8_t> bytes, Decode&& decode) {
        for (const auto& [kept, picture] : entries_)
            if (std::ranges::equal(kept, bytes)) return picture;
        PictureRef picture = decode(bytes);  // a failure is not kept
        if (bytes.size() <= kMaxBytes) {
            if (entries_.size() == kEntries) entries_.pop_front();
            entries_.emplace_back(std::vector<uint8_t>(bytes.begin(), bytes.end()), picture);
        }
        return picture;
    }

private:
    std::deque<std::pair<std::vector<uint8_t>, PictureRef>> entries_;
};

}  // namespace tarvik
