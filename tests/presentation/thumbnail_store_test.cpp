/*
 * Checks that a ThumbnailStore decodes in the background and delivers pictures at the size asked
 * for, while refusing files that are not pictures or declare too many pixels. Each case writes its
 * own file, then asks for it twice through one helper, before and after the decode.
 */
#include "presentation/media/thumbnail_store.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <functional>

namespace korvane {
namespace {

// What the store makes of one stored picture asked for at 48 x 48.
QImage shown_for(const QString& file)
{
    // A new store for each call: every case uses id 1, and a shared store could answer with an
    // earlier case's picture.
    ThumbnailStore store;
    MediaItem item;
    item.id = 1;
    item.thumbnail_path = file;
    const QSize box(48, 48);
    // This first request returns nothing but starts the decode; the second one, after the wait and
    // a turn of the event loop, collects the result.
    EXPECT_TRUE(store.picture(item, box).isNull()) << "decoded off the GUI thread, never at once";
    store.wait_for_pending();
    QCoreApplication::processEvents();
    return store.picture(item, box);
}

TEST(ThumbnailStore, DecodesRealPicturesToTheBoxAndRefusesWhatCouldExhaustMemory)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct Case {
        const char* name;
        std::function<bool(const QString&)> write;
        bool shown;
    };
    const Case cases[] = {
        {"wide.jpg",
         [](const QString& path) {
             QImage image(1280, 720, QImage::Format_RGB32);
             image.fill(QColor(30, 120, 200));
             return image.save(path, "JPEG");
         },
         true},
        {"tall.png",
         [](const QString& path) {
             QImage image(300, 900, QImage::Format_RGB32);
             image.fill(QColor(200, 60, 60));
             return image.save(path, "PNG");
         },
         true},
        // A few KB of PNG whose header declares 81 million pixels: decoded, 324 MB.
        {"bomb.png",
         [](const QString& path) {
             QImage image(9000, 9000, QImage::Format_Mono);
             image.fill(0);
             return image.save(path, "PNG");
         },
         false},
        {"not a picture.jpg",
         [](const QString& path) {
             QFile file(path);
             return file.open(QIODevice::WriteOnly) && file.write("plain text, not JPEG data") > 0;
         },
         false},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        const QString path = folder.filePath(QString::fromLatin1(entry.name));
        // A file that was never written would also show nothing, and the refused cases would pass
        // for the wrong reason.
        ASSERT_TRUE(entry.write(path));
        const QImage shown = shown_for(path);
        EXPECT_EQ(!shown.isNull(), entry.shown);
        if (entry.shown) {
            // Both shapes fill the whole box; merely fitting inside it would give 48 x 27 for the
            // wide one.
            EXPECT_EQ(shown.size(), QSize(48, 48));
        }
    }
    // Shows that the file itself is small, so its size on disk could not have been the reason to
    // refuse it.
    EXPECT_LT(QFileInfo(folder.filePath(QStringLiteral("bomb.png"))).size(), 200 * 1024);
}

} // namespace
} // namespace korvane
