/*
 * Blocks the calling command on a local event loop until the queue reports the named tasks as
 * final or an interrupt is noticed. Queue updates drive both the progress view and the test for
 * the end, while a timer polls for the interrupt. After an interrupt the queue is shut down first,
 * then the running workers are cancelled and awaited.
 */
#include "cli/download_wait.h"

#include "application/runtime/worker_registry.h"
#include "application/services/download_queue_manager.h"
#include "cli/cli_progress.h"
#include "cli/download_progress_view.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace korvane::cli {
namespace {

// How long an interrupted command waits for its downloads to end.
constexpr std::chrono::milliseconds STOP_BOUND{15000};
constexpr std::chrono::milliseconds INTERRUPT_POLL{100};

} // namespace

bool wait_for_downloads(DownloadQueueManager& queue, const QStringList& task_ids, const char* command,
                        const std::function<void()>& start)
{
    // Other tasks in the queue are passed over, and a named task the queue does not list does not
    // hold up the wait.
    const auto all_final = [&queue, &task_ids] {
        const std::vector<DownloadTask> tasks = queue.tasks();
        return std::all_of(tasks.begin(), tasks.end(), [&](const DownloadTask& task) {
            return !task_ids.contains(task.id) || is_final(task.status);
        });
    };
    DownloadProgressView view(task_ids);
    QEventLoop loop;
    QObject::connect(&queue, &DownloadQueueManager::task_updated, &loop, [&](const JsonMap& task) {
        view.update(task);
        if (all_final())
            loop.quit();
    });
    QTimer interrupt_poll;
    QObject::connect(&interrupt_poll, &QTimer::timeout, &loop, [&loop] {
        if (interrupted())
            loop.quit();
    });
    interrupt_poll.start(INTERRUPT_POLL);

    if (!interrupted() && !task_ids.isEmpty()) {
        if (start)
            start();
        // Tested before exec() because a quit() that comes earlier has no effect: if the tasks
        // ended inside start(), the loop could wait for an update that never comes.
        if (!all_final())
            loop.exec();
    }
    const bool was_interrupted = interrupted();
    if (was_interrupted) {
        queue.shut_down();
        const int still_running = WorkerRegistry::instance().cancel_all_and_wait(STOP_BOUND);
        if (still_running > 0)
            std::fprintf(stderr, "korvane-cli %s: %d download(s) did not stop in time\n", command, still_running);
    }
    view.finish();
    return was_interrupted;
}

} // namespace korvane::cli
