/*
 * Lists the qualities a media item can be downloaded in, and later fits the chosen one to FFmpeg's
 * state at that moment. build_qualities_from_info collects heights through format_height and
 * is_video_format and closes the list with audio; resolve_quality_for_download rewrites the
 * choice's selector or falls back to a single-file quality. The overloads without the flag ask
 * app_paths and pass the answer on, so the logic itself takes FFmpeg's state as an argument.
 * Record members may be missing or of another type, so types are tested before values are read.
 */
#include "infrastructure/ytdlp/quality.h"

#include "infrastructure/app_paths.h"
#include "infrastructure/ytdlp/formats.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>

namespace korvane::quality {
namespace {

// The whole trimmed text must be an integer that fits an int: " 720 " gives 720, while "720p" and
// an empty text give none.
std::optional<int> integer_from_text(const QString& text)
{
    bool ok = false;
    const int number = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

// The engine's numbers may come as integers, as real numbers (the fraction is dropped) or
// as texts holding an integer. Anything else is not a number.
std::optional<int> integer_from_json(const nlohmann::json& value)
{
    if (value.is_number_integer()) {
        // Read as 64 bits and compared before narrowing, so 5000000000 gives none instead of a
        // wrapped height.
        const auto number = value.get<std::int64_t>();
        if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
            return std::nullopt;
        return static_cast<int>(number);
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // Casting a double that int cannot hold is undefined, so NaN, infinities and sizes from
        // 2147483647 up are refused first. 1079.9 passes and becomes 1079.
        if (!std::isfinite(number) || std::abs(number) >= static_cast<double>(std::numeric_limits<int>::max()))
            return std::nullopt;
        return static_cast<int>(number);
    }
    if (value.is_string())
        return integer_from_text(QString::fromStdString(value.get<std::string>()));
    return std::nullopt;
}

// Null, 0, 0.0, an empty text and false all mean that the height is unknown, which sends
// format_height on to "resolution".
bool is_zero_or_missing(const nlohmann::json& value)
{
    return value.is_null() || (value.is_number() && value.get<double>() == 0.0)
           || (value.is_string() && value.get<std::string>().empty()) || (value.is_boolean() && !value.get<bool>());
}

// Label and selector both follow from the height: 720 gives "720p". requires_ffmpeg records
// FFmpeg's state when the option is built, not something read from the format.
MediaQualityOption video_option(int height, bool ffmpeg_available)
{
    return MediaQualityOption{QString::number(height) + QLatin1Char('p'), height,
                              formats::video_format_selector(height, ffmpeg_available), MediaDownloadType::VIDEO,
                              ffmpeg_available};
}

// The missing height is what resolve_quality_for_download later takes as "any height will do".
MediaQualityOption best_video_option(bool ffmpeg_available)
{
    return MediaQualityOption{formats::BEST_VIDEO_LABEL, std::nullopt,
                              formats::best_video_format_selector(ffmpeg_available), MediaDownloadType::VIDEO,
                              ffmpeg_available};
}

// A format that may hold video but does not say how tall: its codec is not known to be
// "none" (a plain file's only format names no codec at all).
bool may_be_video_of_unknown_height(const nlohmann::json& format)
{
    if (!format.is_object() || format_height(format))
        return false;
    // Looser than is_video_format, which wants a named codec. A format with "vp9" and no height
    // passes both tests: it sets the unmeasured flag but adds no height.
    const auto vcodec = format.find("vcodec");
    return vcodec == format.end() || !vcodec->is_string() || vcodec->get<std::string>() != "none";
}

// Marked as needing FFmpeg whatever its state, because the audio download is converted to MP3.
MediaQualityOption audio_option()
{
    return MediaQualityOption{formats::AUDIO_LABEL, std::nullopt, formats::DEFAULT_AUDIO_FORMAT,
                              MediaDownloadType::AUDIO, true};
}

} // namespace

std::optional<int> format_height(const nlohmann::json& format)
{
    if (!format.is_object())
        return std::nullopt;
    const auto height = format.find("height");
    if (height != format.end() && !is_zero_or_missing(*height)) {
        // A height that cannot be read does not end the search; "resolution" still gets its turn.
        if (const auto number = integer_from_json(*height))
            return number;
    }
    const auto resolution = format.find("resolution");
    if (resolution != format.end() && resolution->is_string()) {
        const QString text = QString::fromStdString(resolution->get<std::string>());
        // "1920x1080" gives 1080, the part after the first "x". A text such as "audio only" has no
        // "x" and gives none.
        if (text.contains(QLatin1Char('x')))
            return integer_from_text(text.section(QLatin1Char('x'), 1, 1));
    }
    return std::nullopt;
}

bool is_video_format(const nlohmann::json& format)
{
    if (!format.is_object())
        return false;
    const auto vcodec = format.find("vcodec");
    if (vcodec == format.end() || !vcodec->is_string())
        return false;
    const std::string codec = vcodec->get<std::string>();
    return !codec.empty() && codec != "none";
}

QVector<MediaQualityOption> build_qualities_from_info(const nlohmann::json& info)
{
    return build_qualities_from_info(info, app_paths::is_ffmpeg_available());
}

QVector<MediaQualityOption> build_qualities_from_info(const nlohmann::json& info, bool ffmpeg_available)
{
    // The set drops duplicates and iterates in rising order: formats of 1080, 720 and 1080 yield
    // "720p", then "1080p".
    std::set<int> heights;
    // Video the engine cannot measure is still video: a plain .webm link must not be
    // offered as audio only.
    bool unmeasured_video = false;
    const auto look_at = [&](const nlohmann::json& format) {
        if (may_be_video_of_unknown_height(format))
            unmeasured_video = true;
        if (!is_video_format(format))
            return;
        const std::optional<int> height = format_height(format);
        if (height && *height > 0)
            heights.insert(*height);
    };
    if (info.is_object()) {
        const auto formats = info.find("formats");
        // An empty format list is treated like a missing one, and the record itself is examined.
        if (formats != info.end() && formats->is_array() && !formats->empty()) {
            for (const nlohmann::json& format : *formats)
                look_at(format);
        } else {
            // A record without a format list describes its one file itself.
            look_at(info);
        }
    }
    QVector<MediaQualityOption> options;
    // Two more than the heights: room for the best-video and audio entries.
    options.reserve(static_cast<int>(heights.size()) + 2);
    for (const int height : heights)
        options.append(video_option(height, ffmpeg_available));
    // Last among the videos: the choice a list selects first.
    if (unmeasured_video)
        options.append(best_video_option(ffmpeg_available));
    // Added even when the record is not an object, so the list is never empty.
    options.append(audio_option());
    return options;
}

ResolvedQuality resolve_quality_for_download(const MediaQualityOption& quality,
                                             const QVector<MediaQualityOption>& available)
{
    return resolve_quality_for_download(quality, available, app_paths::is_ffmpeg_available());
}

ResolvedQuality resolve_quality_for_download(const MediaQualityOption& quality,
                                             const QVector<MediaQualityOption>& available, bool ffmpeg_available)
{
    if (quality.media_type == MediaDownloadType::AUDIO) {
        // Audio has no fallback: without FFmpeg there is neither an option nor a message.
        if (ffmpeg_available)
            return {quality, std::nullopt};
        return {std::nullopt, std::nullopt};
    }

    if (!quality.height) {
        // Any height will do: without FFmpeg the best single file.
        MediaQualityOption rebuilt = quality;
        rebuilt.format_selector = formats::best_video_format_selector(ffmpeg_available);
        rebuilt.requires_ffmpeg = ffmpeg_available;
        return {rebuilt, std::nullopt};
    }
    if (!quality.requires_ffmpeg || ffmpeg_available) {
        MediaQualityOption rebuilt = quality;
        // The selector is rebuilt because the stored one reflects FFmpeg's state when the list was
        // made, which may have changed since.
        rebuilt.format_selector = formats::video_format_selector(quality.height.value_or(0), ffmpeg_available);
        return {rebuilt, std::nullopt};
    }

    // The chosen quality needs a merge that cannot happen now: fall back to the tallest
    // single-file quality that is not taller.
    const int limit = quality.height.value_or(0);
    const MediaQualityOption* fallback = nullptr;
    // With a limit of 1080 and single-file options of 360, 720 and 1440, 1440 is skipped as too
    // tall and 720 wins over 360. The strict comparison keeps the first of equal heights.
    for (const MediaQualityOption& option : available) {
        if (option.media_type != MediaDownloadType::VIDEO || !option.height || option.requires_ffmpeg
            || *option.height > limit)
            continue;
        if (fallback == nullptr || *option.height > *fallback->height)
            fallback = &option;
    }
    if (fallback == nullptr)
        return {std::nullopt, std::nullopt};

    // Copied out, since fallback points into the caller's list. The message names both qualities,
    // for example "1080p" as the wish and "720p" as the replacement.
    const MediaQualityOption chosen{fallback->label, fallback->height,
                                    formats::video_format_selector(*fallback->height, false), MediaDownloadType::VIDEO,
                                    false};
    return {chosen, quality.label + QStringLiteral(" requires FFmpeg to merge streams. Using progressive ")
                        + chosen.label + QStringLiteral(" instead.")};
}

} // namespace korvane::quality
