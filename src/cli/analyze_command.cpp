/*
 * Reads what one URL offers and prints it as a single JSON document on standard output. The
 * command line is parsed and checked first, then DownloadService does the reading, and the two
 * converters turn its result into JSON from the outside in: media, its qualities, then its
 * entries.
 */
#include "cli/analyze_command.h"

#include "application/services/download_service.h"
#include "cli/command.h"
#include "cli/command_line.h"
#include "domain/json_map.h"

#include <QCommandLineParser>

#include <cstdio>

namespace korvane::cli {
namespace {

JsonMap quality_json(const MediaQualityOption& option)
{
    JsonMap json = JsonMap::object();
    json["label"] = option.label.toStdString();
    // The key is present even without a height; its value is then null, so a reader can tell "no
    // height" from a number.
    json["height"] = option.height ? JsonMap(*option.height) : JsonMap();
    json["format_selector"] = option.format_selector.toStdString();
    json["media_type"] = to_text(option.media_type).toStdString();
    json["requires_ffmpeg"] = option.requires_ffmpeg;
    return json;
}

// Calls itself for each entry, so an entry has the same keys as the playlist around it. The
// recursion ends at media whose entries list is empty.
JsonMap media_info_json(const MediaInfo& info)
{
    JsonMap json = JsonMap::object();
    json["url"] = info.url.toStdString();
    json["title"] = info.title.toStdString();
    json["platform"] = info.platform.toStdString();
    json["duration"] = info.duration;
    json["channel"] = info.channel.toStdString();
    json["thumbnail_url"] = info.thumbnail_url.toStdString();
    json["qualities"] = JsonMap::array();
    for (const MediaQualityOption& option : info.qualities)
        json["qualities"].push_back(quality_json(option));
    json["is_playlist"] = info.is_playlist;
    json["playlist_title"] = info.playlist_title.toStdString();
    // Set to an array before the loop, so media without entries prints [] rather than lacking the
    // key.
    json["entries"] = JsonMap::array();
    for (const MediaInfo& entry : info.entries)
        json["entries"].push_back(media_info_json(entry));
    json["estimated_size"] = info.estimated_size;
    return json;
}

} // namespace

QString analyze_usage() { return QStringLiteral("usage: korvane-cli analyze [--playlist] URL"); }

QString analyze_help()
{
    return analyze_usage() + QStringLiteral(R"(

Reads what the URL offers through yt-dlp, without downloading, and prints it as JSON on
standard output: title, platform, duration, channel, thumbnail, the quality choices with
their format selectors, and for a playlist its entries.

  --playlist   read the URL as a playlist: its entries stay flat (title and address
               only), and the qualities come from the first entry that can be read

Put "--" before a URL that starts with "-".)");
}

int run_analyze(const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption playlist_option(QStringLiteral("playlist"));
    parser.addOption(playlist_option);
    parse_arguments(parser, QStringLiteral("analyze"), arguments);
    const QStringList urls = parser.positionalArguments();
    // Neither zero nor several URLs pass, which is what makes urls.first() below valid.
    if (urls.size() != 1)
        throw UsageError{QStringLiteral("give exactly one URL")};

    const DownloadService service;
    const MediaInfo info =
        parser.isSet(playlist_option) ? service.analyze_playlist(urls.first()) : service.analyze_single(urls.first());
    // Printed only once the whole result is there: an exception from the service leaves before
    // this line, with nothing on standard output.
    std::printf("%s\n", media_info_json(info).dump(2).c_str());
    return EXIT_OK;
}

} // namespace korvane::cli
