#pragma once

#include "domain/download_status.h"

#include <QString>

#include <cstdint>

namespace korvane {

struct DownloadRequestOutcome;
struct MediaInfo;

// The texts the Download Center shows for sizes, times, statuses and analysed media.
namespace download_texts {

// "-" for 0 or less; else the value in the largest of B, KB, MB, GB, TB that keeps it
// at 1024 or less, with one decimal ("1.5 KB").
QString byte_text(std::int64_t bytes);
// "-" for 0 or less; "{h}:{mm}:{ss}" from one hour on, else "{m}:{ss}".
QString duration_text(std::int64_t seconds);
// One readable line of an engine's error: its first line without the "ERROR:" mark, the
// extractor's "[name] id:" tag or a Python class name ("yt_dlp.utils.DownloadError:"),
// cut to `length` characters with "…".
QString error_line(const QString& error, int length);
// The status value with its first letter upper-case ("Downloading").
QString status_text(DownloadStatus status);
// "Title: ...", "Duration: ...", "Channel: ...", "Platform: ..." on four lines.
QString media_text(const MediaInfo& info);
// What a click on Download did, for the tab's status line: what was queued and where,
// what the media library already had, and any quality fallback. `what` names the item
// ("“Title” (720p)") for a single download; empty for a playlist.
QString outcome_text(const DownloadRequestOutcome& outcome, const QString& what);

} // namespace download_texts
} // namespace korvane
