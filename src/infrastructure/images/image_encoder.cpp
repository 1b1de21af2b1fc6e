#include "infrastructure/images/image_encoder.h"

#include "infrastructure/filesystem/file_categories.h"
#include "infrastructure/filesystem/path_utils.h"
#include "infrastructure/images/image_probe.h"
#include "infrastructure/images/vips_loading.h"
#include "infrastructure/platform/platform.h"
#include "infrastructure/platform/working_file.h"

#include <QFile>
#include <QFileInfo>

#include <vips/vips8>

#include <algorithm>
#include <cmath>
#include <optional>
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

// The JPEG encoder's optimised Huffman tables need every coefficient of the picture in
// memory at once (2 bytes per sample) before the first byte is written. They are asked
// for only while that buffer stays within this bound, so that it never decides the
// memory a picture takes; above it the file is a few per cent larger.
constexpr std::int64_t OPTIMISED_TABLES_BYTES = std::int64_t{192} * 1024 * 1024;

// Below this the output's disk is taken to be full when a write fails.
constexpr qint64 FULL_DISK_BYTES = qint64{1024} * 1024;

std::runtime_error failure_of(const std::string& cause) { return std::runtime_error(cause); }

// libvips keeps its messages in one buffer for the whole process: while several pictures
// are encoded at once, another thread's text may sit in it beside this one's, and another
// thread may have cleared this one's away. Only the lines that name this picture's own
// files can be trusted to be about it; the hidden working name in them becomes the name
// the user knows. When none is left the cause is told from what this call saw itself.
std::string own_cause(const std::exception& error, const QString& source, const QString& temporary,
                      const QString& target, const std::string& fallback)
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
        return fallback;
    std::string joined;
    for (const std::string& line : lines)
        joined += (joined.empty() ? "" : "; ") + line;
    return joined;
}

