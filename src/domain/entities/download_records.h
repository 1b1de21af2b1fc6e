#pragma once

#include "domain/json_map.h"

#include <functional>

namespace korvane {

// The engine's normalised progress for one transfer, handed to the caller of a download:
// "status", "progress" (0 to 100) and, while downloading, "downloaded_bytes",
// "total_bytes" (0 when unknown), "speed" and "eta" (the engine's own texts).
using DownloadProgressRecord = JsonMap;
using DownloadProgressCallback = std::function<void(const DownloadProgressRecord&)>;

// What a finished download gives: "title", "platform", "filepath" (final, absolute),
// "file_size" (bytes, 0 when it cannot be measured) and "url" (as requested).
using DownloadResultMap = JsonMap;

// A flag the caller owns and the engine polls (cancel, pause); must be safe to call from
// the downloading thread.
using FlagCheck = std::function<bool()>;

} // namespace korvane
