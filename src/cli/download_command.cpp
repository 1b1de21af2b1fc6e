/*
 * Downloads the URLs of one command line through the download queue and prints the outcome as
 * JSON. run_download() checks the options, turns the URLs into Request records and plans, then
 * hands the plans to the queue inside wait_for_downloads(). The Request list carries what planning
 * found out across that wait, and request_json() joins it with the queue's final task list by task
 * id. Notices and progress go to standard error, so standard output holds just the JSON.
 */
#include "cli/download_command.h"

#include "app/container.h"
#include "application/services/download_queue_manager.h"
#include "application/services/download_requests.h"
#include "application/services/download_service.h"
#include "cli/cli_progress.h"
#include "cli/command.h"
#include "cli/command_line.h"
#include "cli/download_wait.h"
#include "domain/entities/download_task.h"
#include "domain/readable_text.h"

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
    // Set when planning produced a task; it is the key by which request_json() finds the final
    // state in the queue's task list.
    std::optional<QString> task_id;
    QString refusal;
    // Already in the media library: not downloaded again.
    bool in_library = false;
};

// With --quality the URL is analysed first, as the Download Center does, so that the
// label can be matched against the qualities the media really offers.
std::optional<DownloadPlan> plan_with_quality(Request& request, const QString& label, const QString& folder,
                                              const DownloadService& service, DownloadRequests& requests)
{
    const MediaInfo info = service.analyze_single(request.url);
    const std::optional<MediaQualityOption> quality = DownloadRequests::find_quality(info.qualities, label);
    if (!quality) {
        QStringList labels;
        for (const MediaQualityOption& offered : info.qualities)
            labels.append(offered.label);
        // The two-argument arg() fills both places in one pass, so a percent sign in a label is
        // not taken for a placeholder. For the label 4K with 1080p and 360p on offer the text
        // reads: Quality 4K is not offered; available: 1080p, 360p.
        request.refusal =
            QStringLiteral("Quality %1 is not offered; available: %2").arg(label, labels.join(QStringLiteral(", ")));
        return std::nullopt;
    }
    DownloadRequest wanted;
    wanted.item = info;
    wanted.quality = *quality;
    wanted.output_folder = folder;
    return requests.plan_single(wanted);
}

// What the plan made of the request, taken into it.
void take_plan(Request& request, const DownloadPlan& plan)
{
    for (const QString& notice : plan.outcome.notices)
        std::fprintf(stderr, "%s: %s\n", qPrintable(request.url), qPrintable(notice));
    request.refusal = plan.outcome.refusal;
    request.in_library = plan.outcome.already_in_library > 0;
    // A plan without tasks leaves task_id empty, and request_json() then reports the refusal,
    // unless the URL is in the library. Only the first task is followed, as a Request stands for
    // one URL.
    if (!plan.tasks.empty())
        request.task_id = plan.tasks.front().id;
}