// What a failed write most likely met, when libvips' own lines were lost.
std::string write_or_decode_cause(const QString& target)
{
    QString ignored;
    const std::optional<qint64> available = platform::free_space_bytes(QFileInfo(target).absolutePath(), &ignored);
    if (available && *available < FULL_DISK_BYTES)
        return "no space is left on the disk of " + vips_loading::local_file_name(QFileInfo(target).absolutePath());
    return "the image library could not decode the picture or write the result (damaged, incomplete or "
           "unsupported data)";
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

void save(const VImage& image, const std::string& file_name, Encoder encoder, const ImageEncodeOptions& options)
{
    const int quality = std::clamp(options.quality, 1, 100);
    switch (encoder) {
    case Encoder::JPEG: {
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

bool is_heic(const QString& path) { return last_extension(path) == QLatin1String(".heic"); }

bool same_file(const QString& a, const QString& b)
{
    const QFileInfo first(a);
    const QFileInfo second(b);
    if (!second.exists())
        return false;
    return first.canonicalFilePath() == second.canonicalFilePath();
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
bool holds_whole_frame(const std::string& loader, Encoder encoder)
{
    return encoder == Encoder::WEBP || encoder == Encoder::GIF || encoder == Encoder::BMP
           || vips_loading::loader_is(loader, "VipsForeignLoadWebp")
           || vips_loading::loader_is(loader, "VipsForeignLoadNsgif")
           || vips_loading::loader_is(loader, "VipsForeignLoadGif")
           || vips_loading::loader_is(loader, "VipsForeignLoadMagick")
           || vips_loading::loader_is(loader, "VipsForeignLoadHeif");
}

std::string megapixels(std::int64_t pixels) { return std::to_string((pixels + 500'000) / 1'000'000); }

// The header is all that is read before the limits are applied, so a small file that
// declares a huge frame costs nothing.
void check_within_limits(const VImage& header, const std::string& loader, Encoder encoder)
{
    const std::int64_t pixels = std::int64_t{header.width()} * header.height();
    const std::string frame = std::to_string(header.width()) + " x " + std::to_string(header.height()) + " pixels ("
                              + megapixels(pixels) + " megapixels)";
    if (pixels > MAX_COMPRESS_PIXELS) {
        throw std::runtime_error("the picture is " + frame + ", larger than the " + megapixels(MAX_COMPRESS_PIXELS)
                                 + "-megapixel limit of compression");
    }
    if (pixels > MAX_WHOLE_FRAME_PIXELS && holds_whole_frame(loader, encoder)) {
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

// The source's bytes into the (claimed, empty) working file. An empty text on success.
std::string copy_into(const QString& source, const QString& temporary)
{
    QFile in(source);
    QFile out(temporary);
    if (!in.open(QIODevice::ReadOnly))
        return "cannot read " + vips_loading::local_file_name(source) + ": " + in.errorString().toStdString();
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return "cannot write into " + vips_loading::local_file_name(QFileInfo(temporary).absolutePath()) + ": "
               + out.errorString().toStdString();
    constexpr qint64 CHUNK = qint64{1} << 20;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(CHUNK);
        if (chunk.isEmpty() || out.write(chunk) != chunk.size())
            return "cannot copy " + vips_loading::local_file_name(source) + ": " + out.errorString().toStdString();
    }
    return out.flush() ? std::string() : "cannot copy " + vips_loading::local_file_name(source);
}

// Puts the finished working file under the target name. Whatever stood there (an earlier
// output, a user's file of the same name, or the source itself when the output folder is
// its own folder) goes to the trash first, where it can be restored from; the rename then
// never replaces a file that appeared in the meantime. An empty text on success.
std::string place(const QString& temporary, const QString& target)
{
    const std::string target_name = vips_loading::local_file_name(target);
    if (QFileInfo(temporary).size() == 0)
        return "the compressed file came out empty";
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        const QString trashed = platform::move_to_trash(target);
        if (!trashed.isEmpty())
            return "the file already at " + target_name
                   + " could not go to the trash, so it was left as it was: " + trashed.toStdString();
    }
    const platform::RenameResult renamed = platform::rename_no_replace(temporary, target);
    switch (renamed.kind) {
    case platform::RenameResult::Kind::Done:
        return {};
    case platform::RenameResult::Kind::TargetExists:
        return "another file appeared at " + target_name + " while it was being written; it was left as it was";
    case platform::RenameResult::Kind::CrossDevice:
    case platform::RenameResult::Kind::Failed:
        break;
    }
    return "cannot put the compressed file in place at " + target_name + ": " + renamed.error.toStdString();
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
    const std::string source_name = vips_loading::local_file_name(source);
    const std::string loader = vips_loading::find_loader(source_name);
    if (loader.empty())
        throw std::runtime_error("not a picture in a format the image library knows");
    check_within_limits(header_of(loader, source_name), loader, plan.encoder);

    const QString temporary = path_utils::make_temp_output_path(target, last_extension(target));
    // Claimed for as long as it is being written, so that a run that clears away the
    // working files of killed runs never takes it for one of them.
    platform::WorkingFileClaim claim(temporary);
    const auto drop_temporary = [&temporary, &claim] {
        claim.release();
        QFile::remove(temporary);
    };
    if (!claim.held()) {
        const QString folder = existing.absolutePath();
        throw std::runtime_error("cannot create a file in " + vips_loading::local_file_name(folder)
                                 + (QFileInfo(folder).isDir() ? "" : ", which is not an existing folder"));
    }
    bool resized = false;
    bool drops_metadata = false;
    try {
        const bool animated_output = plan.encoder == Encoder::GIF || plan.encoder == Encoder::WEBP;
        const Opened opened = open_source(source_name, options, animated_output);
        VImage image = opened.image;
        drops_metadata = !options.keep_metadata && carries_metadata(image);
        if (options.resize_enabled) {
            const auto [width, height] = fit_within(opened.width, opened.height, options.max_width, options.max_height);
            resized = width != opened.width || height != opened.height;
            if (opened.frames > 1) {
                if (resized)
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
        save(image, vips_loading::local_file_name(temporary), plan.encoder, options);
    } catch (const vips::VError& error) {
        drop_temporary();
        throw failure_of(own_cause(error, source, temporary, target, write_or_decode_cause(target)));
    } catch (...) {
        drop_temporary();
        throw;
    }

    // Re-encoding in the same format at the same size is meant to make the file smaller;
    // when it did not, the source's own bytes are the better output. A conversion, a
    // resize or the removal of metadata the user asked for is kept whatever its size: the
    // source's bytes would undo it (and would hand on the location and camera details the
    // user wanted gone).
    const std::int64_t source_size = QFileInfo(source).size();
    const bool same_format = !is_heic(source) && plan_for(source, false).encoder == plan.encoder;
    if (same_format && !resized && !drops_metadata && QFileInfo(temporary).size() >= source_size) {
        if (same_file(source, target)) {
            drop_temporary();
            return source_size;
        }
        const std::string copied = copy_into(source, temporary);
        if (!copied.empty()) {
            drop_temporary();
            throw std::runtime_error(copied);
        }
    }
    claim.release();
    const std::string placed = place(temporary, target);
    if (!placed.empty()) {
        QFile::remove(temporary);
        throw std::runtime_error(placed);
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
