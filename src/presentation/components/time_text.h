#pragma once

#include "domain/json_map.h"

#include <QString>

namespace korvane {

// "{h}h {m}m {s}s", dropping leading zero parts; "-" for an empty or non-numeric value;
// a text value is shown as it stands.
QString time_text(const JsonMap& seconds);

// How a record value reads in the panel: texts unchanged, whole numbers without a
// fraction, other numbers in their shortest exact form.
QString value_text(const JsonMap& value);

} // namespace korvane
