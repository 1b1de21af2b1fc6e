#include "infrastructure/images/vips_encoding.h"

#include "infrastructure/images/image_fit.h"
#include "infrastructure/images/vips_loading.h"

#include <QFileInfo>

#include <vips/vips8>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvane::vips_encoding {
namespace {

using vips::VImage;
using vips_loading::load;

// Set by libvips' PNG loader on paletted pictures.
constexpr const char* PALETTE_BIT_DEPTH = "palette-bit-depth";

// The JPEG encoder's optimised Huffman tables need every coefficient of the picture in
// memory at once (2 bytes per sample) before the first byte is written. They are asked
// for only while that buffer stays within this bound, so that it never decides the
// memory a picture takes; above it the file is a few per cent larger.
constexpr std::int64_t OPTIMISED_TABLES_BYTES = std::int64_t{192} * 1024 * 1024;

// libvips keeps its messages in one buffer for the whole process: while several pictures
// are encoded at once, another thread's text may sit in it beside this one's, and another
// thread may have cleared this one's away. Only the lines that name this picture's own
// files can be trusted to be about it; the hidden working name in them becomes the name
// the user knows. When none is left, the cause is empty and the caller tells it from what
// it saw itself.
std::string own_cause(const std::exception& error, const QString& source, const QString& temporary,
                      const QString& target)
{
    vips_error_clear();
    const std::string source_name = vips_loading::local_file_name(source);
    const std::string temporary_name = vips_loading::local_file_name(temporary);
    const std::string target_name = vips_loading::local_file_name(target);
    const std::string bare_temporary = vips_loading::local_file_name(QFileInfo(temporary).fileName());
    std::vector<std::string> lines;
    std::string text = error.what();
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        const bool names_source = line.find(source_name) != std::string::npos;
        const bool names_temporary = line.find(bare_temporary) != std::string::npos;
        if (!names_source && !names_temporary)
            continue;
        for (std::size_t at = line.find(temporary_name); at != std::string::npos;
             at = line.find(temporary_name, at + target_name.size()))
            line.replace(at, temporary_name.size(), target_name);
        for (std::size_t at = line.find(bare_temporary); at != std::string::npos;
             at = line.find(bare_temporary, at + 1))
            line.replace(at, bare_temporary.size(), QFileInfo(target).fileName().toStdString());
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
            line.pop_back();
        if (!line.empty() && std::find(lines.begin(), lines.end(), line) == lines.end())
            lines.push_back(line);
    }
    if (lines.empty())
        return {};
    std::string joined;
    for (const std::string& line : lines)
        joined += (joined.empty() ? "" : "; ") + line;
    return joined;
}

// Why the source cannot be decoded to its last pixel; empty when it can.
std::string decode_trouble(const QString& source)
{
    const std::string source_name = vips_loading::local_file_name(source);
    try {
        const std::string loader = vips_loading::find_loader(source_name);
        if (loader.empty())
            return "not a picture in a format the image library knows";
        vips_loading::load(loader, source_name,
                           VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_ERROR))
            .avg();
        return {};
    } catch (const vips::VError&) {
        vips_error_clear();
        return "the picture is damaged or incomplete: its data ends or breaks before its last pixel";
    }
}

struct Opened {
    VImage image;
    // The frame as stored in the file, which the resize limits apply to; for an
    // animation, one of its frames, stacked one under the other in `image`.
    int width = 0;
    int height = 0;
    int frames = 1;
};

