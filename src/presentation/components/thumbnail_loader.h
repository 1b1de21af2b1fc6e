#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <memory>

namespace korvane {

// Small pictures of local image files for rows that show them, decoded on a pool of this
// object's own (scaled while decoding where the format allows, so a 20-megapixel photo
// costs a fraction of a full decode) and handed back on the GUI thread. Asking is cheap;
// rows that are thrown away call forget_pending so that no answer for them arrives.
// GUI thread only; the destructor waits for the decodes under way.
class ThumbnailLoader final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ThumbnailLoader)

public:
    explicit ThumbnailLoader(int edge, QObject* parent = nullptr);
    ~ThumbnailLoader() override;

    int edge() const { return _edge; }
    // `ready` follows for `path`, unless forget_pending is called first.
    void request(const QString& path);
    // Answers to earlier requests are dropped, and decodes not yet begun never start.
    void forget_pending();

Q_SIGNALS:
    // The picture fitted within edge x edge; a null image when the file cannot be read.
    void ready(const QString& path, const QImage& image);

private:
    int _edge;
    std::shared_ptr<std::atomic<int>> _generation;
    QThreadPool _pool;
};

} // namespace korvane
