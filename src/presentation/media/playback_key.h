#pragma once

#include "domain/entities/media_library_records.h"

#include <QString>

namespace korvane {

// "db:{id}" for a stored entry, "stream:{url}" for a transient one: every transient copy
// of one URL counts as the same track, so the playing mark falls on all of its rows.
QString playback_key(const MediaItem& item);

} // namespace korvane
