#include "infrastructure/ytdlp/ytdlp_engine.h"

#include "domain/path_record.h"
#include "domain/user_error.h"
#include "infrastructure/app_paths.h"
#include "infrastructure/filesystem/file_checks.h"
#include "infrastructure/filesystem/file_names.h"
#include "infrastructure/filesystem/path_utils.h"
#include "infrastructure/process/child_process.h"
#include "infrastructure/tools/download_tools.h"
#include "infrastructure/ytdlp/download_cancelled_error.h"
#include "infrastructure/ytdlp/download_staging.h"
#include "infrastructure/ytdlp/info_records.h"
#include "infrastructure/ytdlp/output_resolver.h"
#include "infrastructure/ytdlp/premiere_compat.h"
#include "infrastructure/ytdlp/quality.h"
#include "infrastructure/ytdlp/record_text.h"
#include "infrastructure/ytdlp/ytdlp_command.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QUuid>

#include <exception>

namespace korvane {
namespace {

// Warnings show; the debug and info lines are asked for with QT_LOGGING_RULES="korvane.downloads=true".
Q_LOGGING_CATEGORY(engine_log, "korvane.downloads", QtWarningMsg)

using Json = nlohmann::json;

const QString YTDLP_MISSING = QStringLiteral("yt-dlp is not available. Reinstall the application dependencies.");

// A URL goes to yt-dlp as one argument after "--"; an empty one, or one holding a line
// break or another control character, is refused before any process starts.
void check_url(const QString& url, const QString& empty_message)
{
    if (url.trimmed().isEmpty())
        throw UserError(empty_message);
    if (url.contains(QLatin1Char('\n')) || url.contains(QLatin1Char('\r')))
        throw UserError(QStringLiteral("The URL must be a single line."));
    // A NUL would silently cut the argument short; no other control character belongs in
    // an address either.
    for (const QChar character : url) {
        if (character.category() == QChar::Other_Control)
            throw UserError(QStringLiteral("The URL contains a control character."));
    }
}

std::optional<QString> ffmpeg_location()
{
    auto location = app_paths::get_ffmpeg_location();
    if (location)
        qCDebug(engine_log, "Using ffmpeg_location=%s", qUtf8Printable(*location));
    return location;
}

// Turns the end of a yt-dlp run into an exception unless it finished with status 0.
void check_outcome(const ProcessResult& result, const QString& what_cancelled)
{
    switch (result.outcome) {
    case ProcessResult::Outcome::FINISHED:
        if (result.exit_code != 0)
            throw UserError(info_records::engine_error_text(result.standard_error, result.exit_code));
        return;
    case ProcessResult::Outcome::FAILED_TO_START:
        qCWarning(engine_log, "yt-dlp could not be started: %s", qUtf8Printable(result.error_text));
        throw UserError(YTDLP_MISSING);
    case ProcessResult::Outcome::TIMED_OUT:
        throw UserError(
            QStringLiteral("yt-dlp gave no answer within %1 seconds.").arg(YtDlpEngine::INFO_TIMEOUT.count()));
    case ProcessResult::Outcome::CANCELLED:
        throw UserError(what_cancelled);
    }
}

QVector<MediaQualityOption> qualities_of(const Json& record) { return quality::build_qualities_from_info(record); }

std::optional<Json> run_for_record(const QString& program, const QStringList& arguments, const FlagCheck& cancel_check)
{
    ProcessRequest request;
    request.program = program;
    request.arguments = arguments;
    request.timeout = YtDlpEngine::INFO_TIMEOUT;
    request.cancel_requested = cancel_check;
    const ProcessResult result = run_process(request);
    check_outcome(result, QStringLiteral("Analysis cancelled."));
    return info_records::parse_record(result.standard_output);
}

} // namespace

YtDlpEngine::YtDlpEngine()
{
    const auto program = app_paths::find_ytdlp_executable();
    if (!program)
        throw UserError(YTDLP_MISSING);
    _program = *program;
}

MediaInfo YtDlpEngine::analyze(const QString& url, bool playlist, const FlagCheck& cancel_check) const
{
    check_url(url, QStringLiteral("The URL is empty."));
    const std::optional<QString> location = ffmpeg_location();
    const std::optional<Json> record = run_for_record(
        _program,
        ytdlp_command::analyze_arguments(url, playlist, location, download_tools::js_runtimes_argument(_program)),
        cancel_check);
    MediaInfo info = info_records::parse_info(record.value_or(Json()), url, qualities_of);
    if (!playlist || info.entries.isEmpty())
        return info;

    // A flat playlist knows no formats: the first entry that can be read in full lends the
    // playlist its quality choices.
    const auto fetch = [this, &location, &cancel_check](const QString& entry_url) {
        check_url(entry_url, QStringLiteral("The URL is empty."));
        return run_for_record(
            _program,
            ytdlp_command::analyze_arguments(entry_url, true, location, download_tools::js_runtimes_argument(_program)),
            cancel_check);
    };
    info.qualities = info_records::qualities_from_first_entry(info.entries, fetch, qualities_of, cancel_check);
    return info;
}

DownloadResultMap YtDlpEngine::download(const QString& url, const AppSettings& settings, MediaDownloadType media_type,
                                        const std::optional<QString>& format_selector,
                                        const std::optional<QString>& output_dir,
                                        const DownloadProgressCallback& progress_hook, const FlagCheck& cancel_check,
                                        const FlagCheck& pause_check, const QString& partial_key,
                                        const FlagCheck& keep_check) const
{
    check_url(url, QStringLiteral("Download URL is empty."));

    // Every download merges, converts or post-processes, so FFmpeg is looked up once, here,
    // and its answer serves the whole download.
    QString ffmpeg_location;
    try {
        ffmpeg_location = app_paths::require_ffmpeg();
    } catch (const std::runtime_error& error) {
        throw UserError(QString::fromStdString(error.what()));
    }

    const QString folder = download_staging::target_folder(settings, output_dir);
    const file_checks::CheckResult writable = file_checks::check_dir_writable(folder);
    if (!writable.ok)
        throw UserError(writable.message);

    // yt-dlp writes, merges and converts inside a folder of this download's own; only the
    // finished file leaves it, under a name no other file has.
    const QString staging_key =
        partial_key.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : partial_key;
    // What downloads of a killed program left here goes first; nobody will finish it.
    download_staging::remove_abandoned(folder);
    const QString staging = download_staging::claim(folder, staging_key);
    if (staging.isEmpty())
        throw UserError(QStringLiteral("Cannot create a folder in ") + QDir::toNativeSeparators(folder));
    // A cancel, or a failure nobody will retry, leaves nothing behind; a failure of a keyed
    // download keeps its partial file for the next attempt, and its owner discards it.
    bool keep_staging = false;
    const auto remove_staging = qScopeGuard([&staging, &keep_staging] {
        if (!keep_staging)
            QDir(staging).removeRecursively();
    });

    ytdlp_command::DownloadCommand command;
    command.url = url;
    command.settings = settings;
    command.media_type = media_type;
    command.format_selector = format_selector;
    command.output_dir = staging;
    command.ffmpeg_location = ffmpeg_location;
    command.js_runtime = download_tools::js_runtimes_argument(_program);
    qCDebug(engine_log, "Using ffmpeg_location=%s", qUtf8Printable(*command.ffmpeg_location));
    if (settings.download_use_cookies) {
        const QString cookies = QDir(app_paths::get_base_dir()).filePath(QStringLiteral("cookies.txt"));
        if (QFileInfo(cookies).isFile())
            command.cookie_file = cookies;
    }

    if (cancel_check && cancel_check())
        throw DownloadCancelledError();

    // The record is the one line of standard output that is a JSON object; every other line
    // we asked for is a progress line. Neither is kept beyond what is needed.
    QByteArray record_text;
    // A caller's hook that throws must not leave yt-dlp running: the failure ends the process
    // tree like a cancel, and is raised once the tree is gone.
    std::exception_ptr hook_failure;
    ProcessRequest request;
    request.program = _program;
    request.arguments = ytdlp_command::download_arguments(command);
    request.cancel_requested = [&hook_failure, &cancel_check] {
        return hook_failure || (cancel_check && cancel_check());
    };
    request.pause_requested = pause_check;
    request.background = true;
    request.on_stdout_line = [&record_text, &progress_hook, &hook_failure](const QByteArray& line) {
        if (line.startsWith('{')) {
            record_text = line;
            return;
        }
        if (!progress_hook || hook_failure)
            return;
        if (const auto record = info_records::progress_from_line(line)) {
            try {
                progress_hook(*record);
            } catch (...) {
                hook_failure = std::current_exception();
            }
        }
    };
    const ProcessResult result = run_process(request);
    if (hook_failure)
        std::rethrow_exception(hook_failure);
    if (result.outcome == ProcessResult::Outcome::CANCELLED) {
        if (!partial_key.isEmpty() && keep_check && keep_check()) {
            keep_staging = true;
            download_staging::keep_for_later(staging);
        }
        throw DownloadCancelledError();
    }
    keep_staging = !partial_key.isEmpty();
    check_outcome(result, QStringLiteral("Download cancelled."));
    // From here on the download is complete: a failure to find or place it would fail again.
    keep_staging = false;

    const std::optional<Json> record = info_records::parse_record(record_text);
    if (!record || !record->is_object())
        throw UserError(QStringLiteral("Download failed: no media information returned."));

    const QString prepared = info_records::prepared_path(*record);
    QString file = output_resolver::resolve_downloaded_file(*record, staging, prepared, media_type);
    if (media_type == MediaDownloadType::VIDEO && !premiere_compat::record_is_editor_ready(*record, file)) {
        try {
            file = premiere_compat::ensure_editor_compatible_mp4(file, cancel_check, pause_check);
        } catch (const premiere_compat::NormalizationCancelled&) {
            throw DownloadCancelledError();
        }
    }

    const QString title = record_text::text(*record, "title");
    const QString id = record_text::text(*record, "id");
    const qint64 made_size = QFileInfo(file).size();
    const QString final_path =
        path_utils::normalize_path_for_storage(file_names::finalize_download_path(file, title, id, folder));
    qCInfo(engine_log, "Download produced file: %s", qUtf8Printable(final_path));

    // Complete only when the file in place is the one this download made.
    const QFileInfo final_info(final_path);
    if (!final_info.isFile() || final_info.size() != made_size) {
        throw UserError(QStringLiteral("The downloaded file was changed while it was put in place: ")
                        + QDir::toNativeSeparators(final_path));
    }
    DownloadResultMap download_result = DownloadResultMap::object();
    download_result["title"] = title.toStdString();
    download_result["platform"] = info_records::platform_name(*record).toStdString();
    download_result["filepath"] = path_record(final_path);
    download_result["file_size"] = made_size;
    download_result["url"] = url.toStdString();
    return download_result;
}

QString YtDlpEngine::get_playable_url(const QString& url, bool audio_only, const FlagCheck& cancel_check) const
{
    check_url(url, QStringLiteral("The URL is empty."));
    const std::optional<Json> record = run_for_record(
        _program,
        ytdlp_command::stream_arguments(url, ffmpeg_location(), download_tools::js_runtimes_argument(_program)),
        cancel_check);
    if (!record || !record->is_object())
        throw UserError(QStringLiteral("Could not resolve media stream."));
    return info_records::pick_playable_url(*record, audio_only);
}

} // namespace korvane
