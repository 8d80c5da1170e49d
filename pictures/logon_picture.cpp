#include "pictures/logon_picture.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "resources/resource_ids.hpp"

namespace tarvik {

std::optional<std::pair<int, int>> logonPictureSize(int id) {
    switch (id) {
    case TARVIK_LOGON_4X3: return std::pair{1024, 768};
    case TARVIK_LOGON_16X10: return std::pair{1440, 900};
    case TARVIK_LOGON_16X9: return std::pair{1920, 1080};
    default: return std::nullopt;
    }
}

PythonRandom::PythonRandom(uint32_t seed) {
    // The Mersenne Twister's init_genrand(19650218), then init_by_array with the
    // one-word key, as CPython seeds it from an integer.
    uint32_t* mt = state_;
    mt[0] = 19650218u;
    for (int i = 1; i < 624; ++i) mt[i] = 1812433253u * (mt[i - 1] ^ (mt[i - 1] >> 30)) + static_cast<uint32_t>(i);
    int i = 1;
    for (int k = 624; k; --k) {
        mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1664525u)) + seed;
        if (++i >= 624) {
            mt[0] = mt[623];
            i = 1;
        }
    }
    for (int k = 623; k; --k) {
        mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1566083941u)) - static_cast<uint32_t>(i);
        if (++i >= 624) {
            mt[0] = mt[623];
            i = 1;
        }
    }
    mt[0] = 0x80000000u;
}

uint32_t PythonRandom::next() {
    if (index_ >= 624) {
        for (int k = 0; k < 624; ++k) {
            uint32_t y = (state_[k] & 0x80000000u) | (state_[(k + 1) % 624] & 0x7fffffffu);
            state_[k] = state_[(k + 397) % 624] ^ (y >> 1) ^ ((y & 1u) ? 0x9908b0dfu : 0u);
        }
        index_ = 0;
    }
    uint32_t y = state_[index_++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    return y ^ (y >> 18);
}

double PythonRandom::random() {
    const uint32_t a = next() >> 5, b = next() >> 6;
    return (a * 67108864.0 + b) * (1.0 / 9007199254740992.0);
}

namespace {

// Every step below is the resource script's, in the same order and precision
// (its picture arithmetic is single precision), so the two agree to the last bit;
// the x86 build's x87 arithmetic keeps more precision between steps, which moves
// a few dozen pixels of a picture by one.
struct Canvas {
    int w, h;
    std::vector<float> u[3];  // each channel's distance from white
};

struct Rgb {
    int r, g, b;
};

struct Shares {
    float k[3];
    explicit Shares(const Rgb& colour)
        : k{static_cast<float>(colour.r / 255.0), static_cast<float>(colour.g / 255.0),
            static_cast<float>(colour.b / 255.0)} {}
};

// A mask of 0 leaves the pixel as it is (u * 1 is u), so where a layer's light
// cannot reach is skipped without changing a bit.
void screen(Canvas& c, size_t at, float mask, const Shares& share) {
    for (int k = 0; k < 3; ++k) c.u[k][at] = c.u[k][at] * (1.0f - mask * share.k[k]);
}

// The first and one past the last nonzero value.
std::pair<int, int> reach(const std::vector<float>& values) {
    int first = 0, end = static_cast<int>(values.size());
    while (first < end && values[first] == 0.0f) ++first;
    while (end > first && values[end - 1] == 0.0f) --end;
    return {first, end};
}

void glow(Canvas& c, double cx, double cy, double radius, const Rgb& colour, double strength) {
    const double twoVar = 2 * 0.61 * radius * radius;
    std::vector<float> row(c.w), column(c.h);
    for (int x = 0; x < c.w; ++x) row[x] = static_cast<float>(strength * 0.82 * std::exp(-((x - cx) * (x - cx)) / twoVar));
    for (int y = 0; y < c.h; ++y) column[y] = static_cast<float>(std::exp(-((y - cy) * (y - cy)) / twoVar));
    const Shares share(colour);
    const auto [x0, x1] = reach(row);
    const auto [y0, y1] = reach(column);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) screen(c, size_t(y) * c.w + x, row[x] * column[y], share);
}

struct Ribbon {
    double base, amp, phase, waves, thickness;
    Rgb colour;
    double strength, blur;
};

void ribbon(Canvas& c, const Ribbon& r) {
    const double blur = r.blur * c.h;
    const double scale = 1 / (blur * std::numbers::sqrt2);
    const double tau = 2 * std::numbers::pi;
    const Shares share(r.colour);
    for (int x = 0; x < c.w; ++x) {
        const double xf = static_cast<double>(x) / c.w;
        const double top = r.base * c.h + r.amp * c.h * std::sin(tau * (r.waves * xf + r.phase));
        const double bottom = top + r.thickness * c.h * (0.6 + 0.4 * std::sin(tau * (0.7 * xf + r.phase * 1.3)));
        const int first = std::max(0, static_cast<int>(std::floor(top - 4 * blur)));
        const int last = std::min(c.h - 1, static_cast<int>(std::ceil(bottom + 4 * blur)));
        for (int y = first; y <= last; ++y)
            screen(c, size_t(y) * c.w + x,
                   static_cast<float>(r.strength * 0.5 * (std::erf((y - top) * scale) - std::erf((y - bottom) * scale))),
                   share);
    }
}

constexpr struct {
    double at;
    Rgb colour;
} kStops[] = {{0.0, {10, 32, 66}}, {0.55, {22, 86, 122}}, {0.8, {44, 128, 146}}, {1.0, {86, 160, 160}}};

constexpr Ribbon kRibbons[] = {
    {0.58, 0.05, 0.10, 1.1, 0.05, {120, 200, 220}, 0.30, 0.012},
    {0.63, 0.04, 0.35, 0.9, 0.03, {160, 220, 230}, 0.25, 0.008},
    {0.70, 0.06, 0.62, 1.3, 0.06, {90, 170, 190}, 0.22, 0.02},
    {0.52, 0.03, 0.85, 0.7, 0.02, {200, 235, 240}, 0.18, 0.004},
};

void gradient(Canvas& c) {
    for (int y = 0; y < c.h; ++y) {
        const double t = static_cast<double>(y) / std::max(c.h - 1, 1);
        for (size_t s = 0; s + 1 < std::size(kStops); ++s) {
            const auto& a = kStops[s];
            const auto& b = kStops[s + 1];
            if (a.at <= t && t <= b.at) {
                const double f = (t - a.at) / (b.at - a.at);
                const int from[3] = {a.colour.r, a.colour.g, a.colour.b};
                const int to[3] = {b.colour.r, b.colour.g, b.colour.b};
                for (int k = 0; k < 3; ++k)
                    std::fill_n(c.u[k].begin() + size_t(y) * c.w, c.w,
                                static_cast<float>(255 - (from[k] + (to[k] - from[k]) * f)));
                break;
            }
        }
    }
}

// Noise of +-12 around 128 from the generator's bytes, summed over 3 x 3
// neighbours (wrapping at the edges) with weights 1 4 1 by 1 4 1.
std::vector<float> grainSum(int w, int h) {
    const size_t n = size_t(w) * h;
    std::vector<float> grain(n);
    PythonRandom rng(static_cast<uint32_t>(n));
    for (size_t i = 0; i < n; i += 4) {
        uint32_t word = rng.next();  // random.randbytes: each word's bytes low first
        for (size_t b = 0; b < 4 && i + b < n; ++b, word >>= 8) {
            const int v = static_cast<int>(word & 0xff);
            grain[i + b] = static_cast<float>(128 + ((v - 128) * 12 + 1536) / 128 - 12);  // floor division
        }
    }
    std::vector<float> rows(n);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float* line = &grain[size_t(y) * w];
            rows[size_t(y) * w + x] = line[(x + w - 1) % w] + 4 * line[x] + line[(x + 1) % w];
        }
    // The sums over the noise it no longer needs.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            grain[size_t(y) * w + x] = rows[size_t((y + h - 1) % h) * w + x] + 4 * rows[size_t(y) * w + x] +
                                       rows[size_t((y + 1) % h) * w + x];
    return grain;
}

}  // namespace

