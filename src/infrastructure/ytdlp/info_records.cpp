/*
 * Turns yt-dlp's JSON output and error text into the program's own media, progress and message
 * values. parse_record reads the printed text, and parse_info turns such a record into one item or
 * a playlist, using parse_single for entries that carry formats. Progress lines go through
 * progress_from_line to normalize_progress. Playback addresses are chosen separately, by scoring
 * each format of a record. Nothing is kept between calls, so the functions need no set order
 * beyond passing one's result to the next.
 */
#include "infrastructure/ytdlp/info_records.h"

#include "infrastructure/ytdlp/record_text.h"

#include "domain/byte_size.h"
#include "domain/user_error.h"
#include "infrastructure/ytdlp/ytdlp_command.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <vector>

namespace korvane::info_records {
namespace {

Q_LOGGING_CATEGORY(records_log, "korvane.downloads", QtWarningMsg)

using Json = nlohmann::json;

using record_text::member;
using record_text::text;
using record_text::text_of;

// The first of the keys with a non-empty text.
QString first_text(const Json& object, std::initializer_list<const char*> keys)
{
    // An empty text counts as missing, so an empty "webpage_url" still lets "url" be used.
    for (const char* key : keys) {
        QString value = text(object, key);
        if (!value.isEmpty())
            return value;
    }
    return {};
}

// A whole number with any fraction dropped; 0 for missing, null, non-numbers and values
// that do not fit.
qint64 whole(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    if (!value || !value->is_number())
        return 0;
    if (value->is_number_integer())
        return value->get<qint64>();
    // Converting a double outside the range of qint64 is undefined behaviour, so infinity, NaN and
    // anything beyond 9.0e18, a little under the limit of about 9.22e18, become 0. The cast cuts
    // toward zero: 12.9 gives 12 and -12.9 gives -12.
    const double number = value->get<double>();
    if (!std::isfinite(number) || std::fabs(number) > 9.0e18)
        return 0;
    return static_cast<qint64>(number);
}

// The transfer's speed and time left in the program's own style ("477.1 KB/s", "1:05"), from
// the engine's numbers; its console texts ("477.11KiB/s", "00:01:05") when it gives none.
QString speed_text(const Json& status)
{
    // A speed below one byte per second is cut to 0 and so takes the engine's text as well.
    const qint64 bytes_per_second = whole(status, "speed");
    if (bytes_per_second > 0)
        return format_byte_size(static_cast<double>(bytes_per_second), ByteSizeTopUnit::TB) + QStringLiteral("/s");
    return text(status, "_speed_str").trimmed();
}

QString eta_text(const Json& status)
{
    const Json* value = member(status, "eta");
    if (!value || !value->is_number())
        return text(status, "_eta_str").trimmed();
    // A negative estimate counts as 0. 65 seconds gives "1:05" and 3725 gives "1:02:05"; the
    // leading part is not padded.
    const qint64 seconds = std::max<qint64>(whole(status, "eta"), 0);
    const auto two_digits = [](qint64 part) { return QStringLiteral("%1").arg(part, 2, 10, QLatin1Char('0')); };
    if (seconds < 3600)
        return QStringLiteral("%1:%2").arg(seconds / 60).arg(two_digits(seconds % 60));
    return QStringLiteral("%1:%2:%3").arg(seconds / 3600).arg(two_digits(seconds / 60 % 60), two_digits(seconds % 60));
}

// A count of bytes or a score term: what the engine knows to be a size can be neither
// negative nor large enough that adding a few of them overflows.
qint64 bounded(qint64 value) { return std::clamp<qint64>(value, 0, qint64{1} << 50); }

// A title the record may leave out: a missing or null member gives the fallback.
QString text_or(const Json& object, const char* key, const QString& fallback)
{
    const Json* value = member(object, key);
    return value ? text_of(*value) : fallback;
}

bool is_youtube_url(const QString& url)
{
    return url.contains(QLatin1String("youtube")) || url.contains(QLatin1String("youtu.be"));
}

} // namespace

std::optional<nlohmann::json> parse_record(const QByteArray& text)
{
    const QByteArray trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // The last argument turns parser exceptions off: bad text comes back as a discarded value,
    // which becomes a UserError below instead of a JSON library error.
    Json record = Json::parse(trimmed.constBegin(), trimmed.constEnd(), nullptr, false);
    if (record.is_discarded())
        throw UserError(QStringLiteral("yt-dlp returned a record that could not be read."));
    if (record.is_null())
        return std::nullopt;
    return record;
}

QString platform_name(const nlohmann::json& record)
{
    QString name = first_text(record, {"extractor_key", "extractor"});
    if (name.isEmpty())
        name = QStringLiteral("unknown");
    name.replace(QLatin1Char('_'), QLatin1Char(' '));
    // Any character that is not a letter ends a word, digits included: "youtube_tab" becomes
    // "Youtube Tab", "YouTube" becomes "Youtube" and "abc7news" becomes "Abc7News".
    bool after_letter = false;
    for (QChar& character : name) {
        if (character.isLetter()) {
            character = after_letter ? character.toLower() : character.toUpper();
            after_letter = true;
        } else {
            after_letter = false;
        }
    }
    return name;
}

QString resolve_entry_url(const nlohmann::json& entry, const QString& playlist_url)
{
    QString value = first_text(entry, {"webpage_url", "url"});
    // Whatever does not begin with "http" is treated as relative: for a playlist at /list/a, the
    // value "b" becomes /list/b on the same host.
    if (!value.isEmpty() && !value.startsWith(QLatin1String("http")))
        value = QUrl(playlist_url).resolved(QUrl(value)).toString();
    if (value.isEmpty()) {
        const QString id = text(entry, "id");
        if (!id.isEmpty()) {
            if (is_youtube_url(playlist_url)) {
                QUrl watch(QStringLiteral("https://www.youtube.com/watch"));
                QUrlQuery query;
                query.addQueryItem(QStringLiteral("v"), id);
                watch.setQuery(query);
                value = watch.toString();
            } else {
                value = playlist_url;
            }
        }
    }
    return value.isEmpty() ? playlist_url : value;
}

bool is_playlist_record(const nlohmann::json& record)
{
    // Either sign is enough. A record typed as a playlist counts even without entries, while any
    // other record counts only when its entries array holds something.
    if (text(record, "_type") == QLatin1String("playlist"))
        return true;
    const Json* entries = member(record, "entries");
    return entries && entries->is_array() && !entries->empty();
}

MediaInfo parse_single(const nlohmann::json& record, const QString& url, const QualityBuilder& qualities)
{
    MediaInfo info;
    // Calling an empty std::function throws, so a missing builder is tested for and gives an empty
    // quality list.
    info.qualities = qualities ? qualities(record) : QVector<MediaQualityOption>{};
    info.url = first_text(record, {"webpage_url", "original_url"});
    if (info.url.isEmpty())
        info.url = url;
    info.title = text_or(record, "title", QStringLiteral("Unknown"));
    info.platform = platform_name(record);
    info.duration = whole(record, "duration");
    info.channel = first_text(record, {"uploader", "channel"});
    info.thumbnail_url = text(record, "thumbnail");
    return info;
}

MediaInfo parse_info(const nlohmann::json& record, const QString& url, const QualityBuilder& qualities)
{
    // An empty object is refused like null; otherwise it would pass as an item made of nothing but
    // fallback values.
    if (record.is_null() || (record.is_object() && record.empty()))
        throw UserError(QStringLiteral("No media information returned."));
    if (!is_playlist_record(record))
        return parse_single(record, url, qualities);

    // Relative entry addresses are resolved against the page the record names, or the requested
    // address when it names none. The playlist's own url stays the requested one either way.
    QString base_url = text(record, "webpage_url");
    if (base_url.isEmpty())
        base_url = url;
    const QString platform = platform_name(record);
    const QString channel = text(record, "uploader");
    const QString thumbnail = text(record, "thumbnail");

    MediaInfo playlist;
    playlist.url = url;
    playlist.title = text_or(record, "title", QStringLiteral("Playlist"));
    playlist.platform = platform;
    playlist.channel = channel;
    playlist.thumbnail_url = thumbnail;
    playlist.is_playlist = true;
    playlist.playlist_title = playlist.title;

    // A record typed as a playlist but lacking an entries array still returns its title and other
    // header fields, with an empty list.
    const Json* entries = member(record, "entries");
    if (entries && entries->is_array()) {
        for (const Json& entry : *entries) {
            // Null and empty entries are dropped, so an entry's position in the result can differ
            // from its position in the record.
            if (!entry.is_object() || entry.empty())
                continue;
            const QString entry_url = resolve_entry_url(entry, base_url);
            // A formats array, even an empty one, marks an entry to be read as a full item with
            // its own platform and channel. A flat entry takes both from the playlist, and the
            // playlist's thumbnail when it has none.
            const Json* formats = member(entry, "formats");
            if (formats && formats->is_array()) {
                playlist.entries.append(parse_single(entry, entry_url, qualities));
                continue;
            }
            MediaInfo item;
            item.url = entry_url;
            item.title = text_or(entry, "title", QStringLiteral("Unknown"));
            item.platform = platform;
            item.duration = whole(entry, "duration");
            item.channel = channel;
            item.thumbnail_url = text(entry, "thumbnail");
            if (item.thumbnail_url.isEmpty())
                item.thumbnail_url = thumbnail;
            item.estimated_size = bounded(whole(entry, "filesize"));
            playlist.entries.append(item);
        }
    }
    // Clamping after every addition keeps the running total between 0 and 2^50 however long the
    // playlist is; a sum that would pass the limit stays at it.
    for (const MediaInfo& entry : playlist.entries)
        playlist.estimated_size = bounded(playlist.estimated_size + entry.estimated_size);
    return playlist;
}

QVector<MediaQualityOption> qualities_from_first_entry(const QVector<MediaInfo>& entries, const EntryFetcher& fetch,
                                                       const QualityBuilder& qualities,
                                                       const std::function<bool()>& stop)
{
    for (const MediaInfo& entry : entries) {
        if (entry.url.isEmpty())
            continue;
        try {
            // The first record obtained ends the search even if its quality list is empty. An
            // absent record moves on to the next entry, and so does a failure, including one
            // thrown by the builder, since it runs inside the try.
            if (const std::optional<Json> record = fetch(entry.url))
                return qualities ? qualities(*record) : QVector<MediaQualityOption>{};
        } catch (const std::exception& error) {
            // The bare throw passes the caught exception on with its original type. Without this
            // check a stop would be logged as one failed entry and the next page would be fetched.
            if (stop && stop())
                throw;
            qCWarning(records_log, "Could not fetch qualities for playlist entry: %s", error.what());
        }
    }
    return {};
}

DownloadProgressRecord normalize_progress(const nlohmann::json& status)
{
    DownloadProgressRecord record = DownloadProgressRecord::object();
    const QString state = text(status, "status");
    if (state == QLatin1String("downloading")) {
        // The exact total wins, and the estimate serves when that is missing or 0. 50 of 200 bytes
        // gives 25 percent; 210 of an estimated 200 gives 105, cut to 100. With no total the
        // percentage stays 0, which avoids a division by zero.
        qint64 total = whole(status, "total_bytes");
        if (total == 0)
            total = whole(status, "total_bytes_estimate");
        const qint64 downloaded = whole(status, "downloaded_bytes");
        record["status"] = "downloading";
        // An estimated total can be passed; the record promises a percentage all the same.
        const double percent = total != 0 ? static_cast<double>(downloaded) / static_cast<double>(total) * 100.0 : 0.0;
        record["progress"] = std::clamp(percent, 0.0, 100.0);
        record["downloaded_bytes"] = downloaded;
        record["total_bytes"] = total;
        record["speed"] = speed_text(status).toStdString();
        record["eta"] = eta_text(status).toStdString();
    } else if (state == QLatin1String("finished")) {
        // Byte counts, speed and time left are set only while downloading, so a reader must not
        // count on those members in other states.
        record["status"] = "finished";
        record["progress"] = 100.0;
    } else {
        // Any other state passes through under the engine's own name with no progress.
        record["status"] = state.toStdString();
        record["progress"] = 0.0;
    }
    return record;
}

std::optional<DownloadProgressRecord> progress_from_line(const QByteArray& line)
{
    const QByteArray& marker = ytdlp_command::PROGRESS_MARKER;
    // The marker may stand anywhere in the line; text before it is ignored, and what follows it
    // must be the JSON object.
    const int at = line.indexOf(marker);
    if (at < 0)
        return std::nullopt;
    const QByteArray body = line.mid(at + marker.size()).trimmed();
    const Json status = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    // Damaged JSON gives none, the same answer as a line without the marker, so it never raises an
    // error here.
    if (status.is_discarded() || !status.is_object())
        return std::nullopt;
    return normalize_progress(status);
}

QString prepared_path(const nlohmann::json& record)
{
    // The record's "_filename" comes first, then the first requested download that names a file,
    // where "_filename" again beats "filename". The record's own "filename" is the last choice.
    QString path = text(record, "_filename");
    if (!path.isEmpty())
        return path;
    const Json* downloads = member(record, "requested_downloads");
    if (downloads && downloads->is_array()) {
        for (const Json& download : *downloads) {
            path = first_text(download, {"_filename", "filename"});
            if (!path.isEmpty())
                return path;
        }
    }
    return text(record, "filename");
}

int score_format(const nlohmann::json& format, bool audio_only)
{
    if (text(format, "url").isEmpty())
        return -1;
    const QString vcodec = text(format, "vcodec");
    const bool has_video = !vcodec.isEmpty() && vcodec != QLatin1String("none");
    // Equal flags mean a mismatch: an audio request refuses a format with video, and a video
    // request refuses one without. A missing vcodec counts as no video.
    if (audio_only == has_video)
        return -1;
    // The terms simply add up, so a high bitrate can outweigh the bonuses. An mp4 over http with
    // sound, height 720 and an abr of 128 scores 1000 + 200 + 100 + 720 + 128 = 2148.
    qint64 score = 0;
    // The prefix also matches "https" and segmented kinds such as "http_dash_segments".
    if (text(format, "protocol").startsWith(QLatin1String("http")))
        score += 1000;
    const QString ext = text(format, "ext").toLower();
    if (ext == QLatin1String("mp4") || ext == QLatin1String("m4a"))
        score += 200;
    const QString acodec = text(format, "acodec");
    if (!audio_only && !acodec.isEmpty() && acodec != QLatin1String("none"))
        score += 100;
    score += bounded(whole(format, "height"));
    // The total bitrate stands in only when the audio bitrate is missing, zero or negative.
    qint64 bitrate = bounded(whole(format, "abr"));
    if (bitrate == 0)
        bitrate = bounded(whole(format, "tbr"));
    score += bitrate;
    // The sum is made in 64 bits and capped before narrowing, since terms near their limit of 2^50
    // would not fit an int. A usable format scores at least 0, which keeps it apart from the -1 of
    // a refused one.
    return static_cast<int>(std::clamp<qint64>(score, 0, 1'000'000'000));
}

QString pick_playable_url(const nlohmann::json& record, bool audio_only)
{
    struct Scored {
        int score;
        QString url;
    };
    std::vector<Scored> scored;
    const Json* formats = member(record, "formats");
    if (formats && formats->is_array()) {
        for (const Json& format : *formats)
            scored.push_back({score_format(format, audio_only), text(format, "url")});
    }
    // The sort must be stable: std::sort could swap formats of equal score and so change which
    // address is played.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const Scored& left, const Scored& right) { return left.score > right.score; });
    // Refused formats score -1 and sort last, so a negative front means that no format is usable
    // and the record's own address is tried.
    if (!scored.empty() && scored.front().score >= 0)
        return scored.front().url;
    QString own = text(record, "url");
    if (!own.isEmpty())
        return own;
    throw UserError(QStringLiteral("No direct stream URL found for this media."));
}

QString without_report_request(const QString& line)
{
    // yt-dlp ends many errors with a request to file a bug with yt-dlp, which a user of this
    // program cannot act on; it runs to the end of the line.
    static const QRegularExpression request(QStringLiteral("\\s*[;,.]?\\s*please report this issue\\b.*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    // "ERROR: No formats; please report this issue on ..." becomes "ERROR: No formats", with the
    // separator cut as well.
    QString cut = line;
    cut.remove(request);
    return cut;
}

QString engine_error_text(const QByteArray& standard_error, int exit_code)
{
    QStringList lines;
    // The cut must be made line by line: in its pattern the dot stops at a line break and the
    // dollar stands for the end of the text, so in joined text a request on a middle line would
    // stay.
    for (const QString& line : QString::fromUtf8(standard_error).split(QLatin1Char('\n')))
        lines << without_report_request(line);
    QString all = lines.join(QLatin1Char('\n')).trimmed();
    QStringList errors;
    for (const QString& line : lines) {
        // Trimming first lets an indented line count, and drops a carriage return at its end.
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("ERROR:")))
            errors << trimmed;
    }
    // One error line is enough to hide the rest: "WARNING: a" followed by "ERROR: b" leaves only
    // "ERROR: b".
    if (!errors.isEmpty())
        return errors.join(QLatin1Char('\n'));
    if (!all.isEmpty())
        return all;
    return QStringLiteral("yt-dlp failed with exit status %1.").arg(exit_code);
}

} // namespace korvane::info_records
