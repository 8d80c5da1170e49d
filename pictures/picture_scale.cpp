/*
 * Resizes an image as its rows arrive, and separately converts rows of many pixel formats to BGRA.
 * RowScaler works out up front which source pixels feed each output column and row, and with what
 * weight. add then takes source rows from the top down, scales each across and adds it to the
 * output rows it touches. An output row is rounded into out_ once its last source row is in, so
 * only unfinished rows need float sums. The output has three bytes a pixel, without alpha;
 * rowToBgra shares no state with the scaler.
 */
#include "pictures/picture_scale.hpp"

#include <algorithm>
#include <cmath>

namespace tarvik {

// For output i, first[i] and count[i] name the run of source pixels it draws on, and at[i] is
// where their weights start in the shared list. Each run's weights add up to 1, so brightness is
// kept. Both sizes must be positive.
RowScaler::Taps RowScaler::taps(int from, int to) {
    Taps t;
    const double scale = static_cast<double>(from) / to;
    for (int i = 0; i < to; ++i) {
        t.at.push_back(t.weights.size());
        // Shrinking averages by area. From 5 to 2 the scale is 2.5: output 0 takes pixels 0, 1 and
        // 2 at 0.4, 0.4 and 0.2, and output 1 takes 2, 3 and 4 at 0.2, 0.4 and 0.4. Equal sizes
        // give one pixel of weight 1.
        if (from >= to) {
            const double low = i * scale, high = (i + 1) * scale;
            const int first = static_cast<int>(std::floor(low));
            const int last = std::min(from - 1, static_cast<int>(std::ceil(high)) - 1);
            for (int k = first; k <= last; ++k) {
                const double covered = std::min(high, k + 1.0) - std::max(low, static_cast<double>(k));
                t.weights.push_back(static_cast<float>(covered / scale));
            }
            t.first.push_back(first);
            t.count.push_back(last - first + 1);
            continue;
        }
        // Enlarging blends the two nearest pixels, measured between centres. From 2 to 4 the
        // centres are 0, 0.25, 0.75 and 1 after clamping, so output 1 takes 0.75 of pixel 0 and
        // 0.25 of pixel 1.
        const double centre = std::clamp((i + 0.5) * scale - 0.5, 0.0, from - 1.0);
        const int first = static_cast<int>(std::floor(centre));
        const float part = static_cast<float>(centre - first);
        t.first.push_back(first);
        // On the last source pixel there is no right neighbour to read, and part is 0.
        if (first + 1 < from) {
            t.count.push_back(2);
            t.weights.push_back(1 - part);
            t.weights.push_back(part);
        } else {
            t.count.push_back(1);
            t.weights.push_back(1);
        }
    }
    return t;
}

// Rows are padded to a multiple of four bytes: a width of 5 needs 15 and gets 16. out_ is sized
// from stride_, so stride_ must be declared before it in the class.
RowScaler::RowScaler(int sourceWidth, int sourceHeight, int width, int height)
    : width_(width),
      height_(height),
      stride_((static_cast<size_t>(width) * 3 + 3) & ~size_t{3}),
      across_(taps(sourceWidth, width)),
      down_(taps(sourceHeight, height)),
      line_(static_cast<size_t>(width) * 3),
      out_(stride_ * static_cast<size_t>(height)) {}

// Clamping comes before the narrowing cast, or a sum rounded to 256 would wrap to 0.
void RowScaler::finish(std::vector<float>& sums, int row) {
    uint8_t* out = out_.data() + stride_ * static_cast<size_t>(row);
    for (size_t i = 0; i < sums.size(); ++i)
        out[i] = static_cast<uint8_t>(std::clamp(std::lround(sums[i]), 0L, 255L));
}

// sourceRow_ and the open sums carry over between calls, so the source may come in batches of any
// size, but in order and without gaps. Rows after the last output row is finished are ignored.
void RowScaler::add(const uint8_t* bgra, size_t stride, int rows, int pixelBytes) {
    for (int r = 0; r < rows && openFrom_ < height_; ++r, ++sourceRow_) {
        const uint8_t* in = bgra + stride * static_cast<size_t>(r);
        for (int x = 0; x < width_; ++x) {
            float b = 0, g = 0, red = 0;
            const float* w = across_.weights.data() + across_.at[x];
            const uint8_t* p = in + static_cast<size_t>(pixelBytes) * across_.first[x];
            for (int k = 0; k < across_.count[x]; ++k, p += pixelBytes) {
                b += w[k] * p[0];
                g += w[k] * p[1];
                red += w[k] * p[2];
            }
            line_[3 * x] = b;
            line_[3 * x + 1] = g;
            line_[3 * x + 2] = red;
        }
        // Every output row this source row is a part of, from the first one open.
        for (int j = openFrom_; j < height_ && down_.first[j] <= sourceRow_; ++j) {
            // open_[done_] belongs to output row openFrom_, and later rows follow it without gaps,
            // so a new row always lands right at the end. Shrinking 5 rows to 2, source row 2 adds
            // to both outputs.
            const size_t slot = done_ + static_cast<size_t>(j - openFrom_);
            if (slot == open_.size()) open_.emplace_back(line_.size(), 0.0f);
            const int k = sourceRow_ - down_.first[j];
            // Weights past this count belong to the next output row.
            if (k >= down_.count[j]) continue;
            const float w = down_.weights[down_.at[j] + k];
            std::vector<float>& sums = open_[slot];
            for (size_t i = 0; i < line_.size(); ++i) sums[i] += w * line_[i];
        }
        // Rows end in order: one whose last source row is in is done.
        while (openFrom_ < height_ && done_ < open_.size() &&
               down_.first[openFrom_] + down_.count[openFrom_] - 1 <= sourceRow_) {
            finish(open_[done_], openFrom_);
            // The swap frees the sums at once, which clear would not; the empty slot stays so that
            // the other indices hold.
            std::vector<float>().swap(open_[done_]);
            ++done_;
            ++openFrom_;
        }
        if (done_ == open_.size()) {
            open_.clear();
            done_ = 0;
        }
    }
}

}  // namespace tarvik

