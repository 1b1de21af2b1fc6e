#include "infrastructure/images/phash_grid_reducer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace korvane {

namespace {

constexpr int GRID = PHASH_GRID_SIDE;
constexpr double PI = 3.14159265358979323846;
constexpr double LOBES = 3.0;

// Blocks are made no larger than leaves this many block means per grid cell for the
// Lanczos step. Their plain average is a poor low-pass on its own; with two or more
// means per cell the filter does the anti-aliasing, and the result differs from the
// filter run over every pixel by a fraction of a grey level. Running it over every
// pixel of a large photo would cost more than decoding it.
constexpr int REDUCING_GAP = 2;

// ITU-R 601 luma in 16-bit fixed point; the three weights add up to exactly 1 << 16,
// so white stays 255 and the sum is rounded, not cut.
constexpr std::uint32_t LUMA_RED = 19595;
constexpr std::uint32_t LUMA_GREEN = 38470;
constexpr std::uint32_t LUMA_BLUE = 7471;
constexpr std::uint32_t LUMA_HALF = 1U << 15U;

// The three products per sample value, the rounding half folded into green. Looking
// them up takes half the time of multiplying on the rows of a large PNG, where this
// loop is what remains besides inflating.
struct LumaTables {
    std::array<std::uint32_t, 256> red{};
    std::array<std::uint32_t, 256> green{};
    std::array<std::uint32_t, 256> blue{};
    constexpr LumaTables()
    {
        for (std::uint32_t value = 0; value < 256; ++value) {
            red[value] = LUMA_RED * value;
            green[value] = LUMA_GREEN * value + LUMA_HALF;
            blue[value] = LUMA_BLUE * value;
        }
    }
};
constexpr LumaTables LUMA;

std::uint32_t luma(const std::uint8_t* pixel)
{
    return (LUMA.red[pixel[0]] + LUMA.green[pixel[1]] + LUMA.blue[pixel[2]]) >> 16U;
}

double lanczos(double x)
{
    if (x == 0.0) {
        return 1.0;
    }
    // Exactly zero at the other whole numbers, where the sines leave rounding noise:
    // a picture already 32 pixels across then passes through untouched.
    if (std::abs(x) >= LOBES || x == std::round(x)) {
        return 0.0;
    }
    const double px = PI * x;
    return LOBES * std::sin(px) * std::sin(px / LOBES) / (px * px);
}

// The weights of the block means that make one grid cell along one axis.
struct Taps {
    int first = 0;
    std::vector<double> weights;
};

// Along an axis of `length` pixels cut into blocks of `block` (the last one possibly
// shorter): for each grid cell, the Lanczos kernel centred on the cell and stretched to
// the scale (never shrunk below one pixel, so that enlarging interpolates), sampled at
// each block's centre and weighted by the block's length, then normalised to 1.
std::array<Taps, GRID> axis_taps(int length, int block)
{
    const double scale = static_cast<double>(length) / GRID;
    const double stretch = std::max(scale, 1.0);
    const double support = LOBES * stretch;
    const int blocks = (length + block - 1) / block;
    std::array<Taps, GRID> taps;
    for (int cell = 0; cell < GRID; ++cell) {
        const double centre = (cell + 0.5) * scale;
        const int first = std::max(0, static_cast<int>(std::floor((centre - support) / block)));
        const int last = std::min(blocks - 1, static_cast<int>(std::floor((centre + support) / block)));
        Taps& cell_taps = taps[static_cast<std::size_t>(cell)];
        cell_taps.first = first;
        double total = 0.0;
        for (int b = first; b <= last; ++b) {
            const int begin = b * block;
            const int end = std::min(begin + block, length);
            const double weight = lanczos(((begin + end) / 2.0 - centre) / stretch) * (end - begin);
            cell_taps.weights.push_back(weight);
            total += weight;
        }
        // The block holding the centre is always within half a stretch of it, so the
        // total is positive.
        for (double& weight : cell_taps.weights) {
            weight /= total;
        }
    }
    return taps;
}

} // namespace

