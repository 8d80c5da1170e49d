// Metafiles are played record by record, each record's size leading to the next;
// a size of 0, or one that wraps the player's offset, sends it round forever.
// Their records are walked here, without playing them, before any decoder sees
// them.
#pragma once

#include <cstdint>
#include <span>

namespace tarvik {

enum class MetafileCheck {
    NotMetafile,  // neither an enhanced nor a Windows metafile (placeable or not)
    Sound,        // every record is whole and the walk ends in the end-of-file record
    Broken,
};

MetafileCheck checkMetafile(std::span<const uint8_t> bytes);

}  // namespace tarvik