// The picture in a streaming pass. A JPEG or WebP that is to be made much smaller is
// decoded already reduced by its own decoder (libjpeg by 1/2, 1/4 or 1/8 in the DCT
// domain, libwebp through its rescaler), which skips most of the decoding work and
// never holds the full frame; at least a factor of two is always left for the Lanczos
// step, whose antialiasing those reductions do not match.
Opened open_source(const std::string& file_name, const ImageEncodeOptions& options, bool keep_frames)
{
    const std::string loader = vips_loading::find_loader(file_name);
    if (loader.empty())
        throw vips::VError("not a known image format");
    auto streaming = [] {
        return VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_ERROR);
    };
    const bool jpeg = vips_loading::loader_is(loader, "VipsForeignLoadJpeg");
    const bool webp = vips_loading::loader_is(loader, "VipsForeignLoadWebp");
    const bool gif = vips_loading::loader_is(loader, "VipsForeignLoadNsgif")
                     || vips_loading::loader_is(loader, "VipsForeignLoadGif");
    if (keep_frames && (webp || gif)) {
        // An animation written back as GIF or WebP keeps every frame; libvips would
        // otherwise load the first one only.
        const VImage header = load(loader, file_name, VImage::option());
        const int frames = header.get_typeof(VIPS_META_N_PAGES) != 0 ? header.get_int(VIPS_META_N_PAGES) : 1;
        if (frames > 1) {
            VImage image = load(loader, file_name, streaming()->set("n", -1));
            return {image, image.width(), image.height() / frames, frames};
        }
    }
    if (!options.resize_enabled || (!jpeg && !webp)) {
        VImage image = load(loader, file_name, streaming());
        return {image, image.width(), image.height(), 1};
    }
    const VImage header = load(loader, file_name, VImage::option());
    const auto [width, height] = fit_within(header.width(), header.height(), options.max_width, options.max_height);
    const double factor =
        std::min(static_cast<double>(header.width()) / width, static_cast<double>(header.height()) / height);
    if (jpeg) {
        int shrink = 8;
        while (shrink > 1 && shrink * 2 > factor)
            shrink /= 2;
        VImage image = shrink == 1 ? load(loader, file_name, streaming())
                                   : load(loader, file_name, streaming()->set("shrink", shrink));
        return {image, header.width(), header.height(), 1};
    }
    if (factor <= 2.0) {
        VImage image = load(loader, file_name, streaming());
        return {image, header.width(), header.height(), 1};
    }
    VImage image = load(loader, file_name, streaming()->set("scale", 2.0 / factor));
    return {image, header.width(), header.height(), 1};
}

VImage resize_to(const VImage& image, int width, int height)
{
    if (image.width() == width && image.height() == height)
        return image;
    VImage out = image.resize(static_cast<double>(width) / image.width(),
                              VImage::option()
                                  ->set("vscale", static_cast<double>(height) / image.height())
                                  ->set("kernel", VIPS_KERNEL_LANCZOS3));
    // The scales are exact ratios; a rounding of libvips' own may still leave one pixel
    // over or short, and the frame must be exactly the computed one.
    if (out.width() != width || out.height() != height) {
        out = out.embed(0, 0, width, height, VImage::option()->set("extend", VIPS_EXTEND_COPY));
    }
    return out;
}

// Every frame of an animation scaled alike, so that the frames stay whole and aligned.
VImage resize_frames(const VImage& image, int frame_height, int frames, int width, int height)
{
    VImage out = image.resize(static_cast<double>(width) / image.width(),
                              VImage::option()
                                  ->set("vscale", static_cast<double>(height) / frame_height)
                                  ->set("kernel", VIPS_KERNEL_LANCZOS3));
    if (out.width() != width || out.height() != height * frames) {
        out = out.embed(0, 0, width, height * frames, VImage::option()->set("extend", VIPS_EXTEND_COPY));
    }
    out = out.copy();
    out.set(VIPS_META_PAGE_HEIGHT, height);
    return out;
}

// EXIF, XMP or IPTC: what a user who does not keep metadata wants gone.
bool carries_metadata(const VImage& image)
{
    for (const char* field : {VIPS_META_EXIF_NAME, VIPS_META_XMP_NAME, VIPS_META_IPTC_NAME}) {
        if (image.get_typeof(field) != 0)
            return true;
    }
    return false;
}

int orientation_of(const VImage& image)
{
    if (image.get_typeof(VIPS_META_ORIENTATION) == 0)
        return 1;
    return image.get_int(VIPS_META_ORIENTATION);
}

// Only the colour profile and, when it is to be kept, the EXIF block go out: libvips
// would otherwise write every metadata block it read, and rebuilds an EXIF block from
// the "exif-" fields it decoded even when the block itself is gone.
VImage keep_only_wanted_metadata(VImage image, bool keep_exif)
{
    image = image.copy();
    std::vector<std::string> dropped;
    gchar** fields = vips_image_get_fields(image.get_image());
    for (gchar** field = fields; field != nullptr && *field != nullptr; ++field) {
        const std::string name = *field;
        const bool exif = name == VIPS_META_EXIF_NAME || name.rfind("exif-", 0) == 0;
        if ((exif && !keep_exif) || name == VIPS_META_XMP_NAME || name == VIPS_META_IPTC_NAME
            || name == VIPS_META_PHOTOSHOP_NAME)
            dropped.push_back(name);
    }
    g_strfreev(fields);
    for (const std::string& name : dropped)
        image.remove(name.c_str());
    return image;
}

