#include "application/services/update_service.h"

#include "application/runtime/base_worker.h"

#include <chrono>
#include <utility>

namespace korvane {
namespace {

// The request polls its cancel flag, so a check still running at exit ends quickly.
constexpr std::chrono::seconds STOP_BOUND{5};

} // namespace

UpdateService::UpdateService(WorkerFactory worker_factory, QObject* parent)
    : QObject(parent), _worker_factory(std::move(worker_factory))
{
    qRegisterMetaType<UpdateCheckResult>();
}

UpdateService::~UpdateService()
{
    // The worker is our child: it must not be destroyed while its thread runs.
    if (_worker) {
        _worker->cancel();
        _worker->wait_for_end(QDeadlineTimer(STOP_BOUND));
    }
}

bool UpdateService::is_checking() const { return _worker && _worker->isRunning(); }

void UpdateService::check_for_updates()
{
    if (_worker)
        return;
    BaseWorker* worker = _worker_factory(this);
    _worker = worker;
    connect(worker, &BaseWorker::finished_ok, this, [this](const QVariant& value) {
        _last_result = value.value<UpdateCheckResult>();
        Q_EMIT check_finished(*_last_result);
    });
    connect(worker, &BaseWorker::finished_error, this, [this](const QString& reason) { Q_EMIT check_failed(reason); });
    connect(worker, &QThread::finished, this, [this, worker] {
        if (_worker == worker)
            _worker.clear();
        worker->deleteLater();
    });
    Q_EMIT check_started();
    worker->start();
}

} // namespace korvane
