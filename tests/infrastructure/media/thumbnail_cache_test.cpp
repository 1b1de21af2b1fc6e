/*
 * Runs the thumbnail cache and the HTTP fetch beneath it against a local test site. One site
 * serves all tests and counts requests per path, so tests that depend on a first request use a
 * path made by fresh(). Each test has its own ScopedHome, where the cache folder is looked up.
 * Results are checked both by the returned path and by what is really on disk.
 */
#include "fixtures/file_contents.h"
#include "fixtures/media_site.h"
#include "fixtures/test_environment.h"
#include "infrastructure/media/http_fetch.h"
#include "infrastructure/media/thumbnail_cache.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <vector>

namespace korvane {
namespace {

using test::MediaSite;

// A path no earlier request has used, so the server's counters start at zero.
QString fresh(const char* prefix)
{
    return QString::fromLatin1(prefix) + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".jpg");
}

// Asks the site how many requests it has seen for this path. A failed query gives -1, which cannot
// be mistaken for a true count of zero.
int hits(const QString& path)
{
    const http_fetch::Response response = http_fetch::get(MediaSite::instance().url(QStringLiteral("hits/") + path));
    return response.error.isEmpty() ? response.body.toInt() : -1;
}

// GoogleTest builds a new fixture object for each test, so `home` is replaced every time while
// `site` refers to the same shared instance.
class ThumbnailCacheTest : public ::testing::Test {
protected:
    const MediaSite& site = MediaSite::instance();
    std::unique_ptr<test::ScopedHome> home = std::make_unique<test::ScopedHome>();
};

TEST_F(ThumbnailCacheTest, FetchedOnceThenServedFromTheCacheUntilReleased)
{
    const QString path = fresh("thumbs/once/");
    const QString url = site.url(path);
    EXPECT_FALSE(thumbnail_cache::get_cached_thumbnail_path(url));

    const auto cached = thumbnail_cache::cache_thumbnail(url);
    ASSERT_TRUE(cached);
    EXPECT_EQ(test::file_bytes(*cached), test::file_bytes(site.local_file(QStringLiteral("thumb.jpg"))));
    EXPECT_TRUE(cached->endsWith(QStringLiteral(".jpg")));
    EXPECT_EQ(QFileInfo(*cached).absolutePath(), thumbnail_cache::get_thumbnail_cache_dir());

    // The server answers this path only once: every later answer comes from the disk,
    // under the same name whatever white space surrounds the URL.
    EXPECT_EQ(thumbnail_cache::cache_thumbnail(QStringLiteral("  ") + url + QStringLiteral("\n")), cached);
    EXPECT_EQ(thumbnail_cache::get_cached_thumbnail_path(url + QStringLiteral(" ")), cached);
    // One request after two calls to cache_thumbnail proves that the second was answered from the
    // disk.
    EXPECT_EQ(hits(path), 1);

    thumbnail_cache::release_cached_thumbnail(url);
    EXPECT_FALSE(QFileInfo::exists(*cached));
    EXPECT_FALSE(thumbnail_cache::get_cached_thumbnail_path(url));
    // Releasing again, or releasing a blank URL, must do no harm. The fetch that follows has to go
    // back to the server, which refuses it, so no copy can have survived the release.
    thumbnail_cache::release_cached_thumbnail(url);
    thumbnail_cache::release_cached_thumbnail(QStringLiteral("   "));
    EXPECT_FALSE(thumbnail_cache::cache_thumbnail(url)) << "the server no longer has it";
}

TEST_F(ThumbnailCacheTest, RefusedAnswersLeaveNothingInTheCache)
{
    // The file URL names a real image, so it is refused for its scheme and not because nothing is
    // there.
    const QString cases[] = {
        site.missing_url(),
        site.url(QStringLiteral("thumbs/huge.jpg")),
        site.url(QStringLiteral("thumbs/huge-unannounced.jpg")),
        site.url(QStringLiteral("thumbs/not-image.jpg")),
        site.url(QStringLiteral("thumbs/to-file")),
        QUrl::fromLocalFile(site.local_file(QStringLiteral("thumb.jpg"))).toString(),
        QStringLiteral("ftp://127.0.0.1/thumb.jpg"),
        QStringLiteral("--help"),
        QStringLiteral("   "),
    };
    for (const QString& url : cases) {
        EXPECT_FALSE(thumbnail_cache::cache_thumbnail(url)) << url.toStdString();
        // The whole folder is checked, not just the target name, so a partly written file left
        // under another name would also fail.
        EXPECT_TRUE(test::folder_entries(thumbnail_cache::get_thumbnail_cache_dir()).isEmpty()) << url.toStdString();
    }
}

TEST_F(ThumbnailCacheTest, WebpKeepsTheJpgNameAndItsOwnBytes)
{
    const QString url = site.url(QStringLiteral("thumb.webp"));
    const auto cached = thumbnail_cache::cache_thumbnail(url);
    ASSERT_TRUE(cached);
    EXPECT_TRUE(cached->endsWith(QStringLiteral(".jpg")));
    // A WebP file starts with "RIFF", so the bytes were stored without conversion even though the
    // name ends in .jpg.
    EXPECT_TRUE(test::file_bytes(*cached).startsWith("RIFF"));
    EXPECT_EQ(test::file_bytes(*cached), test::file_bytes(site.local_file(QStringLiteral("thumb.webp"))));
}

TEST_F(ThumbnailCacheTest, AnEmptyFileLeftByAnInterruptedWriteIsFetchedAgain)
{
    const QString url = site.url(fresh("thumbs/any/"));
    // The target path is worked out from the URL alone, before anything is fetched, which lets the
    // test plant an empty file exactly where the cache will look. Zero length must count as not
    // cached.
    const QString target = thumbnail_cache::cache_file_path(url);
    test::write_file(target, QByteArray());
    EXPECT_FALSE(thumbnail_cache::get_cached_thumbnail_path(url));
    EXPECT_EQ(thumbnail_cache::cache_thumbnail(url), target);
    EXPECT_GT(QFileInfo(target).size(), 0);
}

TEST_F(ThumbnailCacheTest, ThreadsCachingOneUrlAtOnceEndWithOneGoodFile)
{
    const QString url = site.url(fresh("thumbs/any/"));
    constexpr int THREADS = 6;
    // Sized before the threads start, so each one writes to its own element and the vector never
    // reallocates under them.
    std::vector<std::optional<QString>> results(THREADS);
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < THREADS; ++i) {
        // `i` is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back(
            QThread::create([&results, i, url] { results[i] = thumbnail_cache::cache_thumbnail(url); }));
        threads.back()->start();
    }
    // Every thread must finish before the results are read, and before its QThread object is
    // destroyed.
    for (auto& thread : threads)
        thread->wait();
    for (const auto& result : results)
        EXPECT_EQ(result, thumbnail_cache::cache_file_path(url));
    // Exactly one entry means that no thread left a temporary file beside the finished one.
    EXPECT_EQ(test::folder_entries(thumbnail_cache::get_thumbnail_cache_dir()),
              QStringList{QFileInfo(thumbnail_cache::cache_file_path(url)).fileName()});
    EXPECT_EQ(test::file_bytes(thumbnail_cache::cache_file_path(url)),
              test::file_bytes(site.local_file(QStringLiteral("thumb.jpg"))));
}