// JPEG has neither alpha nor 16-bit samples: transparency becomes white, the way the
// picture looks on a page.
VImage for_jpeg(VImage image)
{
    const VipsInterpretation kind = image.interpretation();
    if (kind == VIPS_INTERPRETATION_RGB16)
        image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    else if (kind == VIPS_INTERPRETATION_GREY16)
        image = image.colourspace(VIPS_INTERPRETATION_B_W);
    if (image.has_alpha())
        image = image.flatten(VImage::option()->set("background", std::vector<double>{255.0}));
    if (image.format() != VIPS_FORMAT_UCHAR)
        image = image.cast(VIPS_FORMAT_UCHAR);
    return image;
}

void save(const VImage& image, const std::string& file_name, ImageFormat format, const ImageEncodeOptions& options)
{
    const int quality = std::clamp(options.quality, 1, 100);
    switch (format) {
    case ImageFormat::JPEG: {
        const VImage ready = for_jpeg(image);
        // Chroma is halved both ways below quality 90 (libvips' automatic choice).
        const double samples_per_pixel = ready.bands() == 1 ? 1.0 : (quality < 90 ? 1.5 : 3.0);
        const double coefficient_bytes =
            2.0 * samples_per_pixel * static_cast<double>(ready.width()) * static_cast<double>(ready.height());
        const bool optimise = coefficient_bytes <= static_cast<double>(OPTIMISED_TABLES_BYTES);
        ready.jpegsave(file_name.c_str(),
                       VImage::option()->set("Q", quality)->set("optimize_coding", optimise)->set("strip", false));
        return;
    }
    case ImageFormat::PNG: {
        vips::VOption* png =
            VImage::option()->set("compression", std::clamp(options.png_compression, 0, 9))->set("strip", false);
        // A paletted PNG stays paletted: written as full colour it would grow by a third
        // or more. Its colours fit the palette exactly, so nothing is lost unless the
        // picture was resized.
        if (image.get_typeof(PALETTE_BIT_DEPTH) != 0)
            png->set("palette", true)->set("bitdepth", image.get_int(PALETTE_BIT_DEPTH));
        image.pngsave(file_name.c_str(), png);
        return;
    }
    case ImageFormat::WEBP:
        image.webpsave(file_name.c_str(), VImage::option()->set("Q", quality)->set("strip", false));
        return;
    case ImageFormat::TIFF:
        // Lossless, so that a TIFF stays what it was; the quality only matters to the
        // JPEG-in-TIFF variant, which is not used.
        image.tiffsave(file_name.c_str(), VImage::option()
                                              ->set("compression", VIPS_FOREIGN_TIFF_COMPRESSION_DEFLATE)
                                              ->set("Q", quality)
                                              ->set("strip", false));
        return;
    case ImageFormat::GIF:
        image.gifsave(file_name.c_str(), VImage::option()->set("strip", false));
        return;
    case ImageFormat::BMP:
        image.magicksave(file_name.c_str(),
                         VImage::option()->set("format", "bmp")->set("quality", quality)->set("strip", false));
        return;
    }
}

VImage header_of(const std::string& loader, const std::string& file_name)
{
    try {
        // Loading is lazy: only the header is read.
        return load(loader, file_name, VImage::option());
    } catch (const vips::VError&) {
        vips_error_clear();
        throw std::runtime_error("the picture's header cannot be read");
    }
}

// Decoders and encoders that hold a whole frame in memory rather than a few rows.
bool holds_whole_frame(const std::string& loader, ImageFormat format)
{
    return format == ImageFormat::WEBP || format == ImageFormat::GIF || format == ImageFormat::BMP
           || vips_loading::loader_is(loader, "VipsForeignLoadWebp")
           || vips_loading::loader_is(loader, "VipsForeignLoadNsgif")
           || vips_loading::loader_is(loader, "VipsForeignLoadGif")
           || vips_loading::loader_is(loader, "VipsForeignLoadMagick")
           || vips_loading::loader_is(loader, "VipsForeignLoadHeif");
}

