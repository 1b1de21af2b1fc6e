#include "infrastructure/images/image_encoder.h"

#include "infrastructure/filesystem/file_categories.h"
#include "infrastructure/filesystem/file_checks.h"
#include "infrastructure/filesystem/path_utils.h"
#include "infrastructure/images/image_probe.h"
#include "infrastructure/images/vips_loading.h"

#include <QFile>
#include <QFileInfo>

#include <vips/vips8>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvane {
namespace {

using vips::VImage;
using vips_loading::load;

enum class Encoder { JPEG, PNG, WEBP, TIFF, GIF, BMP };

// Set by libvips' PNG loader on paletted pictures.
constexpr const char* PALETTE_BIT_DEPTH = "palette-bit-depth";

struct Plan {
    Encoder encoder = Encoder::JPEG;
    // The EXIF block may be passed on (the JPEG outputs of JPEG sources or of conversion).
    bool exif_allowed = false;
};

bool is_jpeg_extension(const QString& extension)
{
    return extension == QLatin1String(".jpg") || extension == QLatin1String(".jpeg");
}

// First match wins, in this order: JPEG names or conversion, PNG, WebP, HEIC, the rest by
// their own extension.
Plan plan_for(const QString& source, bool convert_to_jpeg)
{
    const QString extension = last_extension(source);
    if (is_jpeg_extension(extension) || convert_to_jpeg)
        return {Encoder::JPEG, true};
    if (extension == QLatin1String(".png"))
        return {Encoder::PNG, false};
    if (extension == QLatin1String(".webp"))
        return {Encoder::WEBP, false};
    if (extension == QLatin1String(".heic"))
        return {Encoder::JPEG, false};
    if (extension == QLatin1String(".tif") || extension == QLatin1String(".tiff"))
        return {Encoder::TIFF, false};
    if (extension == QLatin1String(".gif"))
        return {Encoder::GIF, false};
    if (extension == QLatin1String(".bmp"))
        return {Encoder::BMP, false};
    throw std::runtime_error("unsupported image type " + extension.toStdString());
}

// libvips keeps its messages in one process-wide buffer; the text travels in the
// exception, so the buffer is emptied for the next file.
std::runtime_error failure(const std::exception& error)
{
    vips_error_clear();
    QString text = QString::fromUtf8(error.what()).trimmed();
    text.replace(QLatin1Char('\n'), QStringLiteral("; "));
    return std::runtime_error(text.toStdString());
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

void save(const VImage& image, const std::string& file_name, Encoder encoder, const ImageEncodeOptions& options)
{
    const int quality = std::clamp(options.quality, 1, 100);
    switch (encoder) {
    case Encoder::JPEG:
        for_jpeg(image).jpegsave(
            file_name.c_str(), VImage::option()->set("Q", quality)->set("optimize_coding", true)->set("strip", false));
        return;
    case Encoder::PNG: {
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
    case Encoder::WEBP:
        image.webpsave(file_name.c_str(), VImage::option()->set("Q", quality)->set("strip", false));
        return;
    case Encoder::TIFF:
        // Lossless, so that a TIFF stays what it was; the quality only matters to the
        // JPEG-in-TIFF variant, which is not used.
        image.tiffsave(file_name.c_str(), VImage::option()
                                              ->set("compression", VIPS_FOREIGN_TIFF_COMPRESSION_DEFLATE)
                                              ->set("Q", quality)
                                              ->set("strip", false));
        return;
    case Encoder::GIF:
        image.gifsave(file_name.c_str(), VImage::option()->set("strip", false));
        return;
    case Encoder::BMP:
        image.magicksave(file_name.c_str(),
                         VImage::option()->set("format", "bmp")->set("quality", quality)->set("strip", false));
        return;
    }
}

} // namespace

QString compressed_file_name(const QString& source_name, bool convert_to_jpeg)
{
    const QString extension = last_extension(source_name);
    const bool to_jpeg = convert_to_jpeg || is_jpeg_extension(extension) || extension == QLatin1String(".heic");
    if (!to_jpeg || extension == QLatin1String(".jpg"))
        return source_name;
    const QString stem = extension.isEmpty() ? source_name : source_name.left(source_name.size() - extension.size());
    return stem + QStringLiteral(".jpg");
}

std::pair<int, int> fit_within(int width, int height, int max_width, int max_height)
{
    if (width <= max_width && height <= max_height)
        return {width, height};
    const double scale = std::min(static_cast<double>(max_width) / width, static_cast<double>(max_height) / height);
    // The nudge keeps a side that the ratio should give exactly (1080 of 3000 * 0.36)
    // from losing a pixel to the rounding of the division.
    const auto side = [scale](int value) { return std::max(1, static_cast<int>(std::floor(value * scale + 1e-9))); };
    return {side(width), side(height)};
}

std::int64_t encode_image(const QString& source, const QString& target, const ImageEncodeOptions& options)
{
    if (!ensure_vips_initialised())
        throw std::runtime_error("the image library could not be started");
    const Plan plan = plan_for(source, options.convert_to_jpeg);
    const QFileInfo existing(target);
    if (existing.exists() && !existing.isFile()) {
        // Only a file is ever replaced: a folder (or anything else) under the output name
        // belongs to the user.
        throw std::runtime_error("the output name is taken by something that is not a file: "
                                 + QFile::encodeName(target).toStdString());
    }
    const QString temporary = path_utils::make_temp_output_path(target, last_extension(target));
    const auto drop_temporary = [&temporary] { QFile::remove(temporary); };
    try {
        const bool animated_output = plan.encoder == Encoder::GIF || plan.encoder == Encoder::WEBP;
        const Opened opened = open_source(vips_loading::local_file_name(source), options, animated_output);
        VImage image = opened.image;
        if (options.resize_enabled) {
            const auto [width, height] = fit_within(opened.width, opened.height, options.max_width, options.max_height);
            if (opened.frames > 1) {
                if (width != opened.width || height != opened.height)
                    image = resize_frames(image, opened.height, opened.frames, width, height);
            } else {
                image = resize_to(image, width, height);
            }
        }
        const bool keep_exif = options.keep_metadata && plan.exif_allowed;
        if (!keep_exif && opened.frames == 1 && orientation_of(image) > 1) {
            // Without its EXIF block a viewer no longer knows the picture is stored turned:
            // turn the pixels instead. Turning needs the whole (already reduced) frame.
            image = image.copy_memory().autorot();
        }
        image = keep_only_wanted_metadata(image, keep_exif);
        save(image, vips_loading::local_file_name(temporary), plan.encoder, options);
    } catch (const vips::VError& error) {
        drop_temporary();
        throw failure(error);
    } catch (...) {
        drop_temporary();
        throw;
    }
    const file_checks::CheckResult placed = file_checks::safe_replace_file(temporary, target);
    if (!placed.ok) {
        drop_temporary();
        throw std::runtime_error(placed.message.toStdString());
    }
    return QFileInfo(target).size();
}

void release_encoder_thread()
{
    // Only a started libvips has per-thread state; asking one that never started crashes.
    if (ensure_vips_initialised())
        vips_thread_shutdown();
}

} // namespace korvane
