#pragma once

#include "infrastructure/images/image_probe.h"

#include <QString>

#include <optional>

namespace korvane::vips_grey_grid {

// The picture decoded top to bottom and reduced to the perceptual hash's grey square;
// absent when it cannot be opened or fully decoded. Never throws.
std::optional<PhashGrid> of(const QString& path, PhashDecode decode);

} // namespace korvane::vips_grey_grid
