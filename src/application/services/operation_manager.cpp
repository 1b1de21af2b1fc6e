/*
 * Drives one background worker at a time from a first-in, first-out queue. Submitting stores the
 * task and queues it; start_next moves the front entry into the single current slot, builds its
 * worker and connects its signals. Progress reports become resume checkpoints, and the finished or
 * error signal closes the records, runs the caller's callback, empties the slot and calls
 * start_next again. The slot, the worker pointer and the timer are filled together and reset
 * together by clear_current, and nothing else starts while the slot is full.
 */
#include "application/services/operation_manager.h"

#include "application/runtime/base_worker.h"
#include "application/services/queue_service.h"
#include "domain/ports/i_log_repository.h"
#include "domain/ports/i_operations_repository.h"
#include "domain/ports/i_task_progress_repository.h"
#include "domain/ports/i_task_repository.h"
#include "domain/savings.h"

#include <cmath>

namespace korvane {
namespace {

constexpr int RESULT_TEXT_LIMIT = 500;

// Results that are maps travel as a JSON object; anything else counts as "not a map".
const JsonMap* result_map(const QVariant& result, JsonMap& storage)
{
    // The caller provides the storage, so the returned pointer is valid only as long as that
    // variable lives.
    if (!result.canConvert<JsonMap>())
        return nullptr;
    storage = result.value<JsonMap>();
    return storage.is_object() ? &storage : nullptr;
}

QString result_text(const QVariant& result)
{
    // A map becomes its JSON text, and a value Qt can turn into a string, such as the number 5,
    // becomes "5". Otherwise only the type name is logged, or "None" for an invalid variant, which
    // has no type name.
    if (result.canConvert<JsonMap>())
        return QString::fromStdString(result.value<JsonMap>().dump());
    if (result.canConvert<QString>())
        return result.toString();
    return QString::fromLatin1(result.typeName() != nullptr ? result.typeName() : "None");
}

// Fractions are cut toward zero, so 3.9 gives 3 and -3.9 gives -3. Text must be a whole number
// after trimming: " 42 " gives 42, while "4.5" or a word gives 0, as do null, arrays and objects.
std::int64_t as_integer(const JsonMap& value)
{
    if (value.is_number())
        return static_cast<std::int64_t>(std::trunc(value.get<double>()));
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>()).trimmed().toLongLong();
    return 0;
}

// The first of the keys present wins, even when its value is empty or 0.
std::int64_t raw_saved_bytes(const JsonMap* map)
{
    if (map == nullptr)
        return 0;
    for (const char* key : {"bytes_saved", "bytes_deleted", "total_saved"}) {
        // With bytes_saved 0 and total_saved 500 the result is 0, because the search stops at the
        // first key found.
        if (const auto found = map->find(key); found != map->end())
            return as_integer(*found);
    }
    return 0;
}

// The checkpoint index and total of a record: a present key is used even when it is 0.
std::int64_t first_present(const ProgressRecord& record, const char* key, const char* fallback)
{
    // A record with current_index 0 and current 5 gives 0; the fallback is read only when the
    // first key is absent.
    if (const auto found = record.find(key); found != record.end())
        return as_integer(*found);
    if (const auto found = record.find(fallback); found != record.end())
        return as_integer(*found);
    return 0;
}

} // namespace

OperationManager::OperationManager(QueueService& queue_service, ITaskProgressRepository& progress_repo,
                                   IOperationsRepository& operations_repo, ILogRepository& log_repo, QObject* parent)
    : QObject(parent)
    , _queue_service(queue_service)
    , _progress_repo(progress_repo)
    , _operations_repo(operations_repo)
    , _log_repo(log_repo)
{
}

OperationManager::~OperationManager() = default;

bool OperationManager::is_busy() const { return !_current_worker.isNull() && _current_worker->isRunning(); }

// Two waiting operations and a running one give 3.
int OperationManager::pending_count() const { return static_cast<int>(_waiting.size()) + (is_busy() ? 1 : 0); }

