#pragma once

#include "infrastructure/images/image_probe.h"

#include <cstdint>
#include <vector>

namespace korvane {

// Brings a picture, fed one row of 8-bit samples at a time from top to bottom, down to
// the 32 x 32 grey square of the perceptual hash, without ever holding the picture.
//
// Each pixel becomes its 8-bit grey level (ITU-R 601 luma of the first three samples
// for colour, the first sample otherwise; further samples such as alpha are skipped).
// The grey levels are averaged over whole blocks of pixels down to at least twice the
// grid on each side, and a Lanczos-3 filter stretched to the full scale then reduces
// those block means to 32 x 32 (or enlarges a picture smaller than the grid). The
// square is not rounded to 8 bits again: that rounding flips the bits of coefficients
// close to the median, and resized and re-encoded copies keep their hash markedly more
// often without it.
class PhashGridReducer final {
public:
    // `samples_per_pixel` is 1 to 4; with 3 or more the first three are red, green, blue.
    // Throws std::invalid_argument for an empty picture or an unknown layout.
    PhashGridReducer(int width, int height, int samples_per_pixel);

    // The next row: `width` pixels of `samples_per_pixel` bytes each.
    void add_row(const std::uint8_t* samples);

    // The square, once every row has been added; throws std::logic_error before.
    PhashGrid grid() const;

private:
    template <int SAMPLES, bool COLOUR>
    void sum_row(const std::uint8_t* samples);
    void close_block_row();

    int _width;
    int _height;
    int _samples;
    int _block_width;
    int _block_height;
    int _blocks_across;
    int _rows_added = 0;
    int _rows_in_block = 0;
    // Sums of grey levels per block of the current block row.
    std::vector<std::uint64_t> _sums;
    // Means of the finished blocks, block row by block row.
    std::vector<double> _means;
};

} // namespace korvane
