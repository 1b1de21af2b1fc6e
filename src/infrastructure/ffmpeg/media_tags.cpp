/*
 * Starts ffprobe on one file and turns its JSON report into title, artist, length and audio and
 * video flags. A run that fails, or output that is not a JSON object, gives no value at all. A
 * missing stream list, duration or tag is milder: it leaves just that field at its default.
 */
#include "infrastructure/ffmpeg/media_tags.h"

#include "infrastructure/app_paths.h"
#include "infrastructure/filesystem/path_utils.h"
#include "infrastructure/process/child_process.h"
#include "infrastructure/ytdlp/record_text.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>

namespace korvane {
namespace {

constexpr std::chrono::seconds PROBE_TIMEOUT(15);

// Tag names differ in case between containers ("TITLE" in Matroska, "title" in MP3).
QString tag_of(const nlohmann::json& tags, const char* name)
{
    if (!tags.is_object())
        return {};
    // The first matching key with a text value wins; values of other types are passed over.
    for (const auto& [key, value] : tags.items()) {
        if (value.is_string() && QString::fromStdString(key).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return QString::fromStdString(value.get<std::string>()).trimmed();
    }
    return {};
}

} // namespace

std::optional<MediaTags> read_media_tags(const QString& path)
{
    const QString ffprobe = app_paths::get_ffprobe_path();
    if (ffprobe.isEmpty())
        return std::nullopt;
    ProcessRequest request;
    request.program = ffprobe;
    // The entry list limits the report to what is read below: duration, tags, stream types and the
    // cover picture mark.
    request.arguments = QStringList{
        QStringLiteral("-v"),
        QStringLiteral("error"),
        QStringLiteral("-show_entries"),
        QStringLiteral("format=duration:format_tags:stream=codec_type:stream_disposition=attached_pic"),
        QStringLiteral("-of"),
        QStringLiteral("json"),
        path_utils::path_for_subprocess(path),
    };
    request.timeout = PROBE_TIMEOUT;
    request.background = true;
    const ProcessResult result = run_process(request);
    if (!result.finished() || result.exit_code != 0)
        return std::nullopt;
    // The last argument turns exceptions off, so malformed output comes back as a discarded value,
    // which the next check catches.
    const nlohmann::json parsed = nlohmann::json::parse(result.standard_output.constData(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;

    MediaTags tags;
    if (const auto streams = parsed.find("streams"); streams != parsed.end() && streams->is_array()) {
        for (const nlohmann::json& stream : *streams) {
            const QString type = record_text::text(stream, "codec_type");
            // A cover picture is a video stream of one frame: the file is still audio.
            const auto disposition = stream.find("disposition");
            const bool cover =
                disposition != stream.end() && disposition->is_object() && disposition->value("attached_pic", 0) == 1;
            // The flags add up over all streams. A song with cover art has an audio stream and a
            // video stream marked attached_pic 1, which gives has_audio true and has_video false.
            tags.has_audio = tags.has_audio || type == QLatin1String("audio");
            tags.has_video = tags.has_video || (type == QLatin1String("video") && !cover);
        }
    }
    if (const auto format = parsed.find("format"); format != parsed.end() && format->is_object()) {
        bool ok = false;
        const double seconds = record_text::text(*format, "duration").toDouble(&ok);
        // Text that is no number, or a length that is not positive and finite, leaves the duration
        // at 0. Otherwise it is rounded to the nearest second: "215.6" becomes 216.
        if (ok && std::isfinite(seconds) && seconds > 0)
            tags.duration_seconds = static_cast<std::int64_t>(std::llround(seconds));
        if (const auto found = format->find("tags"); found != format->end()) {
            tags.title = tag_of(*found, "title");
            tags.artist = tag_of(*found, "artist");
            // The album artist stands in only when the artist tag is missing or blank after
            // trimming.
            if (tags.artist.isEmpty())
                tags.artist = tag_of(*found, "album_artist");
        }
    }
    return tags;
}

} // namespace korvane
