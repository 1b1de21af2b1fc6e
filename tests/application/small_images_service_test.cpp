/*
 * Tests the search for small pictures and their move to another folder, first through
 * SmallImagesService and then through the worker that runs both steps. A scan returns entries for
 * the pictures that fit, a separate list of those whose size cannot be read, and the number of
 * files walked; move_images then takes the entries and moves the files. The tests use real
 * pictures in temporary folders, so the files left on disk are checked along with the returned
 * counts and progress records.
 */
#include "application/services/small_images_service.h"

#include "fixtures/event_loop.h"
#include "fixtures/file_contents.h"
#include "fixtures/test_environment.h"
#include "fixtures/test_images.h"
#include "workers/small_images_scan_worker.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <map>

namespace korvane {
namespace {

using test::make_temp_dir;
using test::write_file;

// Both limits are inclusive and each side is held to its own: 500x400 fits, 501x10 fails on width
// alone and 500x401 on height alone. 0x0 passes the rule, so a scan has to keep pictures without a
// readable size apart by itself.
TEST(SmallImagesRule, SmallOnlyWithinBothLimits)
{
    struct Case {
        int width, height;
        bool small;
    };
    for (const Case& c : {Case{500, 400, true}, Case{501, 10, false}, Case{600, 300, false}, Case{300, 600, false},
                          Case{500, 401, false}, Case{1, 1, true}, Case{0, 0, true}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(SmallImagesService::is_small(c.width, c.height, 500, 400), c.small);
    }
}

class SmallImagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = make_temp_dir(QStringLiteral("pictures"));
        // Only the temporary folder exists; the two levels under it do not. A move has to create
        // them, and a scan must not.
        destination = make_temp_dir(QStringLiteral("small")) + QStringLiteral("/new/deeper");
    }

    QString picture(const QString& relative, int width, int height) const
    {
        const QString path = root + QLatin1Char('/') + relative;
        // The relative path may name a subfolder that is not there yet, so it is made before the
        // picture is written.
        QDir().mkpath(QFileInfo(path).path());
        test::make_picture(path, width, height, width + height);
        return path;
    }

    QString root;
    QString destination;
};

TEST_F(SmallImagesTest, ScanListsWhatFitsAndPlansTheDestination)
{
    const QString fits = picture(QStringLiteral("fits.png"), 500, 400);
    picture(QStringLiteral("wide.png"), 501, 10);
    picture(QStringLiteral("a/tall.jpg"), 300, 600);
    picture(QStringLiteral("a/big.webp"), 600, 300);
    const QString damaged = write_file(root + QStringLiteral("/a/damaged.jpg"), QByteArray("\xff\xd8\xff", 3));
    // Random bytes under a picture's name: no size can be read, so nothing says it is small.
    QByteArray noise(5000, '\0');
    // A fixed formula in place of a random source, so the file has the same bytes on each run; it
    // begins with 13, 151.
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>((i * 7919 + 13) % 251);
    const QString random = write_file(root + QStringLiteral("/random.jpg"), noise);
    write_file(root + QStringLiteral("/readme.txt"), "not an image");

    // The same scan runs without and then with a planned folder; apart from the entry's
    // destination, the results must agree.
    for (const QString& planned_folder : {QString(), destination}) {
        SCOPED_TRACE(planned_folder.toStdString());
        std::vector<ProgressRecord> records;
        const SmallImagesService service;
        const auto [result, walked] = service.scan({root}, 500, 400, planned_folder, 0,
                                                   [&](const ProgressRecord& record) { records.push_back(record); });
        // Four real pictures and the two unreadable ones; readme.txt is not counted.
        EXPECT_EQ(walked, 6);
        EXPECT_EQ(result.total_found, 1);
        // Entries are looked up by path, so the test does not depend on the order in which folders
        // are walked.
        std::map<QString, SmallImageEntry> by_path;
        for (const SmallImageEntry& entry : result.entries)
            by_path[entry.path] = entry;
        ASSERT_EQ(by_path.size(), 1U);
        const SmallImageEntry& small = by_path.at(fits);
        EXPECT_EQ(small.width, 500);
        EXPECT_EQ(small.height, 400);
        EXPECT_EQ(small.size, QFileInfo(fits).size());
        EXPECT_EQ(QDir::fromNativeSeparators(small.source_folder), root);
        std::map<QString, SmallImageEntry> unreadable;
        for (const SmallImageEntry& entry : result.unreadable)
            unreadable[entry.path] = entry;
        ASSERT_EQ(unreadable.size(), 2U);
        for (const auto& [file, size] : {std::make_pair(damaged, 3), std::make_pair(random, 5000)}) {
            SCOPED_TRACE(file.toStdString());
            const SmallImageEntry& entry = unreadable.at(file);
            // An unreadable picture is listed with size 0x0, but its byte size is still filled in.
            EXPECT_EQ(std::make_pair(entry.width, entry.height), std::make_pair(0, 0));
            EXPECT_EQ(entry.size, size);
            EXPECT_TRUE(entry.destination.isEmpty()) << "never planned for a move";
        }
        if (planned_folder.isEmpty()) {
            EXPECT_TRUE(small.destination.isEmpty());
        } else {
            EXPECT_EQ(QDir::fromNativeSeparators(small.destination), destination + QStringLiteral("/fits.png"));
        }
        EXPECT_FALSE(QFileInfo::exists(destination)) << "a scan moves nothing and makes no folder";

        // One record for each file walked, including those that do not fit. The index counts from
        // 1, so the third record has index 3 and 50 percent.
        ASSERT_EQ(records.size(), 6U);
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].at("current_index").get<int>(), static_cast<int>(i) + 1);
            EXPECT_EQ(records[i].at("total_files").get<int>(), 6);
            EXPECT_DOUBLE_EQ(records[i].at("percent").get<double>(), (i + 1) * 100.0 / 6);
            EXPECT_EQ(records[i].at("status").get<std::string>(), "Scanning");
            // A scan leaves this key out entirely instead of sending 0.
            EXPECT_FALSE(records[i].contains("files_moved"));
        }
        // files_found counts the pictures that fit so far and ends on the total found.
        EXPECT_EQ(records.back().at("files_found").get<int>(), 1);
    }
}

