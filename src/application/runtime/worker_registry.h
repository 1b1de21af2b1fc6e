#pragma once

#include <QSet>

#include <chrono>
#include <mutex>

namespace korvane {

class BaseWorker;

// Every live worker, so that closing the program can stop them all, wherever they were
// started, before the database they report into is closed.
class WorkerRegistry final {
public:
    static WorkerRegistry& instance();

    void add(BaseWorker* worker);
    void remove(BaseWorker* worker);

    // GUI thread: asks every running worker to cancel, then waits for each until the
    // shared deadline. Returns the number still running afterwards (they are left alone,
    // never terminated).
    int cancel_all_and_wait(std::chrono::milliseconds bound);

    int running_count() const;

private:
    WorkerRegistry() = default;

    mutable std::mutex _mutex;
    QSet<BaseWorker*> _workers;
};

} // namespace korvane