namespace tarvik {

// `in` must hold a full row of the format and `out` 4 * width bytes. Alpha is copied as it stands,
// or set to 255 where the format has none.
void rowToBgra(RowFormat format, const uint8_t* in, int width, const std::vector<uint32_t>& palette,
               uint8_t* out) {
    auto put = [&](int x, uint32_t b, uint32_t g, uint32_t r, uint32_t a) {
        uint8_t* p = out + 4 * static_cast<size_t>(x);
        p[0] = static_cast<uint8_t>(b);
        p[1] = static_cast<uint8_t>(g);
        p[2] = static_cast<uint8_t>(r);
        p[3] = static_cast<uint8_t>(a);
    };
    // The x-th value of `bits` bits, the first in the high bits of a byte.
    auto packed = [&](int x, int bits) {
        // With 2 bits and x = 1 the shift is 4, so 0xB4 (10 11 01 00) yields 3.
        const int shift = 8 - bits - (x * bits) % 8;
        return (in[(static_cast<size_t>(x) * bits) / 8] >> shift) & ((1u << bits) - 1);
    };
    auto high = [&](size_t at) { return static_cast<uint32_t>(in[at + 1]); };  // of a 16-bit channel
    for (int x = 0; x < width; ++x) {
        const size_t i = static_cast<size_t>(x);
        switch (format) {
            case RowFormat::Indexed1:
            case RowFormat::Indexed2:
            case RowFormat::Indexed4:
            case RowFormat::Indexed8: {
                const int bits = format == RowFormat::Indexed1 ? 1 : format == RowFormat::Indexed2 ? 2
                               : format == RowFormat::Indexed4 ? 4 : 8;
                const uint32_t index = packed(x, bits);
                // Palette entries are 0xAARRGGBB; an index past the end becomes opaque black.
                const uint32_t c = index < palette.size() ? palette[index] : 0xFF000000u;
                put(x, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, c >> 24);
                break;
            }
            case RowFormat::Gray1:
            case RowFormat::Gray2:
            case RowFormat::Gray4: {
                const int bits = format == RowFormat::Gray1 ? 1 : format == RowFormat::Gray2 ? 2 : 4;
                // Stretches the range to 0..255: 2-bit values become 0, 85, 170 and 255.
                const uint32_t v = packed(x, bits) * 255 / ((1u << bits) - 1);
                put(x, v, v, v, 255);
                break;
            }
            case RowFormat::Gray8: put(x, in[i], in[i], in[i], 255); break;
            case RowFormat::Gray16: put(x, high(2 * i), high(2 * i), high(2 * i), 255); break;
            case RowFormat::Bgr24: put(x, in[3 * i], in[3 * i + 1], in[3 * i + 2], 255); break;
            case RowFormat::Rgb24: put(x, in[3 * i + 2], in[3 * i + 1], in[3 * i], 255); break;
            case RowFormat::Bgr32: put(x, in[4 * i], in[4 * i + 1], in[4 * i + 2], 255); break;
            case RowFormat::Bgra32: put(x, in[4 * i], in[4 * i + 1], in[4 * i + 2], in[4 * i + 3]); break;
            case RowFormat::Rgba32: put(x, in[4 * i + 2], in[4 * i + 1], in[4 * i], in[4 * i + 3]); break;
            case RowFormat::Rgb48: put(x, high(6 * i + 4), high(6 * i + 2), high(6 * i), 255); break;
            case RowFormat::Rgba64: put(x, high(8 * i + 4), high(8 * i + 2), high(8 * i), high(8 * i + 6)); break;
            case RowFormat::Cmyk32: {
                // 255 is full ink, so both values are inverted and multiplied: cyan 55 with black
                // 55 gives red 200 * 200 / 255 = 156.
                const uint32_t k = 255 - in[4 * i + 3];
                auto ink = [&](size_t at) { return (255 - in[at]) * k / 255; };
                put(x, ink(4 * i + 2), ink(4 * i + 1), ink(4 * i), 255);
                break;
            }
        }
    }
}

}  // namespace tarvik