std::string megapixels(std::int64_t pixels) { return std::to_string((pixels + 500'000) / 1'000'000); }

// The header is all that is read before the limits are applied, so a small file that
// declares a huge frame costs nothing.
void check_within_limits(const VImage& header, const std::string& loader, ImageFormat format)
{
    const std::int64_t pixels = std::int64_t{header.width()} * header.height();
    const std::string frame = std::to_string(header.width()) + " x " + std::to_string(header.height()) + " pixels ("
                              + megapixels(pixels) + " megapixels)";
    if (pixels > MAX_COMPRESS_PIXELS) {
        throw std::runtime_error("the picture is " + frame + ", larger than the " + megapixels(MAX_COMPRESS_PIXELS)
                                 + "-megapixel limit of compression");
    }
    if (pixels > MAX_WHOLE_FRAME_PIXELS && holds_whole_frame(loader, format)) {
        throw std::runtime_error("the picture is " + frame + ", larger than the " + megapixels(MAX_WHOLE_FRAME_PIXELS)
                                 + "-megapixel limit for WebP, GIF, BMP and HEIC pictures");
    }
}

// Turning a picture needs all of it in memory at once.
bool fits_in_memory(const VImage& image)
{
    const double bytes = static_cast<double>(image.width()) * image.height() * image.bands()
                         * static_cast<double>(vips_format_sizeof(image.format()));
    return bytes <= static_cast<double>(MAX_WHOLE_FRAME_PIXELS) * 4.0;
}

} // namespace

std::string refusal(const QString& source, ImageFormat format)
{
    const std::string source_name = vips_loading::local_file_name(source);
    const std::string loader = vips_loading::find_loader(source_name);
    if (loader.empty())
        return "not a picture in a format the image library knows";
    try {
        check_within_limits(header_of(loader, source_name), loader, format);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return {};
}

EncodeOutcome encode(const QString& source, const QString& temporary, const QString& target, const EncodePlan& plan,
                     const ImageEncodeOptions& options)
{
    EncodeOutcome outcome;
    try {
        const std::string source_name = vips_loading::local_file_name(source);
        const bool animated_output = plan.format == ImageFormat::GIF || plan.format == ImageFormat::WEBP;
        const Opened opened = open_source(source_name, options, animated_output);
        VImage image = opened.image;
        outcome.dropped_metadata = !options.keep_metadata && carries_metadata(image);
        if (options.resize_enabled) {
            const auto [width, height] = fit_within(opened.width, opened.height, options.max_width, options.max_height);
            outcome.resized = width != opened.width || height != opened.height;
            if (opened.frames > 1) {
                if (outcome.resized)
                    image = resize_frames(image, opened.height, opened.frames, width, height);
            } else {
                image = resize_to(image, width, height);
            }
        }
        const bool keep_exif = options.keep_metadata && plan.exif_allowed;
        if (!keep_exif && opened.frames == 1 && orientation_of(image) > 1 && fits_in_memory(image)) {
            // Without its EXIF block a viewer no longer knows the picture is stored turned:
            // turn the pixels instead. Turning needs the whole (already reduced) frame; a
            // frame too large for that keeps its orientation tag instead.
            image = image.copy_memory().autorot();
        }
        image = keep_only_wanted_metadata(image, keep_exif);
        save(image, vips_loading::local_file_name(temporary), plan.format, options);
        outcome.written = true;
    } catch (const vips::VError& error) {
        outcome.cause = own_cause(error, source, temporary, target);
        // Decoding and encoding run as one pipeline, so a source that ends early surfaces
        // as the encoder's failure to write; only the source itself can tell which it was.
        if (outcome.cause.find(vips_loading::local_file_name(source)) == std::string::npos) {
            const std::string trouble = decode_trouble(source);
            if (!trouble.empty())
                outcome.cause = trouble;
        }
    } catch (const std::exception& error) {
        vips_error_clear();
        outcome.cause = error.what();
    }
    return outcome;
}

} // namespace korvane::vips_encoding
