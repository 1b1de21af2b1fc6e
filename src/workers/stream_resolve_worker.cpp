/*
 * Resolves an entry to a playable source in execute(), announcing each stage through
 * status_changed. The outcome travels as a StreamResolveResult through the base's signals, and the
 * constructor's connections unpack it into finished_result.
 */
#include "workers/stream_resolve_worker.h"

#include "application/services/media_library_service.h"

#include <exception>

namespace korvane {

StreamResolveWorker::StreamResolveWorker(MediaLibraryService& service, MediaItem item, bool audio_only,
                                         bool force_local, QObject* parent)
    : BaseWorker(parent), _service(service), _item(std::move(item)), _audio_only(audio_only), _force_local(force_local)
{
    // Queued delivery of finished_result needs the item's type registered under the name the
    // signal uses.
    qRegisterMetaType<MediaItem>("korvane::MediaItem");
    // Both endings of the base become the one answer callers listen to, delivered on the
    // GUI thread after every status.
    connect(this, &BaseWorker::finished_ok, this, [this](const QVariant& value) {
        const auto result = value.value<StreamResolveResult>();
        Q_EMIT finished_result(result.ok, result.message, result.source, result.item);
    });
    // No result exists on this path, so the item from the request is sent back.
    connect(this, &BaseWorker::finished_error, this,
            [this](const QString& message) { Q_EMIT finished_result(false, message, QString(), _item); });
}

QVariant StreamResolveWorker::execute()
{
    Q_EMIT status_changed(QStringLiteral("Preparing Audio..."));
    StreamResolveResult result;
    result.item = _item;
    try {
        // An entry that is no longer in the store keeps the copy passed in.
        if (_item.is_stored()) {
            if (std::optional<MediaItem> fresh = _service.get_item(_item.id))
                result.item = std::move(*fresh);
        }
        Q_EMIT status_changed(QStringLiteral("Connecting..."));
        const media_source::PlaybackSource source =
            _service.resolve_playback(result.item, _audio_only, _force_local, cancel_check());
        result.ok = source.ok;
        result.message = source.message;
        result.source = source.source;
        if (source.ok && !source.source.isEmpty())
            Q_EMIT status_changed(QStringLiteral("Buffering..."));
    } catch (const std::exception& error) {
        // The item stays as it was when the error came: the fresh copy if the re-read had already
        // succeeded.
        result.ok = false;
        result.message = QString::fromUtf8(error.what());
        result.source.clear();
    }
    return QVariant::fromValue(result);
}

} // namespace korvane