Task OperationManager::submit(Task task, std::function<BaseWorker*()> worker_factory,
                              std::function<void(const QVariant&)> on_finished,
                              std::function<void(const QString&)> on_error)
{
    task.status = TaskStatus::PENDING;
    Task stored = _queue_service.enqueue(std::move(task));
    // The queue gets its own copy of the stored task. Later status changes are made on that copy,
    // so the returned task stays as it was when enqueued.
    _waiting.push_back(
        QueuedOperation{stored, std::move(worker_factory), std::move(on_finished), std::move(on_error), std::nullopt});
    start_next();
    return stored;
}

void OperationManager::start_next()
{
    // This guard makes the call harmless at any moment: a submit made while an operation holds the
    // slot just leaves its entry waiting until that operation ends.
    if (_shut_down || _current || _waiting.empty())
        return;
    _current = std::move(_waiting.front());
    _waiting.pop_front();
    _started.start();

    Task& task = _current->task;
    _current->operation_id = _operations_repo.start(to_text(task.task_type), task.payload, task.id);
    // A task without an id has no row to update, so the steps that need one are skipped for it
    // throughout, while the operations log and the callbacks still work.
    if (task.id)
        _queue_service.mark_running(task);

    BaseWorker* worker = _current->worker_factory();
    _current_worker = worker;
    // The worker's signals are emitted on this thread (see BaseWorker), after its thread
    // has reported; deletion waits for the thread to end.
    connect(worker, &BaseWorker::progress, this, &OperationManager::on_progress);
    connect(worker, &BaseWorker::finished_ok, this, &OperationManager::on_finished_ok);
    connect(worker, &BaseWorker::finished_error, this, &OperationManager::on_finished_error);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);

    Q_EMIT operation_started(to_text(task.task_type));
    worker->start();
}

void OperationManager::on_progress(const ProgressRecord& record)
{
    // A signal from a worker that is no longer the current one is dropped; otherwise it would be
    // recorded against the operation that took its place.
    if (sender() != _current_worker.data())
        return;
    Q_EMIT operation_progress(record);
    if (!_current || !_current->task.id)
        return;
    const std::int64_t index = first_present(record, "current_index", "current");
    const std::int64_t total = first_present(record, "total_files", "total");
    // An index or total of 0, which is also what missing keys give, writes no checkpoint, so an
    // opening "0 of 200" report does not replace one saved by an earlier run.
    if (index != 0 && total != 0)
        save_progress(*_current->task.id, index, total, record);
}

double OperationManager::elapsed_seconds() const
{
    return _started.isValid() ? static_cast<double>(_started.nsecsElapsed()) / 1e9 : 0.0;
}

void OperationManager::on_finished_ok(const QVariant& result)
{
    if (sender() != _current_worker.data())
        return;
    const double elapsed = elapsed_seconds();
    if (_current) {
        // Cancellation is tested before anything is recorded, since a worker that stopped early
        // also arrives here with a normal result.
        if (_current_worker->is_cancelled()) {
            finish_cancelled(result, elapsed);
        } else {
            Task& task = _current->task;
            if (_current->operation_id) {
                JsonMap logged = empty_json_map();
                // The cut is made on the text, before the conversion to UTF-8, so the limit counts
                // QString characters, not bytes.
                logged["result"] = result_text(result).left(RESULT_TEXT_LIMIT).toStdString();
                _operations_repo.complete(*_current->operation_id, logged, elapsed);
            }
            if (task.id) {
                // A completed task has nothing to resume, so its checkpoint goes. The cancelled
                // and failed paths do not remove it here.
                _progress_repo.remove(*task.id);
                JsonMap storage;
                const JsonMap* map = result_map(result, storage);
                const std::int64_t saved = savings_bytes(task.task_type, raw_saved_bytes(map));
                std::int64_t processed = 0;
                if (map != nullptr) {
                    if (const auto found = map->find("processed"); found != map->end())
                        processed = as_integer(*found);
                }
                _queue_service.complete_task(task, QStringLiteral("Completed ") + task.title, processed, saved,
                                             elapsed);
                _log_repo.log_task_completed(to_text(task.task_type), QStringLiteral("Completed: ") + task.title,
                                             elapsed, saved);
            }
            // The slot is still occupied during the callback, so an operation submitted from
            // inside it is queued and starts only after the clean-up below.
            if (_current->on_finished)
                _current->on_finished(result);
            Q_EMIT operation_finished(to_text(task.task_type));
        }
    }
    // The slot must be emptied first, because start_next returns at once while it is filled.
    clear_current();
    start_next();
}

