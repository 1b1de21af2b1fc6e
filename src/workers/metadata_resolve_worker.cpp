/*
 * Resolves one URL through the service and folds the base's two endings into finished_result.
 */
#include "workers/metadata_resolve_worker.h"

#include "application/services/media_library_service.h"

namespace korvane {

MetadataResolveWorker::MetadataResolveWorker(MediaLibraryService& service, QString url, QObject* parent)
    : BaseWorker(parent), _service(service), _url(std::move(url))
{
    // With the worker as context object, both lambdas run in the thread it lives in and disconnect
    // when it is destroyed.
    connect(this, &BaseWorker::finished_ok, this,
            [this](const QVariant& item) { Q_EMIT finished_result(true, QString(), item); });
    connect(this, &BaseWorker::finished_error, this,
            [this](const QString& message) { Q_EMIT finished_result(false, message, QVariant()); });
}

QVariant MetadataResolveWorker::execute()
{
    return QVariant::fromValue(_service.create_streaming_item(_url, cancel_check()));
}

} // namespace korvane
