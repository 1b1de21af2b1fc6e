/*
 * Builds yt-dlp argument lists and starts no process itself. The analysis and download lists both
 * begin with base_arguments and end in with_url, so new options belong between the two. Optional
 * values that are missing or empty leave out their option as well, so no option is left without
 * its value.
 */
#include "infrastructure/ytdlp/ytdlp_command.h"

#include "infrastructure/ytdlp/formats.h"

#include <QDir>

namespace korvane::ytdlp_command {
namespace {

// "--" ends option parsing, so a URL that starts with "-" is not taken for an option. Nothing may
// be appended after this call.
QStringList with_url(QStringList arguments, const QString& url)
{
    arguments << QStringLiteral("--") << url;
    return arguments;
}

} // namespace

// "--ignore-config" keeps a yt-dlp configuration on the user's machine from changing the result,
// and "--no-color" keeps escape codes out of the text that is read back.
QStringList base_arguments(const std::optional<QString>& ffmpeg_location, const std::optional<QString>& js_runtime)
{
    QStringList arguments{QStringLiteral("--ignore-config"), QStringLiteral("--no-warnings"),
                          QStringLiteral("--no-color")};
    if (ffmpeg_location && !ffmpeg_location->isEmpty())
        arguments << QStringLiteral("--ffmpeg-location") << *ffmpeg_location;
    if (js_runtime && !js_runtime->isEmpty())
        arguments << QStringLiteral("--js-runtimes") << *js_runtime;
    return arguments;
}

QStringList analyze_arguments(const QString& url, bool playlist, const std::optional<QString>& ffmpeg_location,
                              const std::optional<QString>& js_runtime)
{
    QStringList arguments = base_arguments(ffmpeg_location, js_runtime);
    arguments << QStringLiteral("-J");
    // A flat playlist lists its entries without extracting each video. "--no-playlist" picks the
    // single video when a URL names both a video and a playlist.
    if (playlist)
        arguments << QStringLiteral("--flat-playlist") << QStringLiteral("--no-lazy-playlist");
    else
        arguments << QStringLiteral("--no-playlist");
    return with_url(arguments, url);
}

QStringList stream_arguments(const QString& url, const std::optional<QString>& ffmpeg_location,
                             const std::optional<QString>& js_runtime)
{
    return analyze_arguments(url, false, ffmpeg_location, js_runtime);
}

QString output_template(const QString& output_dir, bool keep_original_filename)
{
    QString folder = output_dir;
    // "%" opens a field in yt-dlp's templates, so a literal one is doubled: "D:/100% mix" becomes
    // "D:/100%% mix/". The file name part is added afterwards, because its fields must stay
    // active.
    folder.replace(QLatin1Char('%'), QStringLiteral("%%"));
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    return folder + (keep_original_filename ? TITLE_TEMPLATE : ID_TEMPLATE);
}

QStringList download_arguments(const DownloadCommand& command)
{
    const AppSettings& settings = command.settings;
    const bool audio = command.media_type == MediaDownloadType::AUDIO;
    QStringList arguments = base_arguments(command.ffmpeg_location, command.js_runtime);
    // "-J" alone would only simulate, and quietly; "--no-simulate" makes it download too, and
    // "--progress" brings the progress output back. The marker and "--newline" put each report on
    // a line that can be told apart from the JSON record.
    arguments << QStringLiteral("--no-simulate") << QStringLiteral("-J") << QStringLiteral("--progress")
              << QStringLiteral("--newline") << QStringLiteral("--progress-template")
              << QStringLiteral("download:") + QString::fromLatin1(PROGRESS_MARKER) + QStringLiteral(" %(progress)j");
    arguments << QStringLiteral("-o") << output_template(command.output_dir, settings.download_keep_original_filename);
    arguments << (settings.download_overwrite_existing ? QStringLiteral("--force-overwrites")
                                                       : QStringLiteral("--no-overwrites"));
    arguments << QStringLiteral("--no-playlist");
    const QString selector = command.format_selector && !command.format_selector->isEmpty()
                                 ? *command.format_selector
                                 : (audio ? formats::DEFAULT_AUDIO_FORMAT : formats::DEFAULT_VIDEO_FORMAT);
    arguments << QStringLiteral("-f") << selector;
    if (audio) {
        arguments << QStringLiteral("-x") << QStringLiteral("--audio-format") << QStringLiteral("mp3")
                  << QStringLiteral("--audio-quality") << QStringLiteral("192K");
    } else {
        // The merge format applies when separate streams are joined; the remux covers a single
        // file that arrives in another container.
        arguments << QStringLiteral("--merge-output-format") << formats::MERGE_OUTPUT_FORMAT
                  << QStringLiteral("--remux-video") << QStringLiteral("mp4");
    }
    if (settings.download_embed_metadata)
        arguments << QStringLiteral("--embed-metadata");
    if (settings.download_embed_thumbnail)
        arguments << QStringLiteral("--embed-thumbnail");
    if (settings.download_subtitles) {
        arguments << QStringLiteral("--embed-subs") << QStringLiteral("--write-subs") << QStringLiteral("--sub-langs")
                  << settings.download_subtitle_language;
    }
    // Cookies need both the setting and a non-empty path.
    if (settings.download_use_cookies && command.cookie_file && !command.cookie_file->isEmpty())
        arguments << QStringLiteral("--cookies") << *command.cookie_file;
    if (settings.download_speed_limit_kbps > 0) {
        // yt-dlp takes a plain number as bytes per second, so 500 becomes "512000". Widening comes
        // before the multiplication, as 3000000 * 1024 would overflow an int. A limit of 0 or less
        // adds no option.
        arguments << QStringLiteral("--limit-rate")
                  << QString::number(static_cast<qint64>(settings.download_speed_limit_kbps) * 1024);
    }
    return with_url(arguments, command.url);
}

} // namespace korvane::ytdlp_command