// Two pictures share the name icon.png, so the second to arrive has to take icon_1.png. A file
// that disappears between scan and move is passed over without an error.
TEST_F(SmallImagesTest, MoveTakesFreeNamesAndLeavesFilesAlreadyThere)
{
    const QString first = picture(QStringLiteral("one/icon.png"), 16, 16);
    const QString second = picture(QStringLiteral("two/icon.png"), 32, 32);
    const QString gone = picture(QStringLiteral("two/gone.png"), 8, 8);
    const QString third = picture(QStringLiteral("three/logo.gif"), 20, 10);
    const SmallImagesService service;
    auto [scan, walked] = service.scan({root}, 100, 100, destination);
    ASSERT_EQ(scan.total_found, 4);
    ASSERT_TRUE(QFile::remove(gone)); // vanishes before its turn

    std::vector<ProgressRecord> records;
    SmallImageMoveResult moved = service.move_images(scan.entries, destination, 0,
                                                     [&](const ProgressRecord& record) { records.push_back(record); });
    // Four were found and one is gone, which leaves 3.
    EXPECT_EQ(moved.moved, 3);
    EXPECT_TRUE(moved.errors.isEmpty()) << moved.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(test::sorted_names_in(destination),
              (QStringList{QStringLiteral("icon.png"), QStringLiteral("icon_1.png"), QStringLiteral("logo.gif")}));
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_FALSE(QFileInfo::exists(second));
    EXPECT_FALSE(QFileInfo::exists(third));
    QStringList destinations;
    // After the move, each entry's destination must name a file that is really there. Together the
    // entries must account for the whole folder, so the two icons cannot both claim the same name.
    for (const SmallImageEntry& entry : scan.entries) {
        if (entry.path == gone)
            continue;
        EXPECT_TRUE(QFileInfo::exists(entry.destination)) << entry.destination.toStdString();
        destinations.append(QFileInfo(entry.destination).fileName());
    }
    destinations.sort();
    EXPECT_EQ(destinations, test::sorted_names_in(destination));
    ASSERT_EQ(records.size(), 3U) << "the vanished file sends no record";
    EXPECT_EQ(records.back().at("files_moved").get<int>(), 3);
    EXPECT_EQ(records.back().at("status").get<std::string>(), "Moving");
    // The record may use the platform's own separators, so they are brought to one form before
    // comparing.
    EXPECT_EQ(
        QDir::fromNativeSeparators(QString::fromStdString(records.back().at("destination_folder").get<std::string>())),
        destination);
    for (const char* key : {"current_index", "total_files", "percent", "current_file_name", "files_found",
                            "current_folder", "elapsed_seconds"})
        EXPECT_TRUE(records.back().contains(key)) << key;

    // Scanning the destination itself and moving again: each file is where it belongs.
    auto [again, count] = service.scan({destination}, 100, 100, destination);
    // A file that is already in the destination must not be seen as a clash with itself, or
    // icon.png would be renamed.
    const SmallImageMoveResult stay = service.move_images(again.entries, destination);
    EXPECT_EQ(stay.moved, 0) << "a file already in place is not counted as moved";
    EXPECT_TRUE(stay.errors.isEmpty());
    EXPECT_EQ(test::sorted_names_in(destination),
              (QStringList{QStringLiteral("icon.png"), QStringLiteral("icon_1.png"), QStringLiteral("logo.gif")}));
}

