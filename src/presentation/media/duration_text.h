#pragma once

#include <QString>

#include <cstdint>

namespace korvane {

// "0:59", "10:00", "1:02:05"; 0 or less gives "0:00" and fractions are dropped.
QString format_duration(double seconds);

} // namespace korvane
