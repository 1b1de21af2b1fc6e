/*
 * Finds out which video encoders the local FFmpeg offers, picks the highest ranked one and builds
 * its arguments. The encoder list, the choice and the version are cached for the process behind
 * one mutex, which is not held while FFmpeg runs. Detection feeds the ranked list, and the ranked
 * list feeds the selection. Warming the cache at start-up runs that chain ahead of time, with the
 * listing started early on another thread.
 */
#include "infrastructure/ffmpeg/encoder_selector.h"

#include "domain/user_error.h"
#include "infrastructure/app_paths.h"
#include "infrastructure/ffmpeg/encoder_profile.h"
#include "infrastructure/process/child_process.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <future>
#include <mutex>

namespace korvane::encoder_selector {
namespace {

// Off by default below warnings: the full encoder list is for diagnosing a conversion
// (QT_LOGGING_RULES="korvane.encoders.info=true"), not for every start.
Q_LOGGING_CATEGORY(encoders_log, "korvane.encoders", QtWarningMsg)

constexpr std::chrono::milliseconds ENCODER_LISTING_TIMEOUT{20000};
constexpr std::chrono::milliseconds VERSION_TIMEOUT{10000};

// The optionals separate "not asked yet" from an empty answer, so a detection that found nothing
// is remembered too and not repeated.
struct Caches {
    std::optional<QStringList> encoders;
    std::optional<QString> selected;
    std::optional<QString> version;
};

// Guards every access to caches. It is not recursive, so a function must release it before calling
// another one here that locks it.
std::mutex cache_mutex;
Caches caches;

QStringList encoder_listing_arguments() { return {QStringLiteral("-hide_banner"), QStringLiteral("-encoders")}; }

// Also runs on a separate thread during warm-up, which is why it works from its arguments alone
// and does not touch the caches.
ProcessResult run_ffmpeg(const QString& program, const QStringList& arguments, std::chrono::milliseconds timeout)
{
    ProcessRequest request;
    request.program = program;
    request.arguments = arguments;
    request.timeout = timeout;
    return run_process(request);
}

// A timeout gets its own wording here instead of the result's error text.
QString failure_text(const ProcessResult& result)
{
    if (result.outcome == ProcessResult::Outcome::TIMED_OUT)
        return QStringLiteral("timed out");
    return result.error_text;
}

// A listing already started for a known executable, and that executable's path.
using EarlyListing = std::optional<std::pair<QString, std::shared_future<ProcessResult>>>;

} // namespace

static QStringList detect_encoders_with(const std::optional<QString>& ffmpeg_path, const EarlyListing& early_listing);

QStringList parse_encoder_listing(const QByteArray& output)
{
    // Accepts indented lines whose flags begin with V and takes the word after them: " V....D
    // libx264  H.264" gives libx264. Audio lines start with another letter, and the legend line "
    // V..... = Video" fails because "=" cannot begin a name.
    static const QRegularExpression line_pattern(QStringLiteral(R"(^\s+V\S+\s+([a-zA-Z][a-zA-Z0-9_\-]*)\s+)"));
    QStringList names;
    const QStringList lines = QString::fromUtf8(output).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = line_pattern.match(line);
        // A name is kept once, at its first place in the listing.
        if (match.hasMatch() && !names.contains(match.captured(1)))
            names.append(match.captured(1));
    }
    return names;
}

QString parse_ffmpeg_version(const QByteArray& output)
{
    static const QRegularExpression version_pattern(QStringLiteral(R"(ffmpeg version\s+(\S+))"));
    const QRegularExpressionMatch match = version_pattern.match(QString::fromUtf8(output));
    return match.hasMatch() ? match.captured(1) : QStringLiteral("unknown");
}

QStringList detect_encoders(const std::optional<QString>& ffmpeg_path)
{
    return detect_encoders_with(ffmpeg_path, std::nullopt);
}

static QStringList detect_encoders_with(const std::optional<QString>& ffmpeg_path, const EarlyListing& early_listing)
{
    {
        // A cached list is returned whatever path is passed, so asking about another executable
        // requires reset_encoder_cache() first.
        const std::lock_guard<std::mutex> lock(cache_mutex);
        if (caches.encoders)
            return *caches.encoders;
    }
    QStringList found;
    if (!app_paths::is_ffmpeg_available()) {
        qCWarning(encoders_log, "Detected Encoders: (FFmpeg not available)");
    } else {
        const QString program = ffmpeg_path.value_or(app_paths::get_ffmpeg_path());
        // The early listing counts only if it came from the very executable wanted here; get()
        // then waits for it to end. In every other case FFmpeg is started now.
        const ProcessResult result = early_listing && early_listing->first == program
                                         ? early_listing->second.get()
                                         : run_ffmpeg(program, encoder_listing_arguments(), ENCODER_LISTING_TIMEOUT);
        if (!result.finished()) {
            qCCritical(encoders_log, "Failed to query FFmpeg encoders: %s", qUtf8Printable(failure_text(result)));
        } else {
            // Both output streams are searched, so it does not matter which one carries the
            // listing.
            found = parse_encoder_listing(result.standard_output + result.standard_error);
            qCInfo(encoders_log, "Detected Encoders: %s",
                   qUtf8Printable(found.isEmpty() ? QStringLiteral("(none)") : found.join(QStringLiteral(", "))));
        }
    }
    // The lock was free while FFmpeg ran, so two threads may both have detected. The first stored
    // list wins and both callers return it. An empty list after a failure is stored as well.
    const std::lock_guard<std::mutex> lock(cache_mutex);
    if (!caches.encoders)
        caches.encoders = found;
    return *caches.encoders;
}