// A run the user cancelled stays cancelled, even when its worker, stopping early,
// reports the part it did as a normal result.
void OperationManager::finish_cancelled(const QVariant& result, double elapsed)
{
    Task& task = _current->task;
    if (_current->operation_id)
        _operations_repo.cancel(*_current->operation_id, elapsed);
    if (task.id) {
        task.status = TaskStatus::CANCELLED;
        task.completed_at = QDateTime::currentDateTime();
        _queue_service.task_repo().update(task);
    }
    _log_repo.log_task_cancelled(to_text(task.task_type), QStringLiteral("Cancelled: ") + task.title);
    // The finish callback also runs for a cancelled operation, with whatever partial result the
    // worker gave; the error callback does not.
    if (_current->on_finished)
        _current->on_finished(result);
    Q_EMIT operation_finished(to_text(task.task_type));
}

void OperationManager::on_finished_error(const QString& error)
{
    if (sender() != _current_worker.data())
        return;
    const double elapsed = elapsed_seconds();
    if (_current) {
        Task& task = _current->task;
        if (_current->operation_id)
            _operations_repo.fail(*_current->operation_id, error, elapsed);
        if (task.id)
            _queue_service.fail_task(task, error);
        JsonMap context = empty_json_map();
        context["task_type"] = to_text(task.task_type).toStdString();
        _log_repo.log_error(error, context);
        if (_current->on_error)
            _current->on_error(error);
        Q_EMIT operation_finished(to_text(task.task_type));
    }
    clear_current();
    start_next();
}

void OperationManager::clear_current()
{
    // This destroys the task and both callbacks, so references into the slot must not be used
    // afterwards.
    _current.reset();
    _current_worker.clear();
    _started.invalidate();
}

void OperationManager::cancel_current()
{
    // The worker is only asked to stop. The slot stays occupied until it reports back through one
    // of the finish handlers, and only then does the next operation start.
    if (_current_worker)
        _current_worker->cancel();
    if (_current && _current->task.id)
        _queue_service.cancel(*_current->task.id);
}

void OperationManager::pause_current()
{
    if (_current_worker)
        _current_worker->pause();
    if (_current && _current->task.id)
        _queue_service.pause(*_current->task.id);
}

void OperationManager::resume_current()
{
    if (_current_worker)
        _current_worker->resume();
    if (_current && _current->task.id)
        _queue_service.resume(*_current->task.id);
}

void OperationManager::save_progress(std::int64_t task_id, std::int64_t index, std::int64_t total, const JsonMap& data)
{
    const JsonMap checkpoint = data.is_object() ? data : empty_json_map();
    _progress_repo.save(task_id, index, total, checkpoint);
    if (auto task = _queue_service.task_repo().get_by_id(task_id)) {
        // Index 25 of 200 gives 12.5 percent; a total of 0 gives 0 instead of a division by zero.
        const double percent = total != 0 ? static_cast<double>(index) / static_cast<double>(total) * 100.0 : 0.0;
        _queue_service.update_progress(*task, percent, checkpoint);
    }
}

std::vector<JsonMap> OperationManager::resumable_tasks() const { return _progress_repo.get_resumable_tasks(); }

std::int64_t OperationManager::get_resume_index(std::int64_t task_id) const
{
    const auto checkpoint = _progress_repo.get(task_id);
    // Without a checkpoint the work starts from index 0.
    return checkpoint ? checkpoint->last_index : 0;
}

void OperationManager::shut_down()
{
    // The running operation still calls start_next when it ends, and this flag keeps that call
    // from starting anything. Dropped operations are destroyed without their callbacks being run.
    _shut_down = true;
    _waiting.clear();
}

} // namespace korvane
