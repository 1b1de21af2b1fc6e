#pragma once

#include "application/runtime/base_worker.h"
#include "domain/entities/media_library_records.h"

#include <QString>

#include <optional>

namespace korvane {

class MediaLibraryService;

// Turns a pasted URL into a transient entry (title, channel, duration, cached thumbnail)
// off the GUI thread. finished_result carries the entry, or no entry and the error text;
// cancel (the program closing) ends the engine's process early.
class MetadataResolveWorker final : public BaseWorker {
    Q_OBJECT

public:
    MetadataResolveWorker(MediaLibraryService& service, QString url, QObject* parent = nullptr);

    const QString& url() const { return _url; }

Q_SIGNALS:
    // `item` is an invalid QVariant on failure, else it holds a MediaItem.
    void finished_result(bool ok, const QString& message, const QVariant& item);

protected:
    QVariant execute() override;

private:
    MediaLibraryService& _service;
    QString _url;
};

} // namespace korvane