QStringList get_supported_encoders(const std::optional<QString>& ffmpeg_path)
{
    const QStringList detected = detect_encoders(ffmpeg_path);
    QStringList supported;
    // Walking the priority list rather than the detected one produces the ranking: libx264 and
    // h264_nvenc, detected in that order, come out as h264_nvenc, libx264. Encoders without a rank
    // drop out.
    for (const QString& name : encoder_priority()) {
        if (detected.contains(name))
            supported.append(name);
    }
    return supported;
}

std::optional<QString> select_best_encoder(const std::optional<QString>& ffmpeg_path)
{
    const QStringList supported = get_supported_encoders(ffmpeg_path);
    std::optional<QString> choice;
    if (!supported.isEmpty())
        choice = supported.first();
    {
        const std::lock_guard<std::mutex> lock(cache_mutex);
        // Stored even when nothing was found, which replaces an earlier choice. An empty
        // get_selected_encoder() therefore means either no selection yet or no usable encoder.
        caches.selected = choice;
    }
    if (choice) {
        qCInfo(encoders_log, "Selected Encoder: %s", qUtf8Printable(*choice));
        qCInfo(encoders_log, "Selected Profile: %s", qUtf8Printable(get_profile_label(*choice)));
    } else {
        qCCritical(encoders_log, "Selected Encoder: none");
    }
    qCInfo(encoders_log, "FFmpeg Version: %s", qUtf8Printable(get_ffmpeg_version(ffmpeg_path)));
    return choice;
}

std::optional<QString> get_selected_encoder()
{
    const std::lock_guard<std::mutex> lock(cache_mutex);
    return caches.selected;
}

QString get_ffmpeg_version(const std::optional<QString>& ffmpeg_path)
{
    {
        const std::lock_guard<std::mutex> lock(cache_mutex);
        if (caches.version)
            return *caches.version;
    }
    // This text stays when FFmpeg is not available; "unknown" means it is available but its
    // version could not be read.
    QString version = QStringLiteral("unavailable");
    if (app_paths::is_ffmpeg_available()) {
        const QString program = ffmpeg_path.value_or(app_paths::get_ffmpeg_path());
        // The availability check has just run this very file with -version; its banner
        // line is the answer, so FFmpeg is not started again for it.
        if (const auto output = remembered_version_output(program)) {
            version = parse_ffmpeg_version(*output);
        } else {
            const ProcessResult result =
                run_ffmpeg(program, {QStringLiteral("-hide_banner"), QStringLiteral("-version")}, VERSION_TIMEOUT);
            version = result.finished() ? parse_ffmpeg_version(result.standard_output + result.standard_error)
                                        : QStringLiteral("unknown");
        }
    }
    // As with the encoder list, the first stored version wins if two threads asked at once.
    const std::lock_guard<std::mutex> lock(cache_mutex);
    if (!caches.version)
        caches.version = version;
    return *caches.version;
}

QStringList build_video_encoder_args(const QString& encoder_name, int crf, const QString& preset,
                                     const QString& video_bitrate)
{
    const auto profile = get_encoder_profile(encoder_name);
    // An encoder without a profile ends in an exception, so no command is built with missing video
    // options.
    if (!profile)
        throw UserError(QStringLiteral("No profile registered for encoder: ") + encoder_name);
    // The crf value is passed as the general quality number, and each profile decides which option
    // it becomes or whether it is used.
    QStringList arguments = profile->video_args(crf, preset, video_bitrate);
    qCInfo(encoders_log, "Selected Profile: %s", qUtf8Printable(profile->profile_label));
    qCInfo(encoders_log, "Command video args: %s", qUtf8Printable(arguments.join(QLatin1Char(' '))));
    return arguments;
}

void warm_encoder_cache()
{
    // The encoder listing of the first pair discovery will try is started at once, beside
    // the run test of that pair: nearly always that pair is the one found, and start-up
    // then waits for one round of FFmpeg processes instead of two. A listing of another
    // pair is thrown away.
    EarlyListing early_listing;
    for (const FfmpegPair& candidate : app_paths::ffmpeg_candidates()) {
        // Both programs of the pair must exist as files; the first such pair ends the search, so
        // at most one early listing is started.
        if (QFileInfo(candidate.ffmpeg).isFile() && QFileInfo(candidate.ffprobe).isFile()) {
            // std::launch::async forces a thread of its own, since a deferred call would not start
            // until its result was asked for. The future is shared because it is later read
            // through a const reference.
            early_listing.emplace(candidate.ffmpeg, std::async(std::launch::async, run_ffmpeg, candidate.ffmpeg,
                                                               encoder_listing_arguments(), ENCODER_LISTING_TIMEOUT)
                                                        .share());
            break;
        }
    }
    if (app_paths::is_ffmpeg_available()) {
        get_ffmpeg_version();
        // Must come before select_best_encoder(), which knows nothing of the early listing and
        // would start a second one if the cache were still empty.
        detect_encoders_with(std::nullopt, early_listing);
        select_best_encoder();
    }
    // Also covers a listing that was not used, so its thread has finished its work before this
    // function returns.
    if (early_listing)
        early_listing->second.wait();
}

void reset_encoder_cache()
{
    const std::lock_guard<std::mutex> lock(cache_mutex);
    // Clears all three values together, so the choice cannot outlast the list it was made from.
    // The selection stays empty until select_best_encoder() runs again.
    caches = Caches{};
}

} // namespace korvane::encoder_selector
