// libFuzzer over the portable walks that stand between a file and the decoders
// (scripts/fuzz.sh builds and runs it with the address and undefined-behaviour
// sanitizers). Any read outside the input is a crash here.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "pictures/dib.hpp"
#include "pictures/metafile.hpp"
#include "pictures/picture_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarvik;
    std::span<const uint8_t> bytes(data, size);
    const PictureKind kind = sniffPicture(bytes);
    const PictureCheck check = checkPicture(bytes);
    // What is sniffed as a metafile is judged by the walk alone.
    if (kind == PictureKind::Metafile &&
        (check == PictureCheck::Sound) != (checkMetafile(bytes) == MetafileCheck::Sound))
        std::abort();
    checkDib(bytes, size);
    checkPackedDib(bytes, true);
    return 0;
}