// The tests run from the earliest way out to the latest: already in the library, never given a
// task, then the matching task's state. run_download() compares the status with "completed" to
// choose the exit status, so that word must stay the same in both places.
JsonMap request_json(const Request& request, const std::vector<DownloadTask>& tasks, bool was_interrupted)
{
    JsonMap json = JsonMap::object();
    json["url"] = request.url.toStdString();
    if (request.in_library) {
        json["status"] = "skipped";
        json["error"] = "Already in the media library.";
        return json;
    }
    if (!request.task_id) {
        json["status"] = "failed";
        json["error"] = request.refusal.toStdString();
        return json;
    }
    for (const DownloadTask& task : tasks) {
        if (task.id != *request.task_id)
            continue;
        if (task.status == DownloadStatus::COMPLETED) {
            json["status"] = "completed";
            json["title"] = task.title.toStdString();
            json["quality"] = task.quality_label.toStdString();
            json["filepath"] = readable_text(task.filepath.value_or(QString())).toStdString();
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
settings (folder, concurrent limit, retries, speed limit, file names), by the same rules
as the Download Center, and prints one JSON record per URL on standard output: the title,
quality, file path and size of each completed download, or its failure. A video the media
library already holds a file of is "skipped". A name already taken in the folder gets a
number, as a desktop names copies: "clip.mp4", "clip (2).mp4".

  --quality LABEL   analyse each URL first and download the quality with this label
                    ("360p", "1080p", "Best available", "Audio Only" ...), as the
                    Download Center offers it (korvane-cli analyze lists them)
  --audio           download the audio only, as MP3 (without --quality or --audio:
                    the best video there is, as an H.264/AAC MP4)
  --out DIR         the folder to download into (default: the stored download folder)

Progress goes to standard error, one line per download: redrawn in place on a terminal,
status changes only otherwise. Ctrl-C cancels every download and waits for the engine's
processes to end. The exit status is 0 only when every download completed.)");
}

// Runs in three stages: plan, wait, report. Command line mistakes are thrown as UsageError before
// the container is built. A URL that fails to plan is recorded in its Request and the others go
// on. EXIT_OK needs each record to be "completed", so a URL skipped because the library has it
// gives EXIT_FAILED too.
int run_download(const QStringList& arguments)
{
    QCommandLineParser parser;
    // The option descriptions stay empty because the wording is in download_help(); a new option
    // has to be added there as well.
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
    DownloadRequests& requests = container.download_requests();
    // A relative DIR is resolved against the working directory: clips given in /srv/media becomes
    // /srv/media/clips. Without --out an empty string is passed on.
    const QString folder = parser.isSet(out_option) ? QDir(parser.value(out_option)).absolutePath() : QString();
    const MediaDownloadType type = parser.isSet(audio_option) ? MediaDownloadType::AUDIO : MediaDownloadType::VIDEO;
    DownloadQueueManager& manager = container.download_queue_manager();

    // Every URL is planned (and analysed, with --quality) before the queue starts, so
    // that the progress view knows every task it waits for.
    std::optional<DownloadService> service;
    // requested gets one entry per URL in command line order, while plans and ids may be shorter:
    // a label that is not offered adds neither, and a plan without tasks adds no id. The lists
    // must not be matched by index.
    std::vector<Request> requested;
    std::vector<DownloadPlan> plans;
    QStringList ids;
    for (const QString& url : urls) {
        Request request{url, std::nullopt, QString(), false};
        if (!interrupted()) {
            try {
                std::optional<DownloadPlan> plan;
                if (parser.isSet(quality_option)) {
                    // Created for the first URL that needs an analysis and reused for the later
                    // ones; without --quality it is never created.
                    if (!service) {
                        service.emplace();
                        service->set_cancel_check([] { return interrupted(); });
                    }
                    plan = plan_with_quality(request, parser.value(quality_option), folder, *service, requests);
                } else {
                    plan = requests.plan_url(url, type, folder);
                }
                if (plan) {
                    // The plan is read before it is moved into plans; in the other order its tasks
                    // and notices could already be gone.
                    take_plan(request, *plan);
                    plans.push_back(std::move(*plan));
                }
            } catch (const std::exception& error) {
                request.refusal = QString::fromUtf8(error.what());
            }
        }
        if (request.task_id)
            ids.append(*request.task_id);
        requested.push_back(std::move(request));
    }

    // The callback runs before wait_for_downloads() returns, so the local lists outlive its
    // references. It is not called when ids is empty or an interrupt has already come. Queuing
    // moves each plan out, so plans must not be read afterwards.
    const bool was_interrupted = wait_for_downloads(manager, ids, "download", [&] {
        for (DownloadPlan& plan : plans)
            requests.queue(std::move(plan));
    });

    const std::vector<DownloadTask> final_tasks = manager.tasks();
    JsonMap output = JsonMap::object();
    output["downloads"] = JsonMap::array();
    bool all_completed = true;
    for (const Request& request : requested) {
        JsonMap json = request_json(request, final_tasks, was_interrupted);
        // Must come before the move below, which empties json.
        all_completed = all_completed && json["status"] == "completed";
        output["downloads"].push_back(std::move(json));
    }
    output["interrupted"] = was_interrupted;
    std::printf("%s\n", output.dump(2).c_str());
    std::fflush(stdout);
    return all_completed ? EXIT_OK : EXIT_FAILED;
}

} // namespace korvane::cli
