#pragma once

#include <utility>

namespace korvane {

// The frame after resizing: unchanged when it fits within the limits, else both sides
// times the smaller of the two ratios, cut to whole pixels (never below one). Never
// enlarges.
std::pair<int, int> fit_within(int width, int height, int max_width, int max_height);

} // namespace korvane
