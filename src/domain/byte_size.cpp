#include "domain/byte_size.h"

#include <array>
#include <cstdio>

namespace korvane {

QString format_byte_size(double bytes, ByteSizeTopUnit top_unit)
{
    static constexpr std::array<const char*, 6> UNITS{"B", "KB", "MB", "GB", "TB", "PB"};
    const std::size_t last = top_unit == ByteSizeTopUnit::PB ? 5 : 4;
    double value = bytes;
    std::size_t unit = 0;
    while (value >= 1024.0 && unit < last) {
        value /= 1024.0;
        ++unit;
    }
    // An exact tie rounds to even (5.25 -> 5.2), as printf does with binary values.
    std::array<char, 64> digits{};
    std::snprintf(digits.data(), digits.size(), "%.1f", value);
    return QString::fromLatin1(digits.data()) + QLatin1Char(' ') + QLatin1String(UNITS.at(unit));
}

} // namespace korvane