TEST_F(ThumbnailCacheTest, CacheFolderSitsInDocumentsOrElseInTheHomeFolder)
{
    const QString home_path = QDir::homePath();
    EXPECT_EQ(thumbnail_cache::get_thumbnail_cache_dir(),
              QDir(home_path).filePath(QStringLiteral("Korvane Toolkit/Cache/Thumbnails")));
    // Creating Documents changes the answer of the very next call, so the location is chosen on
    // each call and not remembered from the first.
    QDir(home_path).mkdir(QStringLiteral("Documents"));
    EXPECT_EQ(thumbnail_cache::get_thumbnail_cache_dir(),
              QDir(home_path).filePath(QStringLiteral("Documents/Korvane Toolkit/Cache/Thumbnails")));
    EXPECT_TRUE(QFileInfo(thumbnail_cache::get_thumbnail_cache_dir()).isDir());
}

TEST_F(ThumbnailCacheTest, FetchGivesUpAtItsTimeOut)
{
    QElapsedTimer timer;
    timer.start();
    const http_fetch::Response response =
        http_fetch::get(site.url(fresh("slow/")), http_fetch::Limits{1024 * 1024, std::chrono::milliseconds(300)});
    EXPECT_FALSE(response.error.isEmpty());
    EXPECT_TRUE(response.body.isEmpty());
    // The bound is far above the 300 ms limit to allow for a busy machine, yet still shows that
    // the fetch did not wait without end.
    EXPECT_LT(timer.elapsed(), 4000);
}

} // namespace
} // namespace korvane
