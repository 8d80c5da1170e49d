// The platform's pictures, as the program loads, draws and fits them.
//   load_picture PATH                 its size, or the failure
//   save_logo PATH OUT                the picture drawn as the 120 x 120 logo
//   size_advice                       the logon picture's label as the start made it
//   fit_jpeg PATH MAX W H OUT         the picture as a JPEG of at most MAX bytes
//   drawn_ahead PATH NOW AHEAD        the picture loaded now and loaded ahead, each
//                                     written at its own size as a bitmap
//   fuzz_pictures PATH COUNT SEED     COUNT mutations of the file, each loaded and
//                                     drawn in this process; the input being
//                                     tried is first written to PATH.current
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "platform/win32/win32.hpp"
#include "tests/wine/driver/driver.hpp"

namespace tarvik::driver {
namespace {

std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(std::filesystem::path(win32::widen(path)), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const std::string& path, std::span<const uint8_t> bytes) {
    std::ofstream out(std::filesystem::path(win32::widen(path)), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Bit flips, bytes set to values that sizes and offsets trip over, cuts and
// copied runs: the mutations that reach a decoder's length fields.
std::vector<uint8_t> mutate(std::vector<uint8_t> b, std::mt19937& random) {
    static const uint32_t interesting[] = {0, 1, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF,
                                           0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x10000, 120, 16384};
    auto at = [&] { return b.empty() ? 0 : random() % b.size(); };
    const int rounds = 1 + random() % 4;
    for (int r = 0; r < rounds && !b.empty(); ++r) {
        switch (random() % 5) {
            case 0: b[at()] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
            case 1: b[at()] = static_cast<uint8_t>(random()); break;
            case 2: {
                const uint32_t v = interesting[random() % std::size(interesting)];
                const size_t i = at(), n = std::min<size_t>(1u << (random() % 3), b.size() - i);
                for (size_t k = 0; k < n; ++k) b[i + k] = static_cast<uint8_t>(v >> (8 * k));
                break;
            }
            case 3: b.resize(at() + 1); break;
            default: {
                const size_t from = at(), to = at(), n = std::min(b.size() - std::max(from, to), size_t{64});
                std::memmove(b.data() + to, b.data() + from, n);
            }
        }
    }
    return b;
}

void fuzzPictures(Context& c, Arguments a, Record& out) {
    const std::vector<uint8_t> seed = readAll(a[0]);
    const int count = std::stoi(a[1]);
    std::mt19937 random(static_cast<uint32_t>(std::stoul(a[2])));
    const std::string current = a[0] + ".current";
    const std::string logo = a[0] + ".logo.bmp";
    int decoded = 0, refused = 0;
    for (int i = 0; i < count; ++i) {
        std::vector<uint8_t> input = mutate(seed, random);
        writeAll(current, input);
        try {
            PictureRef picture = c.os.pictures.loadBytes(input);
            c.os.pictures.saveBitmap(picture.get(), 120, 120, 0xFFFFFF, logo);
            ++decoded;
        } catch (const Failure&) {
            ++refused;
        }
    }
    out.number("decoded", decoded).number("refused", refused);
}

const Steps pictureSteps{
    {"load_picture", 1,
     [](Context& c, Arguments a, Record& out) {
         out.json("picture", pictureSize(c.os.pictures.loadFile(a[0])));
     }},
    {"save_logo", 2,
     [](Context& c, Arguments a, Record&) {
         PictureRef picture = c.os.pictures.loadFile(a[0]);
         c.os.pictures.saveBitmap(picture.get(), 120, 120, 0xFFFFFF, a[1]);
     }},
    {"fit_jpeg", 5,
     [](Context& c, Arguments a, Record& out) {
         std::vector<uint8_t> jpeg =
             c.os.pictures.fitJpeg(c.os.pictures.readFile(a[0]), std::stoull(a[1]), std::stoi(a[2]),
                                   std::stoi(a[3]));
         writeAll(a[4], jpeg);
         out.number("bytes", static_cast<int64_t>(jpeg.size()));
     }},
    {"built_in_logon", 3,
     [](Context& c, Arguments a, Record& out) {
         std::vector<uint8_t> jpeg = c.os.pictures.builtInLogonPicture(std::stoi(a[0]), std::stoull(a[1]));
         writeAll(a[2], jpeg);
         out.number("bytes", static_cast<int64_t>(jpeg.size()));
     }},
    {"drawn_ahead", 3,
     [](Context& c, Arguments a, Record& out) {
         const std::vector<uint8_t> bytes = readAll(a[0]);
         auto save = [&](const PictureRef& picture, const std::string& path) {
             c.os.pictures.saveBitmap(picture.get(), picture->width(), picture->height(), 0xFFFFFF, path);
         };
         save(c.os.pictures.loadBytes(bytes), a[1]);
         PictureRef ahead = c.os.pictures.loadBytesAhead(bytes)();
         save(ahead, a[2]);
         out.json("picture", pictureSize(ahead));
     }},
    {"size_advice", 0,
     [](Context& c, Arguments, Record& out) { out.text("caption", c.w.L_LogonUI.caption); }},
    {"fuzz_pictures", 3, fuzzPictures},
};

}  // namespace
}  // namespace tarvik::driver
