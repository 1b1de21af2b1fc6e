#pragma once

#include <QRect>

#include <optional>

namespace korvane {

inline constexpr int MIN_WINDOW_WIDTH = 900;
inline constexpr int MIN_WINDOW_HEIGHT = 600;

// The main window's first geometry on a screen's available area: 85 % of the width (at
// least 900), the full height less 50, centred horizontally, 34 below the top. Without a
// screen only the size is known (1400 by 900).
QRect initial_window_geometry(const std::optional<QRect>& available_area);

} // namespace korvane