std::vector<uint8_t> drawLogonPicture(int w, int h) {
    Canvas c{w, h, {}};
    for (auto& channel : c.u) channel.resize(size_t(w) * h);
    gradient(c);
    glow(c, w * 0.72, h * 0.30, h * 0.34, {70, 140, 190}, 0.45);
    glow(c, w * 0.18, h * 0.78, h * 0.26, {60, 150, 150}, 0.35);
    PythonRandom rng(static_cast<uint32_t>(w));
    for (int i = 0; i < 14; ++i) {
        const double x = rng.uniform(0, w);
        const double y = rng.uniform(0.1 * h, 0.9 * h);
        const double radius = rng.uniform(0.01, 0.04) * h;
        glow(c, x, y, radius, {150, 200, 220}, rng.uniform(0.1, 0.25));
    }
    for (const Ribbon& r : kRibbons) ribbon(c, r);
    const std::vector<float> grain = grainSum(w, h);
    std::vector<uint8_t> out(size_t(w) * h * 4);
    for (size_t at = 0; at < grain.size(); ++at) {
        for (int k = 0; k < 3; ++k) {
            // Rounded to the nearest by cutting off the fraction of value + 0.5.
            const float v = ((255.0f - c.u[k][at]) + grain[at] / 36.0f) - 127.5f;
            out[at * 4 + 2 - k] = v <= 0 ? 0 : v >= 255 ? 255 : static_cast<uint8_t>(v);
        }
        out[at * 4 + 3] = 255;
    }
    return out;
}

}  // namespace tarvik
