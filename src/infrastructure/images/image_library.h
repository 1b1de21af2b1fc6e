#pragma once

#include "infrastructure/images/image_encoder.h"
#include "infrastructure/images/image_probe.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <utility>

namespace korvane {

// The encoder an output is written with.
enum class ImageFormat { JPEG, PNG, WEBP, TIFF, GIF, BMP };

// How a source is to be written: the encoder, and whether its EXIF block may go along
// (the JPEG outputs of JPEG sources or of a conversion).
struct EncodePlan {
    ImageFormat format = ImageFormat::JPEG;
    bool exif_allowed = false;
};

// What became of one picture written by the image library.
struct EncodeOutcome {
    bool written = false;
    // Why it was not written, in words that name only the files of this call; empty when
    // the library's own lines were lost and the caller is to tell the likely cause.
    std::string cause;
    bool resized = false;
    // The source carried EXIF, XMP or IPTC data that the output leaves out.
    bool dropped_metadata = false;
};

// Everything the program asks of libvips. libvips and the hundred libraries under it take
// longer to load than most commands take to run, so they live in a module of their own
// that is loaded the first time a picture is looked at; a scan of plain files, a download
// and the window's first paint never wait for them. Calls never throw; each may come
// from any thread.
class ImageLibrary {
public:
    ImageLibrary() = default;
    virtual ~ImageLibrary() = default;
    ImageLibrary(const ImageLibrary&) = delete;
    ImageLibrary& operator=(const ImageLibrary&) = delete;

    // libvips is started with this program's policy; false when it could not be.
    virtual bool started() = 0;
    // (width, height) from the file's header, no pixel decoded; (0, 0) when it is no picture.
    virtual std::pair<int, int> header_size(const QString& path) = 0;
    // The 32 x 32 grey square of the perceptual hash; absent when the file cannot be fully
    // decoded.
    virtual std::optional<PhashGrid> grey_grid(const QString& path, PhashDecode decode) = 0;
    // True when the bytes are a picture a loader accepts, with a size.
    virtual bool holds_picture(const QByteArray& bytes) = 0;
    // Why the source cannot be encoded as `format` (not a picture, a frame over the pixel
    // limits), read from its header alone; empty when it can.
    virtual std::string refusal(const QString& source, ImageFormat format) = 0;
    // Decodes the source once and writes it to `temporary` as the plan says; `target` is
    // the name the caller will give the result, used in place of `temporary` in messages.
    virtual EncodeOutcome encode(const QString& source, const QString& temporary, const QString& target,
                                 const EncodePlan& plan, const ImageEncodeOptions& options) = 0;
    // Frees what libvips keeps for the calling thread.
    virtual void release_thread() = 0;
};

// The library, loaded on the first call from beside the executable (or from the build's
// bin folder beside the tests' own); null when it cannot be loaded, and then every
// picture is unreadable.
ImageLibrary* image_library();

} // namespace korvane

// The module's one entry point.
extern "C" korvane::ImageLibrary* korvane_image_library();
