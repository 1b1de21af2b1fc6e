#include "presentation/components/thumbnail_loader.h"

#include <QImageReader>
#include <QMetaObject>

namespace korvane {
namespace {

QImage read_thumbnail(const QString& path, int edge)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > edge || size.height() > edge))
        reader.setScaledSize(size.scaled(edge, edge, Qt::KeepAspectRatio));
    QImage image = reader.read();
    // Formats that cannot scale while decoding come back whole.
    if (!image.isNull() && (image.width() > edge || image.height() > edge))
        image = image.scaled(edge, edge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace

ThumbnailLoader::ThumbnailLoader(int edge, QObject* parent)
    : QObject(parent), _edge(edge), _generation(std::make_shared<std::atomic<int>>(0))
{
    // Thumbnails wait on the disk as much as on the processor: two at a time keep a
    // scroll lively without taking the machine from a scan.
    _pool.setMaxThreadCount(2);
}

ThumbnailLoader::~ThumbnailLoader()
{
    forget_pending();
    _pool.waitForDone();
}

void ThumbnailLoader::request(const QString& path)
{
    const int generation = _generation->load();
    const std::shared_ptr<std::atomic<int>> current = _generation;
    const int edge = _edge;
    _pool.start([this, path, generation, current, edge] {
        if (current->load() != generation)
            return;
        const QImage image = read_thumbnail(path, edge);
        // Queued to this object: delivered on the GUI thread, dropped with the object.
        QMetaObject::invokeMethod(
            this,
            [this, path, image, generation, current] {
                if (current->load() == generation)
                    Q_EMIT ready(path, image);
            },
            Qt::QueuedConnection);
    });
}

void ThumbnailLoader::forget_pending()
{
    ++*_generation;
    _pool.clear();
}

} // namespace korvane
