#include "presentation/window_geometry.h"

#include <algorithm>
#include <cmath>

namespace korvane {

QRect initial_window_geometry(const std::optional<QRect>& available_area)
{
    if (!available_area)
        return QRect(0, 0, 1400, 900);
    const QRect& area = *available_area;
    const int width = std::max(MIN_WINDOW_WIDTH, static_cast<int>(area.width() * 0.85));
    const int height = area.height() - 50;
    // Floor division keeps a window wider than the area left of it, as the layout intends.
    const int x = area.left() + static_cast<int>(std::floor((area.width() - width) / 2.0));
    const int y = area.top() + 34;
    return QRect(x, y, width, height);
}

} // namespace korvane
