// Metafiles are played record by record, each record's size leading to the next;
// a size of 0, or one that wraps the player's offset, sends it round forever.
// Their records are walked here, without playing them, before any decoder sees
// them: each must stay inside itself, name only objects the file made, and
// cost no more to draw than a picture of the largest size we allow.
#pragma once

#include <cstdint>
#include <span>

namespace tarvik {

enum class MetafileCheck {
    NotMetafile,  // neither an enhanced nor a Windows metafile (placeable or not)
    Sound,        // every record is whole and the walk ends in the end-of-file record
    Broken,
    Costly,       // whole, but drawing it would take longer than any picture may:
                  // pens, fonts, shapes or transforms of millions of pixels
};

MetafileCheck checkMetafile(std::span<const uint8_t> bytes);

}  // namespace tarvik
