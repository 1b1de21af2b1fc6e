#pragma once

#include "infrastructure/images/image_library.h"

#include <QString>

#include <string>

// Decoding and encoding pictures with libvips, for the image module.
namespace korvane::vips_encoding {

// See ImageLibrary::refusal.
std::string refusal(const QString& source, ImageFormat format);

// See ImageLibrary::encode.
EncodeOutcome encode(const QString& source, const QString& temporary, const QString& target, const EncodePlan& plan,
                     const ImageEncodeOptions& options);

} // namespace korvane::vips_encoding
