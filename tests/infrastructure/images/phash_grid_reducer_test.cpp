#include "infrastructure/images/phash_grid_reducer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace korvane {
namespace {

// Feeds a picture whose pixel (x, y) is `pixel(x, y)`, `samples` bytes per pixel.
PhashGrid reduce(int width, int height, int samples,
                 const std::function<std::vector<std::uint8_t>(int x, int y)>& pixel)
{
    PhashGridReducer reducer(width, height, samples);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * static_cast<std::size_t>(samples));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::vector<std::uint8_t> value = pixel(x, y);
            std::copy(value.begin(), value.end(), row.begin() + static_cast<std::ptrdiff_t>(x * samples));
        }
        reducer.add_row(row.data());
    }
    return reducer.grid();
}

double cell(const PhashGrid& grid, int x, int y) { return grid[static_cast<std::size_t>(y * PHASH_GRID_SIDE + x)]; }

TEST(PhashGridReducer, AThirtyTwoSquarePassesThroughAsItsGreyLevels)
{
    // Nothing is resampled at the grid's own size, so each cell is the 8-bit grey of its
    // pixel: ITU-R 601 luma, rounded to the nearest level.
    struct Case {
        std::vector<std::uint8_t> rgb;
        double grey;
    };
    const std::vector<Case> cases = {
        {{255, 0, 0}, 76}, {{0, 255, 0}, 150},     {{0, 0, 255}, 29}, {{255, 255, 255}, 255},
        {{0, 0, 0}, 0},    {{10, 200, 30}, 124},   {{1, 1, 1}, 1},    {{128, 128, 128}, 128},
        {{3, 0, 0}, 1},    {{200, 100, 250}, 147},
    };
    const auto colour_of = [&](int x, int y) { return cases[static_cast<std::size_t>(x + y) % cases.size()]; };
    const PhashGrid grid =
        reduce(PHASH_GRID_SIDE, PHASH_GRID_SIDE, 3, [&](int x, int y) { return colour_of(x, y).rgb; });
    for (int y = 0; y < PHASH_GRID_SIDE; ++y) {
        for (int x = 0; x < PHASH_GRID_SIDE; ++x) {
            SCOPED_TRACE(testing::Message() << "cell " << x << "," << y);
            EXPECT_DOUBLE_EQ(cell(grid, x, y), colour_of(x, y).grey);
        }
    }
}

TEST(PhashGridReducer, FlatPicturesStayFlatAtEverySize)
{
    // Shrinking, enlarging, uneven last blocks and lopsided shapes: the weights of every
    // cell add up to one, so a flat picture stays exactly flat.
    const std::vector<std::pair<int, int>> sizes = {{1, 1},    {5, 3},       {31, 33},    {32, 32},
                                                    {64, 64},  {65, 200},    {131, 97},   {1000, 7},
                                                    {7, 1000}, {1921, 1081}, {4096, 4096}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        const PhashGrid grid = reduce(width, height, 1, [](int, int) { return std::vector<std::uint8_t>{200}; });
        for (const double value : grid) {
            ASSERT_NEAR(value, 200.0, 1e-9);
        }
    }
}

TEST(PhashGridReducer, RampsLandWhereTheyAreAcrossAndDown)
{
    // A ramp from black to white rises cell by cell along its own axis only, and is
    // symmetric about the middle (a shift of the blocks or of the cell centres, or a
    // short last block weighed as a whole one, would break that symmetry). Widths that the
    // blocks divide and widths that leave a partial block are both tried.
    for (const int length : {32, 40, 64, 131, 513, 640, 1001}) {
        SCOPED_TRACE(testing::Message() << "length " << length);
        const auto level = [length](int at) {
            return static_cast<std::uint8_t>(std::lround(255.0 * at / (length - 1)));
        };
        const PhashGrid across = reduce(length, 48, 1, [&](int x, int) { return std::vector<std::uint8_t>{level(x)}; });
        const PhashGrid down = reduce(48, length, 1, [&](int, int y) { return std::vector<std::uint8_t>{level(y)}; });
        for (int i = 0; i < PHASH_GRID_SIDE; ++i) {
            for (int j = 0; j < PHASH_GRID_SIDE; ++j) {
                EXPECT_NEAR(cell(across, i, j), cell(down, j, i), 1e-9);
                EXPECT_NEAR(cell(across, i, j), cell(across, i, 0), 1e-9);
            }
            EXPECT_NEAR(cell(across, i, 0) + cell(across, PHASH_GRID_SIDE - 1 - i, 0), 255.0, 0.3);
            if (i > 0) {
                EXPECT_GT(cell(across, i, 0), cell(across, i - 1, 0));
            }
        }
    }
}

TEST(PhashGridReducer, SamplesAfterTheColourAreSkipped)
{
    // Grey with alpha reads like grey, colour with alpha like colour, whatever the alpha.
    const auto grey = [](int x, int y) { return static_cast<std::uint8_t>((x * 7 + y * 13) % 256); };
    const auto alpha = [](int x, int y) { return static_cast<std::uint8_t>((x * y) % 256); };
    const auto colour = [](int x, int y) {
        return std::vector<std::uint8_t>{static_cast<std::uint8_t>(x % 256), static_cast<std::uint8_t>(y % 256),
                                         static_cast<std::uint8_t>((x + y) % 256)};
    };
    const int width = 300;
    const int height = 170;
    EXPECT_EQ(reduce(width, height, 2,
                     [&](int x, int y) {
                         return std::vector<std::uint8_t>{grey(x, y), alpha(x, y)};
                     }),
              reduce(width, height, 1, [&](int x, int y) { return std::vector<std::uint8_t>{grey(x, y)}; }));
    EXPECT_EQ(reduce(width, height, 4,
                     [&](int x, int y) {
                         std::vector<std::uint8_t> value = colour(x, y);
                         value.push_back(alpha(x, y));
                         return value;
                     }),
              reduce(width, height, 3, colour));
}

TEST(PhashGridReducer, MisuseIsRefused)
{
    for (const auto& [width, height, samples] :
         std::vector<std::tuple<int, int, int>>{{0, 10, 1}, {10, 0, 1}, {-3, 10, 3}, {10, 10, 0}, {10, 10, 5}}) {
        SCOPED_TRACE(testing::Message() << width << " x " << height << " x " << samples);
        EXPECT_THROW(PhashGridReducer(width, height, samples), std::invalid_argument);
    }
    PhashGridReducer reducer(4, 2, 1);
    const std::uint8_t row[4] = {1, 2, 3, 4};
    reducer.add_row(row);
    // Half a picture has no square; the square is there once the last row is in, and a
    // row beyond it is an error rather than the start of another picture.
    EXPECT_THROW(reducer.grid(), std::logic_error);
    reducer.add_row(row);
    EXPECT_NO_THROW(reducer.grid());
    EXPECT_THROW(reducer.add_row(row), std::logic_error);
}

} // namespace
} // namespace korvane
