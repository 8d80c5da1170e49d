// The pictures a run decoded and still holds, by their bytes: a run reads the
// system's logo several times (the start, the catalogue's first entry, the
// backup), and the same bytes decode to the same immutable picture. Only weak
// references are kept, so a picture's handles go with its last user.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "platform/platform.hpp"

namespace tarvik {

class PictureMemo {
public:
    static constexpr size_t kMaxBytes = 4u << 20;  // a logo or a photo; not a poster

    template <class Decode>
    PictureRef get(std::span<const uint8_t> bytes, Decode&& decode) {
        std::erase_if(entries_, [](const Entry& e) { return e.picture.expired(); });
        for (const Entry& e : entries_)
            if (std::ranges::equal(e.bytes, bytes))
                if (PictureRef picture = e.picture.lock()) return picture;
        PictureRef picture = decode(bytes);  // a failure is not kept
        if (bytes.size() <= kMaxBytes)
            entries_.push_back({std::vector<uint8_t>(bytes.begin(), bytes.end()), picture});
        return picture;
    }

private:
    struct Entry {
        std::vector<uint8_t> bytes;
        std::weak_ptr<const Picture> picture;
    };
    std::vector<Entry> entries_;
};

}  // namespace tarvik
