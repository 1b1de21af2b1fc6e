/*
 * Turns a downloaded file into an MP4 with H.264 video and AAC audio, or hands back its path when
 * it already is one. ensure_editor_compatible_mp4 probes both streams, compares the codec names
 * with two short lists, and transcodes into a temporary sibling file that takes the final name
 * once FFmpeg has succeeded. record_is_editor_ready answers the same question from the engine's
 * record without starting a process; its codec texts pass through codec_family first, because they
 * may carry profile suffixes that FFprobe's names lack. No state is kept between calls.
 */
#include "infrastructure/ytdlp/premiere_compat.h"

#include "infrastructure/app_paths.h"
#include "infrastructure/filesystem/native_path.h"
#include "infrastructure/filesystem/path_utils.h"
#include "infrastructure/process/child_process.h"
#include "infrastructure/ytdlp/record_text.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <chrono>
#include <future>

namespace korvane::premiere_compat {
namespace {

// Diagnostics stay quiet unless QT_LOGGING_RULES asks for them.
Q_LOGGING_CATEGORY(compat_log, "korvane.downloads", QtWarningMsg)

constexpr std::chrono::milliseconds PROBE_TIMEOUT{30000};
// One hour; the timeout message converts it and tells the user 3600 seconds.
constexpr std::chrono::milliseconds TRANSCODE_TIMEOUT{3600000};

// Appended to the source's stem, so "clip.webm" is converted into "clip.premiere.mp4" in the same
// folder. The separate name lets FFmpeg read an ".mp4" source while it writes the result.
const QLatin1String TARGET_SUFFIX(".premiere.mp4");
const QLatin1String FAILURE_HEADLINE("Failed to normalize media for editor compatibility.");

// A missing codec is in no set, so a file that lacks either stream does not count as compatible.
// The names must be given in lower case, since the loop lowers just the codec.
bool in_set(const std::optional<QString>& codec, std::initializer_list<const char*> names)
{
    if (!codec)
        return false;
    const QString lower = codec->toLower();
    for (const char* name : names) {
        if (lower == QLatin1String(name))
            return true;
    }
    return false;
}

using record_text::without_last_extension;

// "avc1.64001F" and "mp4a.40.2" name the family before the first dot.
std::optional<QString> codec_family(const QString& codec)
{
    // A text without a dot is its own family: "h264" stays "h264". "none" stands for an absent
    // stream and becomes nullopt, which in_set rejects.
    const QString family = codec.section(QLatin1Char('.'), 0, 0).trimmed().toLower();
    if (family.isEmpty() || family == QLatin1String("none"))
        return std::nullopt;
    return family;
}

bool same_file_path(const QString& a, const QString& b)
{
    // A record without "filepath" reads as empty text, and that must not match an empty path.
    if (a.isEmpty() || b.isEmpty())
        return false;
    return path_utils::normalize_path_for_storage(a) == path_utils::normalize_path_for_storage(b);
}

// The two codecs are looked up separately: a source that names just "vcodec" takes "acodec" from
// the fallback. "none" is not empty, so it stands as the source's answer and the fallback is not
// asked.
bool codecs_ready(const nlohmann::json& source, const nlohmann::json& fallback)
{
    QString video = record_text::text(source, "vcodec");
    QString audio = record_text::text(source, "acodec");
    if (video.isEmpty())
        video = record_text::text(fallback, "vcodec");
    if (audio.isEmpty())
        audio = record_text::text(fallback, "acodec");
    return is_compatible_video_codec(codec_family(video)) && is_compatible_audio_codec(codec_family(audio));
}

// "-y" overwrites a target left by an earlier run instead of asking. The "?" in both maps makes
// the stream optional, so a file with sound alone still converts; further audio tracks and
// subtitles are left out. "+faststart" moves the MP4 index to the front of the file.
QStringList transcode_arguments(const QString& source, const QString& target)
{
    return {
        QStringLiteral("-y"),
        QStringLiteral("-hide_banner"),
        QStringLiteral("-loglevel"),
        QStringLiteral("error"),
        QStringLiteral("-i"),
        path_utils::path_for_subprocess(source),
        QStringLiteral("-map"),
        QStringLiteral("0:v:0?"),
        QStringLiteral("-map"),
        QStringLiteral("0:a:0?"),
        QStringLiteral("-c:v"),
        QStringLiteral("libx264"),
        QStringLiteral("-preset"),
        QStringLiteral("fast"),
        QStringLiteral("-crf"),
        QStringLiteral("18"),
        QStringLiteral("-c:a"),
        QStringLiteral("aac"),
        QStringLiteral("-b:a"),
        QStringLiteral("192k"),
        QStringLiteral("-movflags"),
        QStringLiteral("+faststart"),
        path_utils::path_for_subprocess(target),
    };
}

QString printable(const std::optional<QString>& codec) { return codec ? *codec : QStringLiteral("none"); }

} // namespace

std::optional<QString> probe_codec(const QString& path, const QString& stream_specifier)
{
    ProcessRequest request;
    request.program = app_paths::get_ffprobe_path();
    request.arguments = QStringList{
        QStringLiteral("-v"),  QStringLiteral("error"),         QStringLiteral("-select_streams"),
        stream_specifier,      QStringLiteral("-show_entries"), QStringLiteral("stream=codec_name"),
        QStringLiteral("-of"), QStringLiteral("json"),          path_utils::path_for_subprocess(path),
    };
    request.timeout = PROBE_TIMEOUT;
    request.background = true;
    const ProcessResult result = run_process(request);
    // A probe that fails reads the same as a missing stream. The caller then transcodes, which
    // costs time but does not pass an unknown file as ready.
    if (!result.finished() || result.exit_code != 0)
        return std::nullopt;

    // Empty output is parsed as "{}" and then fails the "streams" test. The last argument turns
    // parse exceptions off, so broken JSON comes back as a discarded value.
    const QByteArray output = result.standard_output.trimmed();
    const nlohmann::json parsed =
        nlohmann::json::parse(output.isEmpty() ? QByteArrayLiteral("{}") : output, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    const auto streams = parsed.find("streams");
    // The empty test must come before front(), which is undefined on an empty array.
    if (streams == parsed.end() || !streams->is_array() || streams->empty())
        return std::nullopt;
    const QString codec = record_text::text(streams->front(), "codec_name").toLower();
    if (codec.isEmpty())
        return std::nullopt;
    return codec;
}

bool is_compatible_video_codec(const std::optional<QString>& codec) { return in_set(codec, {"avc", "avc1", "h264"}); }

bool is_compatible_audio_codec(const std::optional<QString>& codec) { return in_set(codec, {"aac", "mp4a"}); }

QString ensure_editor_compatible_mp4(const QString& source_path, const std::function<bool()>& cancel_check,
                                     const std::function<bool()>& pause_check)
{
    if (!QFileInfo(source_path).isFile())
        throw UserError(QStringLiteral("Downloaded file not found: ") + source_path);

    // The two probes are independent; running them side by side halves their wait.
    auto audio_probe =
        std::async(std::launch::async, [&source_path] { return probe_codec(source_path, QStringLiteral("a:0")); });
    // The other probe holds source_path by reference. That stays valid because get() waits for it,
    // and so does the future's destructor if this call throws.
    const std::optional<QString> video = probe_codec(source_path, QStringLiteral("v:0"));
    const std::optional<QString> audio = audio_probe.get();
    qCDebug(compat_log, "Download codecs: video=%s audio=%s file=%s", qUtf8Printable(printable(video)),
            qUtf8Printable(printable(audio)), qUtf8Printable(source_path));

    // The container counts as well as the codecs: H.264 and AAC inside an ".mkv" still go through
    // the transcode, and so does an MP4 without sound.
    const bool is_mp4 = QFileInfo(source_path).suffix().toLower() == QLatin1String("mp4");
    if (is_mp4 && is_compatible_video_codec(video) && is_compatible_audio_codec(audio))
        return source_path;

    const QString stem = without_last_extension(source_path);
    const QString target = stem + TARGET_SUFFIX;

    ProcessRequest request;
    request.program = app_paths::get_ffmpeg_path();
    request.arguments = transcode_arguments(source_path, target);
    request.timeout = TRANSCODE_TIMEOUT;
    request.cancel_requested = cancel_check;
    request.pause_requested = pause_check;
    request.background = true;
    qCInfo(compat_log, "Normalizing download for editor compatibility: %s",
           qUtf8Printable((QStringList{request.program} + request.arguments).join(QLatin1Char(' '))));
    const ProcessResult result = run_process(request);

    // The outcomes other than FINISHED all throw, so the exit code below is read for a process
    // that ran to its end.
    switch (result.outcome) {
    case ProcessResult::Outcome::FINISHED:
        break;
    case ProcessResult::Outcome::FAILED_TO_START:
        // Nothing was written; the download keeps its source. A missing FFmpeg gets the
        // message that says how to install it.
        if (!app_paths::is_ffmpeg_available())
            throw UserError(app_paths::ffmpeg_error_message());
        throw UserError(FAILURE_HEADLINE + QLatin1Char('\n') + result.error_text);
    case ProcessResult::Outcome::CANCELLED:
        // A half-written target would later pass for a finished download.
        QFile::remove(target);
        throw NormalizationCancelled();
    case ProcessResult::Outcome::TIMED_OUT:
        QFile::remove(target);
        throw UserError(FAILURE_HEADLINE + QStringLiteral("\nFFmpeg did not finish within ")
                        + QString::number(std::chrono::duration_cast<std::chrono::seconds>(TRANSCODE_TIMEOUT).count())
                        + QStringLiteral(" seconds."));
    }

    // A zero exit code is not enough; the target must also exist as a file. Removing it is
    // harmless when FFmpeg wrote nothing, as QFile::remove then just returns false.
    if (result.exit_code != 0 || !QFileInfo(target).isFile()) {
        QFile::remove(target);
        const QString details = QString::fromUtf8(result.standard_error).trimmed();
        throw UserError(FAILURE_HEADLINE + QLatin1Char('\n')
                        + (details.isEmpty() ? QStringLiteral("Unknown FFmpeg error.") : details));
    }

    // The converted file replaces its final name in one step, and the download goes only
    // once that has worked: a failed move never leaves the user with neither file.
    QString final_path = stem + QStringLiteral(".mp4");
    // This rename replaces an existing file, which QFile::rename refuses to do; an ".mp4" source
    // depends on that, since its conversion takes its own name. The error_code form reports
    // failure without throwing, so the target can be removed before the error is raised.
    std::error_code error;
    std::filesystem::rename(native_path::of(target), native_path::of(final_path), error);
    if (error) {
        QFile::remove(target);
        throw UserError(QStringLiteral("Could not move the converted file into place: ") + final_path
                        + QStringLiteral(": ") + native_path::reason(error));
    }
    if (QFileInfo(source_path).absoluteFilePath() != QFileInfo(final_path).absoluteFilePath())
        QFile::remove(source_path);
    return final_path;
}

bool record_is_editor_ready(const nlohmann::json& record, const QString& path)
{
    if (!record.is_object() || QFileInfo(path).suffix().toLower() != QLatin1String("mp4"))
        return false;
    const auto requested = record.find("requested_downloads");
    // The first entry that names this path decides, even if its codecs turn out unsuitable; the
    // record's own "filepath" is tried when no entry matches. An entry with "avc1.64001F" and
    // "mp4a.40.2" is reduced to "avc1" and "mp4a" and so counts as ready.
    if (requested != record.end() && requested->is_array()) {
        for (const nlohmann::json& entry : *requested) {
            if (same_file_path(record_text::text(entry, "filepath"), path))
                return codecs_ready(entry, record);
        }
    }
    // The record has nothing behind it here, so the empty fallback leaves a codec it does not name
    // empty, and the answer is false.
    if (same_file_path(record_text::text(record, "filepath"), path))
        return codecs_ready(record, nlohmann::json::object());
    return false;
}

} // namespace korvane::premiere_compat
