#include "infrastructure/images/vips_image_library.h"

#include "infrastructure/images/vips_encoding.h"
#include "infrastructure/images/vips_grey_grid.h"
#include "infrastructure/images/vips_loading.h"

#include <QLoggingCategory>

#include <vips/vips8>

#include <mutex>
#include <string>

namespace korvane {
namespace {

Q_LOGGING_CATEGORY(vips_log, "korvane.images", QtWarningMsg)

} // namespace

bool VipsImageLibrary::started()
{
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        if (VIPS_INIT("korvane") != 0) {
            vips_error_clear();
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
        // libvips warns on standard error about each damaged file it meets. A damaged
        // file is an answer every caller reports in its own words, so the warnings go to
        // the debug log instead.
        g_log_set_handler(
            "VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO),
            [](const gchar*, GLogLevelFlags, const gchar* message, gpointer) { qCDebug(vips_log, "%s", message); },
            nullptr);
        started = true;
    });
    return started;
}

std::pair<int, int> VipsImageLibrary::header_size(const QString& path)
{
    if (!started())
        return {0, 0};
    try {
        const std::string file_name = vips_loading::local_file_name(path);
        const std::string loader = vips_loading::find_loader(file_name);
        if (loader.empty())
            return {0, 0};
        // Loading is lazy: this reads the header and decodes no pixel.
        const vips::VImage header = vips_loading::load(loader, file_name, vips::VImage::option());
        return {header.width(), header.height()};
    } catch (const std::exception&) {
        // Files libvips rejects are an expected answer here; their messages would only
        // fill libvips' process-wide error buffer.
        vips_error_clear();
        return {0, 0};
    }
}

std::optional<PhashGrid> VipsImageLibrary::grey_grid(const QString& path, PhashDecode decode)
{
    if (!started())
        return std::nullopt;
    return vips_grey_grid::of(path, decode);
}

// A loader must accept the bytes and the header must give a size.
bool VipsImageLibrary::holds_picture(const QByteArray& bytes)
{
    if (!started())
        return false;
    if (vips_foreign_find_load_buffer(bytes.constData(), static_cast<size_t>(bytes.size())) == nullptr) {
        vips_error_clear();
        return false;
    }
    VipsImage* image = vips_image_new_from_buffer(bytes.constData(), static_cast<size_t>(bytes.size()), "", nullptr);
    if (image == nullptr) {
        vips_error_clear();
        return false;
    }
    const bool sized = vips_image_get_width(image) > 0 && vips_image_get_height(image) > 0;
    g_object_unref(image);
    return sized;
}

std::string VipsImageLibrary::refusal(const QString& source, ImageFormat format)
{
    if (!started())
        return "the image library could not be started";
    return vips_encoding::refusal(source, format);
}

EncodeOutcome VipsImageLibrary::encode(const QString& source, const QString& temporary, const QString& target,
                                       const EncodePlan& plan, const ImageEncodeOptions& options)
{
    if (!started())
        return {false, "the image library could not be started"};
    return vips_encoding::encode(source, temporary, target, plan, options);
}

void VipsImageLibrary::release_thread()
{
    // Only a started libvips has per-thread state; asking one that never started crashes.
    if (started())
        vips_thread_shutdown();
}

} // namespace korvane

korvane::ImageLibrary* korvane_image_library()
{
    static korvane::VipsImageLibrary library;
    return &library;
}