TEST_F(SmallImagesTest, MoveFailuresAreCollectedAndCancelStops)
{
    picture(QStringLiteral("a.png"), 10, 10);
    picture(QStringLiteral("b.png"), 10, 10);
    picture(QStringLiteral("c.png"), 10, 10);
    const SmallImagesService service;
    // Scanned without a planned folder; move_images is given its own destination and does not need
    // one from the scan.
    auto [scan, walked] = service.scan({root}, 100, 100);
    ASSERT_EQ(scan.entries.size(), 3);

    // The destination is a file: the folder cannot be made.
    const QString file = write_file(make_temp_dir(QStringLiteral("x")) + QStringLiteral("/plain"), "x");
    // Failing to make the destination folder stops the whole move with an exception and is not
    // listed in errors. Nothing has been moved by then, so the same entries serve for the next
    // call.
    EXPECT_THROW(service.move_images(scan.entries, file), std::exception);

    int asked = 0;
    // Answers false on the first two calls and true on the third. With one question before each
    // file, two files are moved and the third stays.
    const SmallImageMoveResult part =
        service.move_images(scan.entries, destination, 0, {}, [&asked] { return ++asked > 2; });
    EXPECT_EQ(part.moved, 2);
    EXPECT_EQ(test::sorted_names_in(destination).size(), 2);
}

// The worker's last argument decides whether it moves what it finds or just reports it.
TEST_F(SmallImagesTest, WorkerScansThenMovesEverythingFound)
{
    picture(QStringLiteral("one/icon.png"), 16, 16);
    picture(QStringLiteral("two/icon.png"), 16, 16);
    picture(QStringLiteral("photo.jpg"), 800, 600);
    write_file(root + QStringLiteral("/broken.jpg"), "\xff\xd8 damaged");

    struct Case {
        bool move;
        int max_side;
        int found;
        int moved;
    };
    // The order matters, as the cases share one folder tree. The first only scans, the second
    // finds nothing because 16 pixels exceed a limit of 10, and the last moves the icons away, so
    // no later case could find them.
    for (const Case& c : {Case{false, 100, 2, 0}, Case{true, 10, 0, 0}, Case{true, 100, 2, 2}}) {
        SCOPED_TRACE(testing::Message() << "move " << c.move << " max " << c.max_side);
        auto* worker = new SmallImagesScanWorker({root}, c.max_side, c.max_side, destination, {}, 0, c.move);
        // Connected before start, so that even a very quick run cannot finish unseen.
        QSignalSpy done(worker, &BaseWorker::finished_ok);
        worker->start();
        ASSERT_TRUE(test::wait_until([&] { return done.count() == 1; }));
        const auto result = done.at(0).at(0).value<SmallImagesRunResult>();
        EXPECT_EQ(result.files_found, c.found);
        EXPECT_EQ(result.entries.size(), c.found);
        EXPECT_EQ(result.files_moved, c.moved);
        // The damaged picture is reported in each case, whatever the limit, since it has no size
        // to compare.
        ASSERT_EQ(result.unreadable.size(), 1);
        EXPECT_EQ(result.unreadable.first().path, root + QStringLiteral("/broken.jpg"));
        EXPECT_TRUE(result.errors.isEmpty());
        EXPECT_GE(result.duration, 0.0);
        // The result signal can arrive while the thread is still winding down, and a running
        // thread must not be deleted. Here the test owns the worker, so it waits and then deletes
        // it.
        worker->wait_for_end();
        delete worker;
    }
    // The two icons under free names; the damaged picture stays where it was.
    EXPECT_EQ(test::sorted_names_in(destination),
              (QStringList{QStringLiteral("icon.png"), QStringLiteral("icon_1.png")}));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/broken.jpg")));
}

} // namespace
} // namespace korvane
