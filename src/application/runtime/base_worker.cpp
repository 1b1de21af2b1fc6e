#include "application/runtime/base_worker.h"

#include "application/runtime/progress_coalescer.h"
#include "application/runtime/thread_annotations.h"
#include "application/runtime/worker_registry.h"

#include <QEvent>
#include <QMetaObject>

#include <exception>

namespace korvane {

BaseWorker::BaseWorker(QObject* parent)
    : QThread(parent)
    , _coalescer(new ProgressCoalescer([this](const ProgressRecord& record) { Q_EMIT progress(record); }, 16, this))
{
    WorkerRegistry::instance().add(this);
    // Runs on the worker's thread as Qt announces the end, after Qt's own last look at
    // this object there; owners delete the worker after this signal.
    connect(
        this, &QThread::finished, this, [this] { KORVANE_HANDOFF_RELEASE(this); }, Qt::DirectConnection);
}

BaseWorker::~BaseWorker()
{
    WorkerRegistry::instance().remove(this);
    // Destroying a running thread aborts the process; owners delete workers only after
    // finished, and this is the last line of defence against a slip.
    if (isRunning()) {
        cancel();
        wait();
    }
    KORVANE_HANDOFF_ACQUIRE(this);
}

void BaseWorker::cancel() { _cancelled.store(true); }
void BaseWorker::pause() { _paused.store(true); }
void BaseWorker::resume() { _paused.store(false); }

std::function<bool()> BaseWorker::cancel_check() const
{
    return [this] { return _cancelled.load(); };
}

void BaseWorker::report_progress(const ProgressRecord& record) { _coalescer->push(record); }

bool BaseWorker::wait_if_paused() const
{
    while (_paused.load() && !_cancelled.load())
        QThread::msleep(100);
    return _cancelled.load();
}

void BaseWorker::run()
{
    // Both endings are posted to this object's own thread (the GUI thread) so that they
    // arrive after the last progress record, never before it.
    try {
        const QVariant result = execute();
        KORVANE_HANDOFF_RELEASE(this);
        QMetaObject::invokeMethod(this, "deliver_ok", Qt::QueuedConnection, Q_ARG(QVariant, result));
    } catch (const std::exception& error) {
        KORVANE_HANDOFF_RELEASE(this);
        QMetaObject::invokeMethod(this, "deliver_error", Qt::QueuedConnection,
                                  Q_ARG(QString, QString::fromUtf8(error.what())));
    } catch (...) {
        KORVANE_HANDOFF_RELEASE(this);
        QMetaObject::invokeMethod(this, "deliver_error", Qt::QueuedConnection,
                                  Q_ARG(QString, QStringLiteral("Unknown error")));
    }
    // Everything the body did is ordered before whoever waits for the thread to end.
    KORVANE_HANDOFF_RELEASE(this);
}

void BaseWorker::deliver_ok(const QVariant& result)
{
    KORVANE_HANDOFF_ACQUIRE(this);
    _coalescer->flush();
    Q_EMIT finished_ok(result);
}

void BaseWorker::deliver_error(const QString& message)
{
    KORVANE_HANDOFF_ACQUIRE(this);
    _coalescer->flush();
    Q_EMIT finished_error(message);
}

bool BaseWorker::wait_for_end(QDeadlineTimer deadline)
{
    const bool ended = wait(deadline);
    if (ended)
        KORVANE_HANDOFF_ACQUIRE(this);
    return ended;
}

bool BaseWorker::event(QEvent* event)
{
    // Deletion through deleteLater follows the end of the thread (see the class comment).
    if (event->type() == QEvent::DeferredDelete)
        KORVANE_HANDOFF_ACQUIRE(this);
    return QThread::event(event);
}

} // namespace korvane
