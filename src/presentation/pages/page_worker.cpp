/*
 * Lets a page run one background worker at a time and reports the course of a run through signals.
 * A page calls refuse_if_busy first and then start, which does not check again. The held worker
 * pointer is the busy state: start sets it, and the end of the thread clears it, not the arrival
 * of the result.
 */
#include "presentation/pages/page_worker.h"

#include "application/runtime/base_worker.h"
#include "presentation/components/message_boxes.h"

#include <QMessageBox>
#include <QWidget>

#include <utility>

namespace korvane {

QString run_start_text() { return QStringLiteral("Running"); }

QString run_end_text(RunEnd end)
{
    switch (end) {
    case RunEnd::COMPLETED:
        return QStringLiteral("Completed");
    case RunEnd::CANCELLED:
        return QStringLiteral("Cancelled");
    case RunEnd::FAILED:
        break;
    }
    return QStringLiteral("Failed");
}

PageWorker::PageWorker(QWidget* page) : QObject(page), _page(page) {}

bool PageWorker::refuse_if_busy()
{
    if (_worker == nullptr)
        return false;
    message_boxes::information(_page, QStringLiteral("Busy"), QStringLiteral("An operation is already running."));
    return true;
}

void PageWorker::start(BaseWorker* worker, ProgressHandler on_progress, ResultHandler on_finished,
                       ErrorHandler on_error, bool continues_previous)
{
    if (on_progress)
        connect(worker, &BaseWorker::progress, _page, std::move(on_progress));
    connect(worker, &BaseWorker::finished_ok, _page,
            [this, worker, handler = std::move(on_finished)](const QVariant& result) {
                // Sent before the handler, with the cancel flag read now: a handler that opens a
                // box runs an event loop, in which the worker may already be deleted.
                Q_EMIT run_ended(worker->is_cancelled() ? RunEnd::CANCELLED : RunEnd::COMPLETED);
                handler(result);
            });
    connect(worker, &BaseWorker::finished_error, _page,
            [this, worker, handler = std::move(on_error)](const QString& message) {
                Q_EMIT run_ended(worker->is_cancelled() ? RunEnd::CANCELLED : RunEnd::FAILED);
                handler(message);
            });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    connect(worker, &QThread::finished, this, [this, worker] {
        // If a later run has taken the slot, the end of an earlier thread must not clear it.
        if (_worker != worker)
            return;
        _worker = nullptr;
        Q_EMIT ended();
    });
    _worker = worker;
    Q_EMIT starting(worker);
    Q_EMIT run_started(continues_previous);
    worker->start();
}

void PageWorker::cancel()
{
    // The pointer stays set, so the page remains busy until the thread ends.
    if (_worker != nullptr)
        _worker->cancel();
}

} // namespace korvane
