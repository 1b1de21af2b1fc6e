#pragma once

#include "domain/entities/download_records.h"
#include "domain/entities/media_info.h"
#include "domain/entities/media_quality_option.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

// Pure readers of what yt-dlp prints: information records, progress lines and error
// output. No process is run here, so every rule is tested with small captured records.
namespace korvane::info_records {

// Builds the quality list of one media record; the engine passes the real builder, which
// asks whether FFmpeg works.
using QualityBuilder = std::function<QVector<MediaQualityOption>(const nlohmann::json&)>;

// yt-dlp's standard output of a -J run: none for empty output or "null". Throws UserError
// when the text is not a JSON record.
std::optional<nlohmann::json> parse_record(const QByteArray& text);

// "extractor_key", else "extractor", else "unknown"; underscores become spaces; every
// letter that starts a word is upper case and every other letter lower case.
QString platform_name(const nlohmann::json& record);

// The page of one playlist entry: its own URL (relative ones resolved against the playlist),
// else a YouTube watch page built from its id on YouTube playlists, else the playlist URL.
QString resolve_entry_url(const nlohmann::json& entry, const QString& playlist_url);

bool is_playlist_record(const nlohmann::json& record);

// One media item; `url` is the last choice for the item's page.
MediaInfo parse_single(const nlohmann::json& record, const QString& url, const QualityBuilder& qualities);

// A playlist (flat entries without qualities, entries with formats as single items) or one
// item. Throws UserError "No media information returned." for a null record.
MediaInfo parse_info(const nlohmann::json& record, const QString& url, const QualityBuilder& qualities);

// Reads the full record of one entry's page; none when the engine gave no record. Throws
// when the engine fails.
using EntryFetcher = std::function<std::optional<nlohmann::json>(const QString& entry_url)>;

// The qualities of the first entry, in order, whose page can be read in full; entries without
// a URL are skipped, and a failing entry is logged and passed over unless `stop` (checked
// after each failure) answers true, in which case its error leaves. Empty when none can be read.
QVector<MediaQualityOption> qualities_from_first_entry(const QVector<MediaInfo>& entries, const EntryFetcher& fetch,
                                                       const QualityBuilder& qualities,
                                                       const std::function<bool()>& stop = {});

// The caller's progress record made from one engine progress status.
DownloadProgressRecord normalize_progress(const nlohmann::json& status);

// The normalised record of one line of standard output, when it is one of our progress
// lines (see ytdlp_command::PROGRESS_MARKER) holding a JSON object; none otherwise.
std::optional<DownloadProgressRecord> progress_from_line(const QByteArray& line);

// The path the output template gave for a downloaded record: its "_filename", else that of
// its first requested download; empty when the record names none.
QString prepared_path(const nlohmann::json& record);

// How well a format suits the player; -1 when it cannot be used at all.
int score_format(const nlohmann::json& format, bool audio_only);

// The best-scoring format's "url" (the engine's order breaks ties), else the record's own
// "url". Throws UserError "No direct stream URL found for this media.".
QString pick_playable_url(const nlohmann::json& record, bool audio_only);

// A line of yt-dlp's error output without its request to report the issue to yt-dlp.
QString without_report_request(const QString& line);

// The text a failed yt-dlp run leaves for the user: its "ERROR:" lines, else all of its
// error output, else a line naming the exit status; never yt-dlp's request to report it.
QString engine_error_text(const QByteArray& standard_error, int exit_code);

} // namespace korvane::info_records
