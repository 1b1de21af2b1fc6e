#include "presentation/media/thumbnail_store.h"

#include "infrastructure/media/thumbnail_cache.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMetaObject>

namespace korvane {
namespace {

QString source_of(const MediaItem& item)
{
    if (item.thumbnail_path && !item.thumbnail_path->isEmpty())
        return *item.thumbnail_path;
    return item.thumbnail_url;
}

QString key_of(const MediaItem& item, const QSize& size)
{
    return QStringLiteral("%1x%2|%3|%4").arg(size.width()).arg(size.height()).arg(source_of(item), item.thumbnail_url);
}

// A header may declare any size: a PNG of a few hundred KB can unfold into gigabytes of
// pixels. Thumbnails are a few hundred pixels wide; 4096 x 4096 leaves room for any real
// one while a decode stays under 64 MB.
constexpr qint64 MAX_THUMBNAIL_PIXELS = qint64{4096} * 4096;

// Pool thread: the stored file, else the cache file, else a fetch into the cache.
QImage load_picture(const std::optional<QString>& stored, const QString& url, const QSize& size)
{
    QString file;
    if (stored && QFileInfo(*stored).isFile())
        file = *stored;
    else if (auto cached = thumbnail_cache::get_cached_thumbnail_path(url))
        file = *cached;
    else if (!url.isEmpty()) {
        if (auto fetched = thumbnail_cache::cache_thumbnail(url))
            file = *fetched;
    }
    if (file.isEmpty())
        return {};
    QImageReader reader(file);
    reader.setAutoTransform(true);
    // A size the header does not tell cannot be bounded either: such a file stays a
    // placeholder like one that is too large.
    const QSize declared = reader.size();
    if (!declared.isValid() || qint64{declared.width()} * declared.height() > MAX_THUMBNAIL_PIXELS)
        return {};
    // Decoded at about the size shown where the format can (JPEG scales while decoding).
    const QSize covering = declared.scaled(size, Qt::KeepAspectRatioByExpanding);
    if (covering.width() < declared.width())
        reader.setScaledSize(covering);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    image = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QRect box((image.width() - size.width()) / 2, (image.height() - size.height()) / 2, size.width(),
                    size.height());
    return image.copy(box).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

ThumbnailStore::ThumbnailStore(int budget_bytes, QObject* parent) : QObject(parent)
{
    _images.setMaxCost(budget_bytes);
    // Fetches wait on the network; a few at once keep the pictures coming without
    // crowding out the rest of the program.
    _pool.setMaxThreadCount(3);
}

ThumbnailStore::~ThumbnailStore() { wait_for_pending(); }

ThumbnailStore& ThumbnailStore::shared()
{
    static ThumbnailStore store;
    return store;
}

void ThumbnailStore::wait_for_pending()
{
    _pool.clear();
    _pool.waitForDone();
}

QImage ThumbnailStore::picture(const MediaItem& item, const QSize& size)
{
    const QString key = key_of(item, size);
    if (const QImage* image = _images.object(key))
        return *image;
    if (_requested.contains(key) || (source_of(item).isEmpty() && item.thumbnail_url.isEmpty()))
        return {};
    _requested.insert(key, true);
    const std::optional<QString> stored = item.thumbnail_path;
    const QString url = item.thumbnail_url;
    // The destructor waits for the pool, so `this` outlives every task; the answer is
    // queued to the GUI thread, and dropped by Qt should the store be gone by then.
    _pool.start([this, key, stored, url, size] {
        const QImage image = load_picture(stored, url, size);
        QMetaObject::invokeMethod(
            this, [this, key, image] { _on_loaded(key, image); }, Qt::QueuedConnection);
    });
    return {};
}

void ThumbnailStore::_on_loaded(const QString& key, const QImage& image)
{
    if (image.isNull())
        return; // stays requested: a missing picture is not asked for again
    _requested.remove(key);
    _images.insert(key, new QImage(image), static_cast<int>(image.sizeInBytes()));
    Q_EMIT ready(key);
}

} // namespace korvane
