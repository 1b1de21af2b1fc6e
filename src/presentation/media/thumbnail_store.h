#pragma once

#include "domain/entities/media_library_records.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QThreadPool>

namespace korvane {

// Decoded thumbnails for the library's rows, shared by the whole process. Files are read,
// fetched when missing from the cache folder, decoded and scaled on a pool thread, never
// on the GUI thread; the decoded pictures are kept up to a byte budget, least recently
// used first out, so a library of thousands of entries does not hold every picture for
// the life of the process. GUI thread only, apart from the pool's own work.
class ThumbnailStore final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ThumbnailStore)

public:
    static constexpr int DEFAULT_BUDGET_BYTES = 24 * 1024 * 1024;

    explicit ThumbnailStore(int budget_bytes = DEFAULT_BUDGET_BYTES, QObject* parent = nullptr);
    ~ThumbnailStore() override;

    static ThumbnailStore& shared();

    // The picture of the entry at `size` (covering the box, cut to it) when it is decoded
    // already; otherwise a null image, and `ready` follows once it is (never when the
    // entry has no picture or it cannot be decoded).
    QImage picture(const MediaItem& item, const QSize& size);
    int cached_bytes() const { return _images.totalCost(); }
    int budget_bytes() const { return _images.maxCost(); }
    // Waits for the pool's work in flight (tests and shutdown).
    void wait_for_pending();

Q_SIGNALS:
    void ready(const QString& key);

private:
    void _on_loaded(const QString& key, const QImage& image);

    QCache<QString, QImage> _images;
    // Keys in flight or known to have no picture, so a row drawn again asks only once.
    QHash<QString, bool> _requested;
    QThreadPool _pool;
};

} // namespace korvane
