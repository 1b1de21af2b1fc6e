#include "cli/download_command.h"

#include "app/container.h"
#include "application/services/download_queue_manager.h"
#include "cli/cli_progress.h"
#include "cli/command.h"
#include "cli/command_line.h"
#include "cli/download_wait.h"
#include "domain/entities/download_task.h"
#include "infrastructure/app_paths.h"
#include "infrastructure/ytdlp/quality.h"
#include "infrastructure/ytdlp/ytdlp_engine.h"

#include <QCommandLineParser>
#include <QDir>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <vector>

namespace korvane::cli {
namespace {

// One URL of the command line: queued as a task, or refused before queuing.
struct Request {
    QString url;
    std::optional<DownloadTask> task;
    QString refusal;
};

// With --quality the URL is analysed first, as the Download Center does, so that the
// label can be matched against the qualities the media really offers.
void choose_quality(Request& request, const QString& label, const YtDlpEngine& engine)
{
    const MediaInfo info = engine.analyze(request.url, false, [] { return interrupted(); });
    QStringList labels;
    for (const MediaQualityOption& quality : info.qualities) {
        labels.append(quality.label);
        if (quality.label.compare(label, Qt::CaseInsensitive) != 0)
            continue;
        const auto [option, message] = quality::resolve_quality_for_download(quality, info.qualities);
        if (!option) {
            request.refusal = message.value_or(QStringLiteral("This quality cannot be downloaded."));
            return;
        }
        if (message)
            std::fprintf(stderr, "%s: %s\n", qPrintable(request.url), qPrintable(*message));
        request.task->title = info.title;
        request.task->platform = info.platform;
        request.task->thumbnail_url = info.thumbnail_url;
        request.task->media_type = option->media_type;
        request.task->format_id = option->format_selector;
        return;
    }
    request.refusal =
        QStringLiteral("Quality %1 is not offered; available: %2").arg(label, labels.join(QStringLiteral(", ")));
}

JsonMap request_json(const Request& request, const std::vector<DownloadTask>& tasks, bool was_interrupted)
{
    JsonMap json = JsonMap::object();
    json["url"] = request.url.toStdString();
    if (!request.task) {
        json["status"] = "failed";
        json["error"] = request.refusal.toStdString();
        return json;
    }
    for (const DownloadTask& task : tasks) {
        if (task.id != request.task->id)
            continue;
        if (task.status == DownloadStatus::COMPLETED) {
            json["status"] = "completed";
            json["title"] = task.title.toStdString();
            json["filepath"] = task.filepath.value_or(QString()).toStdString();
            json["file_size"] = task.total_bytes;
        } else if (task.status == DownloadStatus::FAILED) {
            json["status"] = "failed";
            json["error"] = task.error_message.value_or(QString()).toStdString();
        } else {
            // Interrupted while waiting, running or between retries.
            json["status"] = "cancelled";
            json["error"] = was_interrupted ? "Download cancelled." : "Download did not finish.";
        }
        return json;
    }
    // Never queued: Ctrl-C came first.
    json["status"] = "cancelled";
    json["error"] = "Download cancelled.";
    return json;
}

} // namespace

QString download_usage()
{
    return QStringLiteral("usage: korvane-cli download [--quality LABEL] [--audio] [--out DIR] URL...");
}

QString download_help()
{
    return download_usage() + QStringLiteral(R"(

Downloads each URL through the program's download queue with the stored download
settings (folder, concurrent limit, retries, speed limit, file names), and prints one
JSON record per URL on standard output: the title, file path and size of each completed
download, or its failure.

  --quality LABEL   analyse each URL first and download the quality with this label
                    ("360p", "1080p", "Audio Only" ...), as the Download Center offers it
  --audio           download the audio only, as MP3
  --out DIR         the folder to download into (default: the stored download folder)

Progress goes to standard error, one line per download: redrawn in place on a terminal,
status changes only otherwise. Ctrl-C cancels every download and waits for the engine's
processes to end. The exit status is 0 only when every download completed.)");
}

int run_download(const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption quality_option(QStringLiteral("quality"), QString(), QStringLiteral("LABEL"));
    const QCommandLineOption audio_option(QStringLiteral("audio"));
    const QCommandLineOption out_option(QStringLiteral("out"), QString(), QStringLiteral("DIR"));
    parser.addOptions({quality_option, audio_option, out_option});
    parse_arguments(parser, QStringLiteral("download"), arguments);
    const QStringList urls = parser.positionalArguments();
    if (urls.isEmpty())
        throw UsageError{QStringLiteral("give at least one URL to download")};
    if (parser.isSet(quality_option) && parser.isSet(audio_option))
        throw UsageError{QStringLiteral("--audio and --quality exclude each other (use --quality \"Audio Only\")")};

    install_interrupt_handler();
    AppContainer container;
    const AppSettings settings = container.settings();
    const QString folder = parser.isSet(out_option) ? QDir(parser.value(out_option)).absolutePath()
                                                    : app_paths::effective_download_folder(settings);

    std::optional<YtDlpEngine> engine;
    std::vector<Request> requests;
    for (const QString& url : urls) {
        Request request{url, DownloadTask{}, QString()};
        request.task->title = url;
        request.task->url = url;
        request.task->output_folder = folder;
        request.task->media_type = parser.isSet(audio_option) ? MediaDownloadType::AUDIO : MediaDownloadType::VIDEO;
        if (parser.isSet(quality_option) && !interrupted()) {
            try {
                if (!engine)
                    engine.emplace();
                choose_quality(request, parser.value(quality_option), *engine);
            } catch (const std::exception& error) {
                request.refusal = QString::fromUtf8(error.what());
            }
        }
        if (!request.refusal.isEmpty())
            request.task.reset();
        requests.push_back(std::move(request));
    }

    DownloadQueueManager& manager = container.download_queue_manager();
    std::vector<DownloadTask> tasks;
    QStringList ids;
    for (const Request& request : requests) {
        if (request.task) {
            tasks.push_back(*request.task);
            ids.append(request.task->id);
        }
    }

    const bool was_interrupted = wait_for_downloads(manager, ids, "download", [&] { manager.add_tasks(tasks); });

    const std::vector<DownloadTask> final_tasks = manager.tasks();
    JsonMap output = JsonMap::object();
    output["downloads"] = JsonMap::array();
    bool all_completed = true;
    for (const Request& request : requests) {
        JsonMap json = request_json(request, final_tasks, was_interrupted);
        all_completed = all_completed && json["status"] == "completed";
        output["downloads"].push_back(std::move(json));
    }
    output["interrupted"] = was_interrupted;
    std::printf("%s\n", output.dump(2).c_str());
    std::fflush(stdout);
    return all_completed ? EXIT_OK : EXIT_FAILED;
}

} // namespace korvane::cli
