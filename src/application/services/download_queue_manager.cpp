#include "application/services/download_queue_manager.h"

#include "application/runtime/base_worker.h"
#include "application/services/download_retry_rules.h"
#include "domain/entities/download_history_entry.h"
#include "domain/path_record.h"
#include "domain/ports/i_download_history_repository.h"
#include "domain/ports/i_log_repository.h"
#include "domain/ports/i_settings_repository.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <utility>

namespace korvane {
namespace {

Q_LOGGING_CATEGORY(downloads_log, "korvane.downloads", QtWarningMsg)

QString text_of(const JsonMap& map, const char* key)
{
    const auto found = map.find(key);
    if (found == map.end() || !found->is_string())
        return {};
    return QString::fromStdString(found->get<std::string>());
}

std::optional<double> number_of(const JsonMap& map, const char* key)
{
    const auto found = map.find(key);
    if (found == map.end() || !found->is_number())
        return std::nullopt;
    return found->get<double>();
}

bool is_unfinished(DownloadStatus status)
{
    return status == DownloadStatus::WAITING || status == DownloadStatus::DOWNLOADING
           || status == DownloadStatus::PAUSED;
}

} // namespace

DownloadQueueManager::DownloadQueueManager(ISettingsRepository& settings_repo, IDownloadHistoryRepository& history_repo,
                                           ILogRepository& log_repo, WorkerFactory worker_factory, QObject* parent,
                                           PartialDiscarder partial_discarder)
    : QObject(parent)
    , _settings_repo(settings_repo)
    , _history_repo(history_repo)
    , _log_repo(log_repo)
    , _worker_factory(std::move(worker_factory))
    , _partial_discarder(std::move(partial_discarder))
{
    // Under the name the signals use, so that queued connections and spies can carry it.
    qRegisterMetaType<JsonMap>("korvane::JsonMap");
}

// Every worker is a child of this object, running or ending after a cancel. Each is
// cancelled and awaited here, while it is still whole: its engine process must not
// outlive the queue, and a thread must never run on in a half-destroyed worker.
DownloadQueueManager::~DownloadQueueManager()
{
    _shut_down = true;
    const QList<BaseWorker*> workers = findChildren<BaseWorker*>(QString(), Qt::FindDirectChildrenOnly);
    for (BaseWorker* worker : workers)
        worker->cancel();
    for (BaseWorker* worker : workers)
        worker->wait_for_end();
    // The list lives only as long as the queue: a failed download's partial file would
    // never be continued.
    _workers.clear();
    for (const DownloadTask& task : _tasks) {
        if (!(_keep_unfinished && is_unfinished(task.status)))
            discard_partial(task);
    }
}

void DownloadQueueManager::discard_partial(const DownloadTask& task)
{
    // A running attempt owns its partial file; a cancelled or completed one has removed it.
    if (!_partial_discarder || task.status == DownloadStatus::COMPLETED || has_worker(task.id))
        return;
    try {
        _partial_discarder(task, read_settings());
    } catch (const std::exception& error) {
        qCWarning(downloads_log, "Could not remove the partial download of %s: %s", qUtf8Printable(task.title),
                  error.what());
    }
}

std::vector<DownloadTask> DownloadQueueManager::tasks() const { return _tasks; }

int DownloadQueueManager::index_of(const QString& task_id) const
{
    const auto found =
        std::find_if(_tasks.begin(), _tasks.end(), [&task_id](const DownloadTask& task) { return task.id == task_id; });
    return found == _tasks.end() ? -1 : static_cast<int>(found - _tasks.begin());
}

DownloadTask* DownloadQueueManager::find(const QString& task_id)
{
    const int index = index_of(task_id);
    return index < 0 ? nullptr : &_tasks[static_cast<std::size_t>(index)];
}

bool DownloadQueueManager::has_worker(const QString& task_id) const { return _workers.contains(task_id); }

void DownloadQueueManager::announce(const DownloadTask& task) { Q_EMIT task_updated(to_task_map(task)); }

AppSettings DownloadQueueManager::read_settings() const
{
    // A queue that cannot read its settings still has to finish what it is doing: the
    // defaults are a safe stand-in for one decision.
    try {
        return _settings_repo.get();
    } catch (const std::exception& error) {
        qCWarning(downloads_log, "Could not read settings: %s", error.what());
        return AppSettings{};
    }
}

void DownloadQueueManager::append(DownloadTask task)
{
    _tasks.push_back(std::move(task));
    Q_EMIT task_added(to_task_map(_tasks.back()));
}

void DownloadQueueManager::add_task(DownloadTask task)
{
    append(std::move(task));
    Q_EMIT queue_changed();
    pump();
}

void DownloadQueueManager::add_tasks(std::vector<DownloadTask> tasks)
{
    for (DownloadTask& task : tasks)
        append(std::move(task));
    Q_EMIT queue_changed();
    pump();
}

void DownloadQueueManager::pause_task(const QString& task_id)
{
    DownloadTask* task = find(task_id);
    if (task == nullptr)
        return;
    if (const QPointer<BaseWorker> worker = _workers.value(task_id))
        worker->pause();
    if (task->status == DownloadStatus::DOWNLOADING) {
        task->status = DownloadStatus::PAUSED;
        announce(*task);
    }
}

void DownloadQueueManager::resume_task(const QString& task_id)
{
    DownloadTask* task = find(task_id);
    if (task == nullptr || task->status != DownloadStatus::PAUSED)
        return;
    if (const QPointer<BaseWorker> worker = _workers.value(task_id)) {
        task->status = DownloadStatus::DOWNLOADING;
        announce(*task);
        if (read_settings().download_speed_limit_kbps > 0 && task->progress < 100.0) {
            restart_from_partial(task_id, worker);
            return;
        }
        worker->resume();
    } else {
        // Waiting for its automatic retry: it goes back in line at once, and the retry
        // timer finds it no longer paused.
        task->status = DownloadStatus::WAITING;
        announce(*task);
    }
    pump();
}

void DownloadQueueManager::cancel_task(const QString& task_id)
{
    DownloadTask* task = find(task_id);
    if (task == nullptr)
        return;
    if (const QPointer<BaseWorker> worker = _workers.value(task_id))
        worker->cancel();
    task->status = DownloadStatus::CANCELLED;
    announce(*task);
    drop_worker(task_id);
    discard_partial(*task);
    Q_EMIT queue_changed();
    pump();
}

void DownloadQueueManager::remove_task(const QString& task_id)
{
    if (index_of(task_id) < 0)
        return;
    if (has_worker(task_id))
        cancel_task(task_id);
    discard_partial(_tasks[static_cast<std::size_t>(index_of(task_id))]);
    _tasks.erase(_tasks.begin() + index_of(task_id));
    _latest_attempt.remove(task_id);
    Q_EMIT queue_changed();
}

void DownloadQueueManager::retry_task(const QString& task_id)
{
    DownloadTask* task = find(task_id);
    // A task whose worker is still alive is running or held by a pause: sending it back
    // to "waiting" would show a running download as waiting and hold a slot the queue
    // cannot see.
    if (task == nullptr || has_worker(task_id))
        return;
    task->status = DownloadStatus::WAITING;
    task->progress = 0.0;
    task->error_message.reset();
    announce(*task);
    pump();
}

void DownloadQueueManager::move_task(const QString& task_id, int new_index)
{
    const int index = index_of(task_id);
    if (index < 0)
        return;
    DownloadTask task = std::move(_tasks[static_cast<std::size_t>(index)]);
    _tasks.erase(_tasks.begin() + index);
    const int target = std::clamp(new_index, 0, static_cast<int>(_tasks.size()));
    _tasks.insert(_tasks.begin() + target, std::move(task));
    Q_EMIT queue_changed();
    pump();
}

void DownloadQueueManager::pause_queue()
{
    // Ids first: pausing announces changes, and a listener may change the list.
    QStringList ids;
    for (const DownloadTask& task : _tasks) {
        // A transfer between two attempts (resumed under a speed limit) has no worker yet.
        if (has_worker(task.id) || task.status == DownloadStatus::DOWNLOADING)
            ids.append(task.id);
    }
    for (const QString& id : ids)
        pause_task(id);
}

void DownloadQueueManager::resume_queue()
{
    QStringList ids;
    for (const DownloadTask& task : _tasks) {
        if (task.status == DownloadStatus::PAUSED)
            ids.append(task.id);
    }
    for (const QString& id : ids)
        resume_task(id);
}

void DownloadQueueManager::shut_down()
{
    _shut_down = true;
    for (const QPointer<BaseWorker>& worker : std::as_const(_workers)) {
        if (worker)
            worker->cancel();
    }
}

void DownloadQueueManager::shut_down_for_later()
{
    _shut_down = true;
    _keep_unfinished = true;
    for (const QPointer<BaseWorker>& worker : std::as_const(_workers)) {
        if (worker)
            worker->stop_for_later();
    }
}

std::vector<DownloadTask> DownloadQueueManager::unfinished() const
{
    std::vector<DownloadTask> found;
    for (const DownloadTask& task : _tasks) {
        if (is_unfinished(task.status))
            found.push_back(task);
    }
    return found;
}

void DownloadQueueManager::discard_partials(const std::vector<DownloadTask>& tasks)
{
    for (const DownloadTask& task : tasks) {
        if (index_of(task.id) < 0)
            discard_partial(task);
    }
}

void DownloadQueueManager::pump()
{
    if (_shut_down)
        return;
    const int limit = std::max(1, read_settings().download_concurrent_limit);
    int active = static_cast<int>(std::count_if(_tasks.begin(), _tasks.end(), [](const DownloadTask& task) {
        return task.status == DownloadStatus::DOWNLOADING;
    }));
    // Ids first: starting announces the change, and a listener may change the list.
    QStringList to_start;
    for (const DownloadTask& task : _tasks) {
        if (active >= limit)
            break;
        if (task.status != DownloadStatus::WAITING)
            continue;
        to_start.append(task.id);
        ++active;
    }
    for (const QString& id : to_start) {
        DownloadTask* task = find(id);
        if (task != nullptr && task->status == DownloadStatus::WAITING)
            start(*task);
    }
}

void DownloadQueueManager::start(DownloadTask& task)
{
    if (has_worker(task.id))
        return;
    const AppSettings settings = read_settings();
    task.status = DownloadStatus::DOWNLOADING;
    const QString task_id = task.id;
    BaseWorker* worker = _worker_factory(task, settings, this);
    const quint64 attempt = ++_attempts_started;
    _latest_attempt.insert(task_id, attempt);
    _workers.insert(task_id, worker);
    connect(worker, &BaseWorker::progress, this,
            [this, task_id, attempt](const ProgressRecord& record) { on_progress(task_id, attempt, record); });
    // Every worker ends with exactly one of these two reports; it is disposed of then,
    // whichever attempt it belongs to.
    connect(worker, &BaseWorker::finished_ok, this, [this, task_id, attempt, worker](const QVariant& result) {
        dispose_later(worker);
        on_completed(task_id, attempt, result);
    });
    connect(worker, &BaseWorker::finished_error, this, [this, task_id, attempt, worker](const QString& message) {
        dispose_later(worker);
        on_failed(task_id, attempt, message);
    });
    announce(task);
    worker->start();
}

void DownloadQueueManager::drop_worker(const QString& task_id) { _workers.remove(task_id); }

void DownloadQueueManager::restart_from_partial(const QString& task_id, BaseWorker* held)
{
    // yt-dlp's speed limit averages over the time since its transfer began, the pause
    // included: let go, the held transfer would run at full speed until the average came
    // down. A new attempt continues the partial file under a limit that starts afresh.
    held->stop_for_later();
    drop_worker(task_id);
    // The held attempt's last report ("cancelled") no longer counts.
    _latest_attempt.insert(task_id, ++_attempts_started);
    // The new attempt claims the partial file once the held one has let go of it.
    connect(held, &QThread::finished, this, [this, task_id] {
        DownloadTask* task = find(task_id);
        if (task != nullptr && task->status == DownloadStatus::DOWNLOADING && !_shut_down)
            start(*task);
    });
}

void DownloadQueueManager::dispose_later(BaseWorker* worker)
{
    // After the report's emission has returned, and once the thread has ended (its last
    // step follows the report closely). Nothing else is connected to the thread's end, so
    // once wait_for_end returns the thread no longer touches the worker.
    QTimer::singleShot(0, this, [worker] {
        worker->wait_for_end();
        delete worker;
    });
}

bool DownloadQueueManager::is_latest_attempt(const QString& task_id, quint64 attempt) const
{
    return !_shut_down && _latest_attempt.value(task_id) == attempt;
}

void DownloadQueueManager::on_progress(const QString& task_id, quint64 attempt, const JsonMap& record)
{
    // A cancelled attempt has left the worker table; its last records change nothing.
    if (!is_latest_attempt(task_id, attempt) || !has_worker(task_id))
        return;
    DownloadTask* task = find(task_id);
    if (task == nullptr || !record.is_object())
        return;
    // A key the record lacks keeps its old value: the engine's "finished" record carries
    // only the percentage.
    if (const auto value = number_of(record, "progress"))
        task->progress = *value;
    if (const auto value = number_of(record, "downloaded_bytes"))
        task->downloaded_bytes = static_cast<std::int64_t>(*value);
    if (const auto value = number_of(record, "total_bytes"))
        task->total_bytes = static_cast<std::int64_t>(*value);
    if (record.contains("speed"))
        task->speed = text_of(record, "speed");
    if (record.contains("eta"))
        task->eta = text_of(record, "eta");
    announce(*task);
}

void DownloadQueueManager::on_completed(const QString& task_id, quint64 attempt, const QVariant& result_value)
{
    if (!is_latest_attempt(task_id, attempt))
        return;
    DownloadTask* task = find(task_id);
    if (task == nullptr)
        return;
    const JsonMap result = result_value.value<JsonMap>();
    // Completed only with its file in place at the size it was made: anything else has lost
    // the download, and saying "completed" would hide that.
    const QString path = path_in(result, "filepath");
    const QFileInfo file(path);
    const auto made_size = number_of(result, "file_size");
    if (path.isEmpty() || !file.isFile() || !made_size || file.size() != static_cast<qint64>(*made_size)) {
        on_failed(task_id, attempt,
                  QStringLiteral("The downloaded file is missing or changed: ")
                      + (path.isEmpty() ? QStringLiteral("no file named") : QDir::toNativeSeparators(path)));
        return;
    }
    task->status = DownloadStatus::COMPLETED;
    task->progress = 100.0;
    // An engine that found no title gives an empty one; the title the task was added
    // with says more than nothing, in the queue and in the history.
    const QString title = text_of(result, "title");
    if (!title.isEmpty())
        task->title = title;
    if (result.contains("filepath"))
        task->filepath = path;
    if (const auto size = number_of(result, "file_size"))
        task->total_bytes = static_cast<std::int64_t>(*size);
    drop_worker(task_id);
    record_history(*task, result);
    announce(*task);
    Q_EMIT queue_changed();
    pump();
}

void DownloadQueueManager::record_history(const DownloadTask& task, const JsonMap& result)
{
    DownloadHistoryEntry entry;
    entry.title = task.title;
    entry.url = task.url;
    const QString platform = text_of(result, "platform");
    entry.platform = platform.isEmpty() ? task.platform : platform;
    entry.output_folder = task.output_folder;
    entry.file_size = static_cast<std::int64_t>(number_of(result, "file_size").value_or(0));
    entry.media_type = task.media_type;
    // The file is on disk and the task completed whatever happens here; a history that
    // cannot be written is reported in the log, not as a failed download.
    try {
        _history_repo.add(entry);
    } catch (const std::exception& error) {
        qCWarning(downloads_log, "Could not record download history for %s: %s", qUtf8Printable(task.title),
                  error.what());
        try {
            _log_repo.log(QStringLiteral("ERROR"), QStringLiteral("Download history not recorded: ") + task.title,
                          JsonMap{{"error", error.what()}, {"url", task.url.toStdString()}});
        } catch (const std::exception&) {
            // The database itself is failing; the diagnostic line above is all we can do.
        }
    }
}

void DownloadQueueManager::log_failure(const DownloadTask& task, const QString& message)
{
    try {
        _log_repo.log(QStringLiteral("ERROR"), QStringLiteral("Download failed: ") + task.title,
                      JsonMap{{"error", message.toStdString()}, {"url", task.url.toStdString()}});
    } catch (const std::exception& error) {
        // The retry must still be scheduled when the log cannot be written.
        qCWarning(downloads_log, "Could not log a download failure: %s", error.what());
    }
}

void DownloadQueueManager::on_failed(const QString& task_id, quint64 attempt, const QString& message)
{
    if (!is_latest_attempt(task_id, attempt))
        return;
    DownloadTask* task = find(task_id);
    if (task == nullptr || task->status == DownloadStatus::CANCELLED)
        return;
    drop_worker(task_id);
    task->error_message = message;
    log_failure(*task, message);

    const AppSettings settings = read_settings();
    if (task->retry_count < settings.download_max_retries && !is_lasting_download_failure(message)) {
        ++task->retry_count;
        task->status = DownloadStatus::PAUSED;
        announce(*task);
        // The timer belongs to this retry only: one left over from an earlier failure (the
        // user resumed early and the new attempt failed again) must not cut this delay short.
        const int retry = task->retry_count;
        QTimer::singleShot(std::max(0, settings.download_retry_delay_seconds) * 1000, this,
                           [this, task_id, retry] { on_retry_delay_over(task_id, retry); });
        Q_EMIT queue_changed();
        pump();
        return;
    }
    task->status = DownloadStatus::FAILED;
    announce(*task);
    Q_EMIT task_failed(task->title, message);
    Q_EMIT queue_changed();
    pump();
}

void DownloadQueueManager::on_retry_delay_over(const QString& task_id, int retry)
{
    if (_shut_down)
        return;
    DownloadTask* task = find(task_id);
    if (task == nullptr || task->status != DownloadStatus::PAUSED || has_worker(task_id) || task->retry_count != retry)
        return;
    task->status = DownloadStatus::WAITING;
    announce(*task);
    pump();
}

} // namespace korvane
