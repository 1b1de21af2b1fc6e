#include "infrastructure/images/image_probe.h"

#include "infrastructure/images/image_library.h"

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

constexpr int GRID = PHASH_GRID_SIDE;
constexpr int BLOCK = PHASH_BLOCK_SIDE;
constexpr double PI = 3.14159265358979323846;

// Coefficients are rounded to this grid before they are compared with the median.
// Without it, coefficients that are zero or equal in exact arithmetic (flat areas,
// symmetric pictures) would differ in their last bits by summation order, and the
// hash of such a picture would depend on how the compiler arranged the sums. The grid
// is far above rounding noise (about 1e-10 here) and far below any difference a real
// picture produces.
constexpr double COEFFICIENT_QUANTUM = 1.0 / (1 << 20);

// A low-frequency pattern of amplitude A grey levels over the 32 x 32 square has an
// unnormalised coefficient of at least A * 16 * 16. A picture whose coefficients (the
// mean left aside) all stay below a quarter of a grey level of amplitude is flat: solid
// colours, blank pages, and the rounding noise of their JPEG or scaled copies. (Even
// fine noise averaged into the 32 x 32 cells stays well above it.)
constexpr double FLAT_COEFFICIENT = 0.25 * (GRID / 2.0) * (GRID / 2.0);

using Block = std::array<double, static_cast<std::size_t>(BLOCK) * BLOCK>;

struct CosineTable {
    // cos(pi * k * (2n + 1) / 64) for the 8 lowest frequencies k over 32 samples n.
    std::array<std::array<double, GRID>, BLOCK> value{};
    CosineTable()
    {
        for (int k = 0; k < BLOCK; ++k) {
            for (int n = 0; n < GRID; ++n) {
                value[static_cast<std::size_t>(k)][static_cast<std::size_t>(n)] =
                    std::cos(PI * k * (2 * n + 1) / (2.0 * GRID));
            }
        }
    }
};

const CosineTable& cosine_table()
{
    static const CosineTable table;
    return table;
}

} // namespace

bool ensure_vips_initialised()
{
    ImageLibrary* const library = image_library();
    return library != nullptr && library->started();
}

std::pair<int, int> get_image_resolution(const QString& path)
{
    if (!ensure_vips_initialised())
        return {0, 0};
    return image_library()->header_size(path);
}

std::optional<QString> compute_perceptual_hash(const QString& path, PhashDecode decode)
{
    if (!ensure_vips_initialised())
        return std::nullopt;
    const std::optional<PhashGrid> grey = image_library()->grey_grid(path, decode);
    if (!grey)
        return std::nullopt;
    const std::optional<std::uint64_t> bits = informative_phash_bits(*grey);
    if (!bits)
        return std::nullopt;
    return phash_to_hex(*bits);
}

namespace {

Block low_frequency_block(const PhashGrid& grey)
{
    const auto& cosine = cosine_table().value;
    // DCT-II without normalisation. A factor common to all coefficients changes no
    // comparison with the median, but the orthonormal form scales the first row and
    // column apart from the rest, which would. Only the 8 lowest frequencies are ever
    // needed, so the row pass stops there and the column pass runs over those 8 columns.
    std::array<std::array<double, BLOCK>, GRID> rows{};
    for (std::size_t r = 0; r < GRID; ++r) {
        for (std::size_t k = 0; k < BLOCK; ++k) {
            double sum = 0.0;
            for (std::size_t n = 0; n < GRID; ++n) {
                sum += grey[r * GRID + n] * cosine[k][n];
            }
            rows[r][k] = sum;
        }
    }
    Block block{};
    for (std::size_t l = 0; l < BLOCK; ++l) {
        for (std::size_t k = 0; k < BLOCK; ++k) {
            double sum = 0.0;
            for (std::size_t r = 0; r < GRID; ++r) {
                sum += cosine[l][r] * rows[r][k];
            }
            block[l * BLOCK + k] = std::round(sum / COEFFICIENT_QUANTUM) * COEFFICIENT_QUANTUM;
        }
    }
    return block;
}

std::uint64_t bits_of(const Block& block)
{
    auto sorted = block;
    std::sort(sorted.begin(), sorted.end());
    const double median = (sorted[BLOCK * BLOCK / 2 - 1] + sorted[BLOCK * BLOCK / 2]) / 2.0;
    std::uint64_t bits = 0;
    for (const double coefficient : block) {
        bits = (bits << 1U) | (coefficient > median ? 1U : 0U);
    }
    return bits;
}

} // namespace

std::uint64_t phash_bits_from_grid(const PhashGrid& grey) { return bits_of(low_frequency_block(grey)); }

std::optional<std::uint64_t> informative_phash_bits(const PhashGrid& grey)
{
    const Block block = low_frequency_block(grey);
    const bool varies = std::any_of(block.begin() + 1, block.end(),
                                    [](double coefficient) { return std::abs(coefficient) >= FLAT_COEFFICIENT; });
    if (!varies) {
        return std::nullopt;
    }
    const std::uint64_t bits = bits_of(block);
    if (bits == 0 || bits == ~std::uint64_t{0}) {
        return std::nullopt;
    }
    return bits;
}

QString phash_to_hex(std::uint64_t bits)
{
    return QString::number(static_cast<qulonglong>(bits), 16).rightJustified(2 * sizeof bits, QLatin1Char('0'));
}

} // namespace korvane
