#include "presentation/pages/page_worker.h"

#include "application/runtime/base_worker.h"

#include <QMessageBox>
#include <QWidget>

#include <utility>

namespace korvane {

PageWorker::PageWorker(QWidget* page) : QObject(page), _page(page) {}

bool PageWorker::refuse_if_busy()
{
    if (_worker == nullptr)
        return false;
    QMessageBox::information(_page, QStringLiteral("Busy"), QStringLiteral("An operation is already running."));
    return true;
}

void PageWorker::start(BaseWorker* worker, ProgressHandler on_progress, ResultHandler on_finished,
                       ErrorHandler on_error)
{
    if (on_progress)
        connect(worker, &BaseWorker::progress, _page, std::move(on_progress));
    connect(worker, &BaseWorker::finished_ok, _page, std::move(on_finished));
    connect(worker, &BaseWorker::finished_error, _page, std::move(on_error));
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    connect(worker, &QThread::finished, this, [this, worker] {
        if (_worker != worker)
            return;
        _worker = nullptr;
        Q_EMIT ended();
    });
    _worker = worker;
    Q_EMIT starting(worker);
    worker->start();
}

void PageWorker::cancel()
{
    if (_worker != nullptr)
        _worker->cancel();
}

} // namespace korvane
