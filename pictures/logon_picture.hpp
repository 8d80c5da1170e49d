// The built-in logon pictures, drawn rather than carried: resources/make_resources.py
// draws the same ones and stays their reference.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace tarvik {

// Width and height of the built-in logon picture `id` (TARVIK_LOGON_*).
std::optional<std::pair<int, int>> logonPictureSize(int id);

// width x height pixels, 32-bit BGRA (alpha 255), rows top-down and 4 * width
// bytes apart. The same size gives the same bytes on every run.
std::vector<uint8_t> drawLogonPicture(int width, int height);

// Python's random.Random(seed) for a seed below 2^32: the generator the grain
// and the small lights are placed by.
class PythonRandom {
public:
    explicit PythonRandom(uint32_t seed);
    uint32_t next();
    double random();  // [0, 1), as random.random()
    double uniform(double a, double b) { return a + (b - a) * random(); }

private:
    uint32_t state_[624];
    int index_ = 624;
};

}  // namespace tarvik
