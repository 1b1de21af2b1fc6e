#include "infrastructure/images/vips_grey_grid.h"

#include "infrastructure/images/image_limits.h"
#include "infrastructure/images/phash_grid_reducer.h"
#include "infrastructure/images/vips_loading.h"

#include <vips/vips8>

#include <algorithm>
#include <cstdint>
#include <string>

namespace korvane::vips_grey_grid {
namespace {

constexpr int GRID = PHASH_GRID_SIDE;

// A decoder that scales while decoding (JPEG, WebP) is asked for a picture no smaller
// than this on its shorter side: 8 decoded pixels per grid cell, which leaves the
// anti-aliasing to the Lanczos step. Measured on the bench/phash photos (hash of the
// 50 %, 25 % and JPEG q70 copies equal to the original's): 512 kept 41/39/28 of 44,
// 256 38/38/26, 128 39/37/26 and 64 37/34/26 (the reference decoding every pixel:
// 35/34/24). 256 costs 8 % fewer instructions than 512 on the JPEG and WebP photos;
// at 128 a synthetic picture's hash no longer matched its full-size decoding.
constexpr int MIN_DECODED_SIDE = 8 * GRID;

using vips_loading::find_loader;
using vips_loading::load;
using vips_loading::loader_is;
using vips_loading::local_file_name;

// These decoders hold a whole frame at a time, so their pictures have the lower limit.
bool decodes_whole_frame(const std::string& loader)
{
    return loader_is(loader, "VipsForeignLoadWebp") || loader_is(loader, "VipsForeignLoadNsgif")
           || loader_is(loader, "VipsForeignLoadGif") || loader_is(loader, "VipsForeignLoadMagick")
           || loader_is(loader, "VipsForeignLoadHeif");
}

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
    // The header alone (loading is lazy) tells whether the picture is within the limits
    // compression applies, and how far the decoder may shrink. A small file declaring a
    // huge frame would otherwise be decoded whole, for tens of seconds.
    const vips::VImage header = load(loader, file_name, vips::VImage::option());
    const std::int64_t pixels = std::int64_t{header.width()} * header.height();
    if (pixels > MAX_COMPRESS_PIXELS || (pixels > MAX_WHOLE_FRAME_PIXELS && decodes_whole_frame(loader))) {
        throw vips::VError("over the pixel limit");
    }
    if (decode == PhashDecode::FULL_RESOLUTION) {
        return load(loader, file_name, options());
    }
    const bool jpeg = loader_is(loader, "VipsForeignLoadJpeg");
    const bool webp = loader_is(loader, "VipsForeignLoadWebp");
    if (!jpeg && !webp) {
        return load(loader, file_name, options());
    }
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

std::optional<PhashGrid> of(const QString& path, PhashDecode decode)
{
    try {
        return reduce_to_grid(to_plain8(open_for_hash(local_file_name(path), decode)));
    } catch (const std::exception&) {
        // Files libvips rejects are an expected answer here, not an error to report. Their
        // messages are dropped so the process-wide error buffer of libvips does not fill up
        // with them.
        vips_error_clear();
        return std::nullopt;
    }
}

} // namespace korvane::vips_grey_grid
