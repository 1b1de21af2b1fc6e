#pragma once

#include "infrastructure/images/image_fit.h"
#include "infrastructure/images/image_limits.h"

#include <QString>

#include <cstdint>
#include <utility>

namespace korvane {

// How a compression run re-encodes each picture; taken from the settings of the run.
struct ImageEncodeOptions {
    int quality = 85;
    int png_compression = 6;
    bool resize_enabled = false;
    int max_width = 1920;
    int max_height = 1080;
    // "Convert PNG to JPG": every source, whatever its format, is written as JPEG.
    bool convert_to_jpeg = false;
    // Passes the EXIF block on; only JPEG outputs carry it.
    bool keep_metadata = true;
};

// The name a source is written under in the output folder: JPEG outputs end in .jpg
// (.jpeg sources, HEIC sources and, with `convert_to_jpeg`, every source); other names
// keep their extension.
QString compressed_file_name(const QString& source_name, bool convert_to_jpeg);

// Decodes `source` once and writes it to `target`, whose folder must exist, with the
// encoder its kind asks for. The output is encoded into a hidden, claimed name beside the
// target and only then put in place: a failure never leaves a partial file under the
// target name, and whatever stood under the target name (an earlier output, a user's
// file, the source itself) goes to the trash first. When a re-encoding in the same format,
// at the same size and with no metadata to drop comes out no smaller than the source, the
// output is the source's own bytes (and a source that is its own target is left alone). Pictures over the pixel
// limits above fail before any pixel is decoded. Returns the size of the file now under
// the target name. Throws std::runtime_error with the reason, which names no working
// file and no other picture's trouble; thread-safe (one picture per calling thread).
std::int64_t encode_image(const QString& source, const QString& target, const ImageEncodeOptions& options);

// Frees what the image library keeps for the calling thread; for threads that called
// encode_image and are about to end.
void release_encoder_thread();

} // namespace korvane