PhashGridReducer::PhashGridReducer(int width, int height, int samples_per_pixel)
    : _width(width)
    , _height(height)
    , _samples(samples_per_pixel)
    , _block_width(std::max(1, width / (REDUCING_GAP * GRID)))
    , _block_height(std::max(1, height / (REDUCING_GAP * GRID)))
    , _blocks_across(width > 0 ? (width + _block_width - 1) / _block_width : 0)
{
    if (width <= 0 || height <= 0) {
        throw std::invalid_argument("empty picture");
    }
    if (samples_per_pixel < 1 || samples_per_pixel > 4) {
        throw std::invalid_argument("unknown pixel layout");
    }
    _sums.assign(static_cast<std::size_t>(_blocks_across), 0);
    const int blocks_down = (height + _block_height - 1) / _block_height;
    _means.reserve(static_cast<std::size_t>(_blocks_across) * static_cast<std::size_t>(blocks_down));
}

template <int SAMPLES, bool COLOUR>
void PhashGridReducer::sum_row(const std::uint8_t* samples)
{
    const std::uint8_t* pixel = samples;
    for (int b = 0; b < _blocks_across; ++b) {
        const int count = std::min(_block_width, _width - b * _block_width);
        // Two sums, so that two pixels are in flight at once.
        std::uint32_t even = 0;
        std::uint32_t odd = 0;
        int i = 0;
        for (; i + 1 < count; i += 2, pixel += std::ptrdiff_t{2} * SAMPLES) {
            if constexpr (COLOUR) {
                even += luma(pixel);
                odd += luma(pixel + SAMPLES);
            } else {
                even += pixel[0];
                odd += pixel[SAMPLES];
            }
        }
        if (i < count) {
            if constexpr (COLOUR) {
                even += luma(pixel);
            } else {
                even += pixel[0];
            }
            pixel += SAMPLES;
        }
        _sums[static_cast<std::size_t>(b)] += even + odd;
    }
}

void PhashGridReducer::add_row(const std::uint8_t* samples)
{
    if (_rows_added == _height) {
        throw std::logic_error("more rows than the picture has");
    }
    switch (_samples) {
    case 1:
        sum_row<1, false>(samples);
        break;
    case 2:
        sum_row<2, false>(samples);
        break;
    case 3:
        sum_row<3, true>(samples);
        break;
    default:
        sum_row<4, true>(samples);
        break;
    }
    ++_rows_added;
    ++_rows_in_block;
    if (_rows_in_block == _block_height || _rows_added == _height) {
        close_block_row();
    }
}

void PhashGridReducer::close_block_row()
{
    for (int b = 0; b < _blocks_across; ++b) {
        const int columns = std::min(_block_width, _width - b * _block_width);
        auto& sum = _sums[static_cast<std::size_t>(b)];
        _means.push_back(static_cast<double>(sum) / (static_cast<double>(columns) * _rows_in_block));
        sum = 0;
    }
    _rows_in_block = 0;
}

PhashGrid PhashGridReducer::grid() const
{
    if (_rows_added != _height) {
        throw std::logic_error("the picture is not complete");
    }
    const auto across_taps = axis_taps(_width, _block_width);
    const auto down_taps = axis_taps(_height, _block_height);
    const auto across = static_cast<std::size_t>(_blocks_across);
    const std::size_t blocks_down = _means.size() / across;

    // Across first: every block row becomes 32 values.
    std::vector<double> narrowed(blocks_down * GRID);
    for (std::size_t row = 0; row < blocks_down; ++row) {
        const double* means = &_means[row * across];
        for (std::size_t cell = 0; cell < GRID; ++cell) {
            const Taps& taps = across_taps[cell];
            double value = 0.0;
            for (std::size_t j = 0; j < taps.weights.size(); ++j) {
                value += taps.weights[j] * means[static_cast<std::size_t>(taps.first) + j];
            }
            narrowed[row * GRID + cell] = value;
        }
    }
    PhashGrid grid{};
    for (std::size_t cell_row = 0; cell_row < GRID; ++cell_row) {
        const Taps& taps = down_taps[cell_row];
        for (std::size_t cell = 0; cell < GRID; ++cell) {
            double value = 0.0;
            for (std::size_t j = 0; j < taps.weights.size(); ++j) {
                value += taps.weights[j] * narrowed[(static_cast<std::size_t>(taps.first) + j) * GRID + cell];
            }
            grid[cell_row * GRID + cell] = value;
        }
    }
    return grid;
}

} // namespace korvane
