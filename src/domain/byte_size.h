#pragma once

#include <QString>

namespace korvane {

// The two display variants differ only in their top unit: entities and the dashboard
// go up to PB, the progress panel and the history page stop at TB.
enum class ByteSizeTopUnit { TB, PB };

QString format_byte_size(double bytes, ByteSizeTopUnit top_unit);

} // namespace korvane
