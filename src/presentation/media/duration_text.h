#pragma once

#include <QString>

#include <cstdint>

namespace korvane {

// "0:59", "10:00", "1:02:05"; 0 or less gives "0:00" and fractions are dropped.
QString format_duration(double seconds);

// The whole seconds of a player time in milliseconds; the clock shows no fractions.
constexpr std::int64_t whole_seconds(std::int64_t milliseconds) { return milliseconds / 1000; }

} // namespace korvane
