#include "infrastructure/images/image_probe.h"

#include "infrastructure/images/phash_grid_reducer.h"
#include "infrastructure/images/vips_loading.h"

#include <vips/vips8>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>

namespace korvane {

namespace {

constexpr int GRID = PHASH_GRID_SIDE;
constexpr int BLOCK = PHASH_BLOCK_SIDE;
constexpr double PI = 3.14159265358979323846;

// A decoder that scales while decoding (JPEG, WebP) is asked for a picture no smaller
// than this on its shorter side: 8 decoded pixels per grid cell, which leaves the
// anti-aliasing to the Lanczos step. Measured on the bench/phash photos (hash of the
// 50 %, 25 % and JPEG q70 copies equal to the original's): 512 kept 41/39/28 of 44,
// 256 38/38/26, 128 39/37/26 and 64 37/34/26 (the reference decoding every pixel:
// 35/34/24). 256 costs 8 % fewer instructions than 512 on the JPEG and WebP photos;
// at 128 a synthetic picture's hash no longer matched its full-size decoding.
constexpr int MIN_DECODED_SIDE = 8 * GRID;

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

// Files libvips rejects are an expected answer here, not an error to report. Their
// messages are dropped so the process-wide error buffer of libvips does not fill up
// with them.
void forget_vips_error() { vips_error_clear(); }

using vips_loading::find_loader;
using vips_loading::load;
using vips_loading::loader_is;
using vips_loading::local_file_name;

// Opens the picture for one streaming pass. Any decoder error, a truncated file
// included, fails the later pixel read instead of yielding a half-grey picture whose
// hash would match nothing.
vips::VImage open_for_hash(const std::string& file_name, PhashDecode decode)
{
    const std::string loader = find_loader(file_name);
    if (loader.empty()) {
        throw vips::VError("not an image");
    }
    auto options = [] {
        return vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_ERROR);
    };
    if (decode == PhashDecode::FULL_RESOLUTION) {
        return load(loader, file_name, options());
    }
    const bool jpeg = loader_is(loader, "VipsForeignLoadJpeg");
    const bool webp = loader_is(loader, "VipsForeignLoadWebp");
    if (!jpeg && !webp) {
        return load(loader, file_name, options());
    }
    // The header alone tells how far the decoder may shrink.
    const vips::VImage header = load(loader, file_name, vips::VImage::option());
    const int shorter = std::min(header.width(), header.height());
    if (jpeg) {
        // libjpeg scales by 1/2, 1/4 or 1/8 in the DCT domain, skipping most of the work.
        int shrink = 8;
        while (shrink > 1 && shorter / shrink < MIN_DECODED_SIDE) {
            shrink /= 2;
        }
        return shrink == 1 ? load(loader, file_name, options())
                           : load(loader, file_name, options()->set("shrink", shrink));
    }
    if (shorter <= MIN_DECODED_SIDE) {
        return load(loader, file_name, options());
    }
    return load(loader, file_name, options()->set("scale", static_cast<double>(MIN_DECODED_SIDE) / shorter));
}

// The decoded picture as 8-bit samples with the colour (or grey) first: what the grid
// reducer reads. Plain 8-bit pictures pass as they are, alpha included, which the
// reducer skips; CMYK, 16-bit, Lab and the like are brought to 8-bit sRGB or grey by
// libvips first (16-bit samples at their 8 high bits). Alpha is never looked at, so a
// transparent pixel counts with the colour it holds.
vips::VImage to_plain8(vips::VImage image)
{
    const VipsInterpretation kind = image.guess_interpretation();
    const bool plain = image.format() == VIPS_FORMAT_UCHAR
                       && (kind == VIPS_INTERPRETATION_sRGB || kind == VIPS_INTERPRETATION_B_W
                           || kind == VIPS_INTERPRETATION_RGB || kind == VIPS_INTERPRETATION_MULTIBAND);
    if (plain) {
        // More than four bands (multispectral): the first three stand for the colour.
        return image.bands() <= 4 ? image : image.extract_band(0, vips::VImage::option()->set("n", 3));
    }
    if (image.has_alpha()) {
        image = image.extract_band(0, vips::VImage::option()->set("n", image.bands() - 1));
    }
    image = image.colourspace(image.bands() >= 3 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W);
    if (image.format() != VIPS_FORMAT_UCHAR) {
        image = image.cast(VIPS_FORMAT_UCHAR);
    }
    return image;
}

// Rows are pulled in strips of about this many bytes, small enough to stay in the
// cache on their way from the decoder to the reducer.
constexpr std::size_t STRIP_BYTES = std::size_t{256} * 1024;

// Decodes the picture top to bottom on the calling thread, handing each row to the
// reducer as it comes. Nothing is held but the strip being read and the block sums,
// and no libvips worker thread or whole-picture buffer is involved.
PhashGrid reduce_to_grid(const vips::VImage& image)
{
    const int width = image.width();
    const int height = image.height();
    const int bands = image.bands();
    PhashGridReducer reducer(width, height, bands);
    const std::size_t row_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(bands);
    const int strip = static_cast<int>(std::clamp<std::size_t>(STRIP_BYTES / row_bytes, 1, 256));
    const vips::VRegion region = vips::VRegion::new_from_image(image);
    for (int top = 0; top < height; top += strip) {
        const int rows = std::min(strip, height - top);
        region.prepare(0, top, width, rows);
        for (int y = top; y < top + rows; ++y) {
            reducer.add_row(region.addr(0, y));
        }
    }
    return reducer.grid();
}

} // namespace

bool ensure_vips_initialised()
{
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        if (VIPS_INIT("korvane") != 0) {
            forget_vips_error();
            return;
        }
        // Every call here opens a different file once. The operation cache would only
        // keep decoded pictures and open file handles alive after the call (by default
        // up to 100 operations and 100 MB per process), and would hand back the old
        // pixels of a file replaced on disk under the same name, so it is switched off.
        vips_cache_set_max(0);
        // Callers run one picture per worker thread. The decoders work serially, so
        // libvips' own worker threads per pipeline bought nothing measurable even for a
        // single caller, and with several callers they only oversubscribe the cores.
        vips_concurrency_set(1);
        started = true;
    });
    return started;
}

std::pair<int, int> get_image_resolution(const QString& path)
{
    if (!ensure_vips_initialised()) {
        return {0, 0};
    }
    try {
        const std::string file_name = local_file_name(path);
        const std::string loader = find_loader(file_name);
        if (loader.empty()) {
            return {0, 0};
        }
        // Loading is lazy: this reads the header and decodes no pixel.
        const vips::VImage header = load(loader, file_name, vips::VImage::option());
        return {header.width(), header.height()};
    } catch (const std::exception&) {
        forget_vips_error();
        return {0, 0};
    }
}

std::optional<QString> compute_perceptual_hash(const QString& path, PhashDecode decode)
{
    if (!ensure_vips_initialised()) {
        return std::nullopt;
    }
    try {
        const PhashGrid grey = reduce_to_grid(to_plain8(open_for_hash(local_file_name(path), decode)));
        const std::optional<std::uint64_t> bits = informative_phash_bits(grey);
        if (!bits) {
            return std::nullopt;
        }
        return phash_to_hex(*bits);
    } catch (const std::exception&) {
        forget_vips_error();
        return std::nullopt;
    }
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
