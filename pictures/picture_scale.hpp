// A picture's rows resampled to another size as they come, top to bottom, so
// that neither the source nor a scaled copy of it is ever held whole: each output
// pixel is the average of the area of the source it covers where the picture
// shrinks, linear between the two nearest source pixels where it grows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvik {

class RowScaler {
public:
    // Sides of at least 1.
    RowScaler(int sourceWidth, int sourceHeight, int width, int height);
    // The next `rows` rows of the source, 32-bit BGRA (alpha is not kept) or, with
    // `pixelBytes` 3, 24-bit BGR, each `stride` bytes from the last.
    void add(const uint8_t* bgra, size_t stride, int rows, int pixelBytes = 4);
    // Top-down 24-bit BGR rows of width x height, whole once every source row is in.
    const std::vector<uint8_t>& rows() const { return out_; }
    size_t stride() const { return stride_; }

    // For output pixel i: source pixels first .. first + count - 1, with weights.
    struct Taps {
        std::vector<int> first, count;
        std::vector<size_t> at;  // where its weights begin
        std::vector<float> weights;
    };
    static Taps taps(int from, int to);

private:
    void finish(std::vector<float>& sums, int row);

    int width_, height_;
    size_t stride_;
    Taps across_, down_;
    int sourceRow_ = 0;
    int openFrom_ = 0;                      // the first output row not yet finished
    std::vector<std::vector<float>> open_;  // its sums and those after it, from done_ on
    size_t done_ = 0;
    std::vector<float> line_;               // one source row scaled across
    std::vector<uint8_t> out_;
};

}  // namespace tarvik

namespace tarvik {

// Decoded rows in the layouts the platform's decoders give (16-bit channels
// little-endian, as in memory), and one row of them as 32-bit BGRA.
enum class RowFormat {
    Indexed1, Indexed2, Indexed4, Indexed8,  // with a palette of BGRA entries
    Gray1, Gray2, Gray4, Gray8, Gray16,
    Bgr24, Rgb24, Bgr32, Bgra32, Rgba32, Rgb48, Rgba64, Cmyk32,
};

// `palette` holds the indexed formats' colours (an index past it is black).
void rowToBgra(RowFormat format, const uint8_t* in, int width, const std::vector<uint32_t>& palette,
               uint8_t* out);

}  // namespace tarvik
