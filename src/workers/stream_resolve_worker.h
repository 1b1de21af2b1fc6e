#pragma once

#include "application/runtime/base_worker.h"
#include "domain/entities/media_library_records.h"

#include <QMetaType>
#include <QString>

namespace korvane {

class MediaLibraryService;

struct StreamResolveResult {
    bool ok = false;
    QString message;
    QString source;
    // Re-read from the store when it still exists there, so a file a download attached
    // after the request travels with the answer.
    MediaItem item;
};

// Turns a library entry into a playable source off the GUI thread, one worker per start
// of a track. Expected failures and raised errors alike end in finished_result with ok
// false; cancel (the program closing) ends the engine's process early. The caller drops
// an outdated answer by its own request number and deletes the worker once its thread
// has finished.
class StreamResolveWorker final : public BaseWorker {
    Q_OBJECT

public:
    StreamResolveWorker(MediaLibraryService& service, MediaItem item, bool audio_only, bool force_local = false,
                        QObject* parent = nullptr);

Q_SIGNALS:
    // "Preparing Audio...", "Connecting...", then "Buffering..." when a source was found.
    void status_changed(const QString& status);
    void finished_result(bool ok, const QString& message, const QString& source, const korvane::MediaItem& item);

protected:
    QVariant execute() override;

private:
    MediaLibraryService& _service;
    MediaItem _item;
    bool _audio_only;
    bool _force_local;
};

} // namespace korvane

Q_DECLARE_METATYPE(korvane::StreamResolveResult)
