#pragma once

#include "domain/entities/app_settings.h"
#include "domain/media_download_type.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Every yt-dlp command line the program runs, built from plain values so that each one can
// be read in a test. The URL always comes last, after "--", so that a URL starting with "-"
// can never be taken for an option; "--ignore-config" keeps a configuration file in the
// user's folders from changing what we ask for.
namespace korvane::ytdlp_command {

// Starts every progress line the engine prints on standard output, so that the lines are
// told apart from the final record.
inline const QByteArray PROGRESS_MARKER = QByteArrayLiteral("[korvane-progress]");

inline const QString TITLE_TEMPLATE = QStringLiteral("%(title).200B [%(id)s].%(ext)s");
inline const QString ID_TEMPLATE = QStringLiteral("%(id)s.%(ext)s");

// Everything one download needs to know; the caller has already settled the folder, the
// FFmpeg location and whether a cookie file is used.
struct DownloadCommand {
    QString url;
    AppSettings settings;
    MediaDownloadType media_type = MediaDownloadType::VIDEO;
    std::optional<QString> format_selector;
    QString output_dir;
    std::optional<QString> ffmpeg_location;
    std::optional<QString> cookie_file;
    // "deno:/path" for --js-runtimes, for a yt-dlp that takes it (see download_tools).
    std::optional<QString> js_runtime;
};

// The switches every run starts with.
QStringList base_arguments(const std::optional<QString>& ffmpeg_location,
                           const std::optional<QString>& js_runtime = std::nullopt);

// The record of a URL without downloading: one item (no playlist), or a playlist with flat
// entries. Playlist entries are analysed with the playlist form too.
QStringList analyze_arguments(const QString& url, bool playlist, const std::optional<QString>& ffmpeg_location,
                              const std::optional<QString>& js_runtime = std::nullopt);

// The record from which a direct stream address is picked.
QStringList stream_arguments(const QString& url, const std::optional<QString>& ffmpeg_location,
                             const std::optional<QString>& js_runtime = std::nullopt);

// The absolute output template: the folder (its "%" escaped, so that a folder name is
// never read as a template field) joined with the template of the naming setting.
QString output_template(const QString& output_dir, bool keep_original_filename);

// Downloads, prints one progress line per engine report and the record afterwards.
QStringList download_arguments(const DownloadCommand& command);

} // namespace korvane::ytdlp_command
