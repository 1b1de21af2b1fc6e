#include "workers/base_worker.h"

#include "workers/progress_coalescer.h"
#include "workers/worker_registry.h"

#include <QMetaObject>

#include <exception>

namespace korvane {

BaseWorker::BaseWorker(QObject* parent)
    : QThread(parent),
      _coalescer(new ProgressCoalescer([this](const ProgressRecord& record) { Q_EMIT progress(record); }, 16, this))
{
    WorkerRegistry::instance().add(this);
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
    // Both endings go through this object's own thread (the GUI thread) so that they
    // arrive after the last progress record, never before it.
    try {
        const QVariant result = execute();
        QMetaObject::invokeMethod(
            this,
            [this, result] {
                _coalescer->flush();
                Q_EMIT finished_ok(result);
            },
            Qt::QueuedConnection);
    } catch (const std::exception& error) {
        const QString message = QString::fromUtf8(error.what());
        QMetaObject::invokeMethod(
            this,
            [this, message] {
                _coalescer->flush();
                Q_EMIT finished_error(message);
            },
            Qt::QueuedConnection);
    } catch (...) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                _coalescer->flush();
                Q_EMIT finished_error(QStringLiteral("Unknown error"));
            },
            Qt::QueuedConnection);
    }
}

} // namespace korvane
