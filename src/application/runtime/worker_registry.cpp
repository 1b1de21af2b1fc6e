/*
 * Keeps one process-wide set of workers, which each BaseWorker enters in its constructor and
 * leaves in its destructor. Shutdown cancels them all first and waits second, so that they wind
 * down side by side.
 */
#include "application/runtime/worker_registry.h"

#include "application/runtime/base_worker.h"

#include <QDeadlineTimer>

namespace korvane {

WorkerRegistry& WorkerRegistry::instance()
{
    static WorkerRegistry registry;
    return registry;
}

void WorkerRegistry::add(BaseWorker* worker)
{
    const std::lock_guard<std::mutex> lock(_mutex);
    _workers.insert(worker);
}

void WorkerRegistry::remove(BaseWorker* worker)
{
    const std::lock_guard<std::mutex> lock(_mutex);
    _workers.remove(worker);
}

int WorkerRegistry::cancel_all_and_wait(std::chrono::milliseconds bound)
{
    // Works on a copy so that the mutex is free during the wait; a worker being created or
    // destroyed needs it for add() or remove().
    QSet<BaseWorker*> workers;
    {
        const std::lock_guard<std::mutex> lock(_mutex);
        workers = _workers;
    }
    for (BaseWorker* worker : qAsConst(workers)) {
        worker->cancel();
        // After cancel(), so a worker let out of its pause already finds the cancelled flag set.
        worker->resume();
    }
    // One deadline for all: with a bound of 5000 ms, three slow workers together take about 5000
    // ms, not 15000.
    const QDeadlineTimer deadline(bound.count());
    int still_running = 0;
    for (BaseWorker* worker : qAsConst(workers)) {
        if (!worker->wait_for_end(deadline))
            ++still_running;
    }
    return still_running;
}

int WorkerRegistry::running_count() const
{
    const std::lock_guard<std::mutex> lock(_mutex);
    int running = 0;
    for (const BaseWorker* worker : _workers)
        running += worker->isRunning() ? 1 : 0;
    return running;
}

} // namespace korvane
