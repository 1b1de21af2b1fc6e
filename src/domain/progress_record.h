#pragma once

#include "domain/json_map.h"

#include <QMetaType>

namespace korvane {

// A flat map of named values (percentages, byte counts, seconds, preformatted texts) that
// workers and pages report and the progress panel shows. Member order is kept.
using ProgressRecord = JsonMap;

} // namespace korvane

Q_DECLARE_METATYPE(korvane::ProgressRecord)
