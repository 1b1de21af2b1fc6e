#include "infrastructure/images/image_fit.h"

#include <algorithm>
#include <cmath>

namespace korvane {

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

} // namespace korvane
