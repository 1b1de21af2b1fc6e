#pragma once

#include "domain/entities/app_settings.h"
#include "domain/entities/download_task.h"
#include "domain/progress_record.h" // JsonMap, known to Qt for queued signals and spies

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

#include <vector>

namespace korvane {

class BaseWorker;
class IDownloadHistoryRepository;
class ISettingsRepository;
class ILogRepository;

// The download queue: an ordered, in-memory list of download tasks, up to
// `download_concurrent_limit` of them running at once, each on its own DownloadWorker.
// Failed downloads are retried after `download_retry_delay_seconds`, up to
// `download_max_retries` times; every completed download leaves a download-history row
// and every failure an ERROR row in the application log. Every change is announced with
// the task map (see to_task_map).
//
// GUI thread only: every operation is called there and worker reports arrive there.
// An operation given a task id that is not in the list does nothing.
class DownloadQueueManager final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadQueueManager)

public:
    // Makes the worker of one attempt at a task with the settings of that moment, as a
    // child of `parent`; not started. The queue knows workers only through BaseWorker, so
    // the concrete download worker is chosen by whoever composes the program.
    using WorkerFactory =
        std::function<BaseWorker*(const DownloadTask& task, const AppSettings& settings, QObject* parent)>;

    // Removes what a task's failed attempts left for a later attempt to continue; called
    // when no attempt will follow (the task is cancelled or removed, or the queue ends).
    using PartialDiscarder = std::function<void(const DownloadTask& task, const AppSettings& settings)>;

    DownloadQueueManager(ISettingsRepository& settings_repo, IDownloadHistoryRepository& history_repo,
                         ILogRepository& log_repo, WorkerFactory worker_factory, QObject* parent = nullptr,
                         PartialDiscarder partial_discarder = {});
    ~DownloadQueueManager() override;

    // A copy of the list in queue order.
    std::vector<DownloadTask> tasks() const;

    void add_task(DownloadTask task);
    void add_tasks(std::vector<DownloadTask> tasks);
    void pause_task(const QString& task_id);
    void resume_task(const QString& task_id);
    void cancel_task(const QString& task_id);
    void remove_task(const QString& task_id);
    void retry_task(const QString& task_id);
    void move_task(const QString& task_id, int new_index);
    void pause_queue();
    void resume_queue();

    // Closing the program: cancels every running download, starts nothing more and ignores
    // every later report, so that nothing writes to the database after it closes. The
    // caller then waits for the worker threads (WorkerRegistry).
    void shut_down();
    // Closing the program with the unfinished downloads to be continued at the next start:
    // as shut_down, but each running download stops keeping its partial file, and no
    // unfinished task's partial file is discarded when the queue ends.
    void shut_down_for_later();

    // The tasks not yet at an end, in queue order: waiting, downloading or paused.
    std::vector<DownloadTask> unfinished() const;
    // Removes the partial files of tasks that are not in the queue (kept by an earlier run
    // and not wanted any more).
    void discard_partials(const std::vector<DownloadTask>& tasks);

Q_SIGNALS:
    // Each task added; queue_changed follows once the whole batch is in the list.
    void task_added(const korvane::JsonMap& task);
    void task_updated(const korvane::JsonMap& task);
    void task_failed(const QString& title, const QString& message);
    void queue_changed();

private:
    int index_of(const QString& task_id) const;
    DownloadTask* find(const QString& task_id);
    bool has_worker(const QString& task_id) const;
    void announce(const DownloadTask& task);
    AppSettings read_settings() const;

    void append(DownloadTask task);
    void pump();
    void start(DownloadTask& task);
    void discard_partial(const DownloadTask& task);
    // Takes the task's worker out of the worker table, leaving it to end on its own.
    void drop_worker(const QString& task_id);
    // Resumes a paused transfer as a new attempt on its partial file.
    void restart_from_partial(const QString& task_id, BaseWorker* held);
    // Deletes a worker that has made its final report, once its thread has ended.
    void dispose_later(BaseWorker* worker);
    // Whether a report comes from the task's latest attempt; reports of an attempt that
    // was cancelled and retried meanwhile must not reach the new one.
    bool is_latest_attempt(const QString& task_id, quint64 attempt) const;

    void on_progress(const QString& task_id, quint64 attempt, const JsonMap& record);
    void on_completed(const QString& task_id, quint64 attempt, const QVariant& result);
    void on_failed(const QString& task_id, quint64 attempt, const QString& message);
    void on_retry_delay_over(const QString& task_id, int retry);
    void record_history(const DownloadTask& task, const JsonMap& result);
    void log_failure(const DownloadTask& task, const QString& message);

    ISettingsRepository& _settings_repo;
    IDownloadHistoryRepository& _history_repo;
    ILogRepository& _log_repo;
    WorkerFactory _worker_factory;
    PartialDiscarder _partial_discarder;
    std::vector<DownloadTask> _tasks;
    // Task id to its live worker; at most one per task.
    QHash<QString, QPointer<BaseWorker>> _workers;
    // Task id to the number of its latest attempt, kept after the worker table lets go of
    // the worker so that a completion arriving after a cancel still lands.
    QHash<QString, quint64> _latest_attempt;
    quint64 _attempts_started = 0;
    bool _shut_down = false;
    // Unfinished tasks keep their partial files when the queue ends.
    bool _keep_unfinished = false;
};

} // namespace korvane
