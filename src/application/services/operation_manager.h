#pragma once

#include "application/services/queued_operation.h"
#include "domain/progress_record.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace korvane {

class ILogRepository;
class IOperationsRepository;
class QueueService;
class ITaskProgressRepository;

// Runs submitted operations strictly one at a time and keeps their records: the task
// row, resume checkpoints, the operations log, history and the application log.
// GUI thread only; worker signals arrive here queued.
class OperationManager final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OperationManager)

public:
    OperationManager(QueueService& queue_service, ITaskProgressRepository& progress_repo,
                     IOperationsRepository& operations_repo, ILogRepository& log_repo, QObject* parent = nullptr);
    ~OperationManager() override;

    bool is_busy() const;
    int pending_count() const;

    Task submit(Task task, std::function<BaseWorker*()> worker_factory,
                std::function<void(const QVariant&)> on_finished = {},
                std::function<void(const QString&)> on_error = {});
    void cancel_current();
    void pause_current();
    void resume_current();

    void save_progress(std::int64_t task_id, std::int64_t index, std::int64_t total, const JsonMap& data);
    std::int64_t get_resume_index(std::int64_t task_id) const;
    // Checkpoints of tasks that stopped part of the way, most recently updated first.
    std::vector<JsonMap> resumable_tasks() const;

    // Closing the program: nothing more is started and the waiting operations are
    // dropped; the running one is left to the caller to cancel and await.
    void shut_down();

Q_SIGNALS:
    void operation_started(const QString& task_type);
    void operation_finished(const QString& task_type);
    void operation_progress(const korvane::ProgressRecord& record);

private:
    void start_next();
    void on_progress(const ProgressRecord& record);
    void on_finished_ok(const QVariant& result);
    void on_finished_error(const QString& error);
    void finish_cancelled(const QVariant& result, double elapsed);
    double elapsed_seconds() const;
    void clear_current();

    QueueService& _queue_service;
    ITaskProgressRepository& _progress_repo;
    IOperationsRepository& _operations_repo;
    ILogRepository& _log_repo;
    std::deque<QueuedOperation> _waiting;
    std::optional<QueuedOperation> _current;
    QPointer<BaseWorker> _current_worker;
    QElapsedTimer _started;
    bool _shut_down = false;
};

} // namespace korvane
