// The media library's store and thumbnail cache, for bench/media-library.
//
//   korvane-media-library-bench store DATA_DIR
//       a playlist of 10,000 entries made through the library service in batches of
//       1,000 (each batch one transaction), then listed; prints the time of each batch
//       and of each listing in milliseconds, as JSON.
//   korvane-media-library-bench thumbnails BASE_URL COUNT IN_FLIGHT
//       caches COUNT distinct thumbnails BASE_URL/thumbs/any/<n>.jpg with IN_FLIGHT
//       worker threads fetching at once; prints the wall time and how many were cached.
//
// Runs under the HOME the script gives it, so the cache and the database are scratch.
#include "app/container.h"
#include "application/services/media_library_service.h"
#include "infrastructure/media/thumbnail_cache.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

namespace korvane {
namespace {

double elapsed_ms(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

int run_store(const QString& data_dir)
{
    AppContainer container(data_dir);
    MediaLibraryService& library = container.media_library_service();
    const MediaPlaylist playlist = library.create_playlist(QStringLiteral("Bench"), MediaStorageMode::ONLINE);
    nlohmann::json output;
    output["batches_ms"] = nlohmann::json::array();
    for (int batch = 0; batch < 10; ++batch) {
        std::vector<MediaItem> sources;
        for (int i = 0; i < 1000; ++i) {
            MediaItem item;
            const int n = batch * 1000 + i;
            // Half of them YouTube addresses, so the duplicate rule has real work to do.
            item.url = n % 2 == 0
                           ? QStringLiteral("https://www.youtube.com/watch?v=v%1").arg(n, 10, 10, QLatin1Char('0'))
                           : QStringLiteral("https://media.example/track/%1").arg(n);
            item.title = QStringLiteral("Track %1 — Ünïcode").arg(n);
            item.channel = QStringLiteral("Channel %1").arg(n % 37);
            item.duration = 180 + n % 120;
            item.thumbnail_url = QStringLiteral("https://img.example/%1.jpg").arg(n);
            sources.push_back(std::move(item));
        }
        QElapsedTimer timer;
        timer.start();
        library.add_items_to_playlist(sources, playlist.id, MediaStorageMode::ONLINE);
        output["batches_ms"].push_back(elapsed_ms(timer));
    }
    output["list_ms"] = nlohmann::json::array();
    std::size_t listed = 0;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        listed = library.list_playlist_items(playlist.id, MediaStorageMode::ONLINE).size();
        output["list_ms"].push_back(elapsed_ms(timer));
    }
    output["entries"] = listed;
    std::printf("%s\n", output.dump(2).c_str());
    return listed == 10000 ? 0 : 1;
}

int run_thumbnails(const QString& base_url, int count, int in_flight)
{
    std::atomic<int> next{0};
    std::atomic<int> cached{0};
    QElapsedTimer timer;
    timer.start();
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < in_flight; ++t) {
        threads.emplace_back(QThread::create([&] {
            for (int n = next++; n < count; n = next++) {
                if (thumbnail_cache::cache_thumbnail(base_url + QStringLiteral("/thumbs/any/%1.jpg").arg(n)))
                    ++cached;
            }
        }));
        threads.back()->start();
    }
    for (auto& thread : threads)
        thread->wait();
    nlohmann::json output;
    output["thumbnails"] = count;
    output["in_flight"] = in_flight;
    output["cached"] = cached.load();
    output["wall_ms"] = elapsed_ms(timer);
    std::printf("%s\n", output.dump(2).c_str());
    return cached.load() == count ? 0 : 1;
}

} // namespace
} // namespace korvane

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() == 2 && args[0] == QLatin1String("store"))
        return korvane::run_store(args[1]);
    if (args.size() == 4 && args[0] == QLatin1String("thumbnails"))
        return korvane::run_thumbnails(args[1], args[2].toInt(), args[3].toInt());
    std::fprintf(stderr, "usage: korvane-media-library-bench store DATA_DIR | thumbnails BASE_URL COUNT IN_FLIGHT\n");
    return 2;
}
