/*
 * Reads the stored paths one at a time into two members, the items and the error texts, which the
 * owner fetches afterwards; the returned value is only the item count.
 */
#include "workers/local_files_read_worker.h"

#include "application/services/media_library_service.h"

namespace korvane {

LocalFilesReadWorker::LocalFilesReadWorker(const MediaLibraryService& service, QStringList paths, QObject* parent)
    : BaseWorker(parent), _service(service), _paths(std::move(paths))
{
}

QVariant LocalFilesReadWorker::execute()
{
    for (const QString& path : _paths) {
        if (is_cancelled())
            break;
        try {
            _items.push_back(_service.local_file_item(path));
        } catch (const std::exception& error) {
            _failures.append(QString::fromUtf8(error.what()));
        }
    }
    return static_cast<int>(_items.size());
}

} // namespace korvane
