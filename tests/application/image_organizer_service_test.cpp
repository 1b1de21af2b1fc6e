/*
 * Checks how images are sorted into dated folders by building small directory trees, giving files
 * chosen modification times, and comparing the resulting tree and counters with literal
 * expectations. The service tests call `preview` and `organize` directly, so their results are
 * ready on return. The worker tests run the same operations through signals: `watch` must be
 * connected before `start`, and the test then waits for `ended` and `wait_for_end` before it reads
 * the captured fields. Both groups share the `source` and `destination` folders of the tree
 * fixture.
 */
#include "app/container.h"
#include "application/organizer_test_tree.h"
#include "application/services/image_organizer_service.h"
#include "fixtures/event_loop.h"
#include "infrastructure/platform/file_status.h"
#include "workers/image_organizer_worker.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <stdexcept>
#include <vector>

namespace korvane {
namespace {

using test::content_of;
using test::in;
using test::make_file;
using test::text;
using test::texts;
using test::tree_of;

// Builds a time in the local zone, because no time spec is passed and folders are expected to
// follow the local calendar. The noon default keeps cases that give only a day well away from
// midnight.
QDateTime local(int year, int month, int day, int hour = 12, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

// The round trip alone would still pass if both conversions changed together, so one text is also
// pinned as a literal. An unknown text has to throw rather than fall back to some period.
TEST(OrganizePeriodTable, TextsRoundTripAndAnUnknownTextIsRefused)
{
    for (OrganizePeriod period :
         {OrganizePeriod::MONTH, OrganizePeriod::THREE_MONTHS, OrganizePeriod::SIX_MONTHS, OrganizePeriod::YEAR_ONLY})
        EXPECT_EQ(organize_period_from_text(to_text(period)), period);
    EXPECT_EQ(to_text(OrganizePeriod::THREE_MONTHS), text("3_months"));
    EXPECT_THROW(organize_period_from_text(text("fortnight")), std::invalid_argument);
}

// Adds nothing to the tree fixture. It gives these tests their suite name and serves as the base
// of the worker fixture.
class ImageOrganizerTest : public test::OrganizerTreeTest {};

TEST_F(ImageOrganizerTest, DatesGoToTheFolderOfEachPeriod)
{
    // There is no column for the year-only period, since its folder is the first four characters
    // of `month`.
    struct Case {
        QDateTime modified;
        const char* month;
        const char* quarter;
        const char* half;
    };
    // Both sides of every quarter and half-year edge, at the first and last minute of a day.
    const Case cases[] = {
        {local(2023, 8, 15), "2023/Aug", "2023/Jul-Sep", "2023/Jul-Dec"},
        {local(2023, 1, 1, 0, 0), "2023/Jan", "2023/Jan-Mar", "2023/Jan-Jun"},
        {local(2023, 3, 31, 23, 59), "2023/Mar", "2023/Jan-Mar", "2023/Jan-Jun"},
        {local(2023, 4, 1, 0, 0), "2023/Apr", "2023/Apr-Jun", "2023/Jan-Jun"},
        {local(2023, 6, 30, 23, 59), "2023/Jun", "2023/Apr-Jun", "2023/Jan-Jun"},
        {local(2023, 7, 1, 0, 0), "2023/Jul", "2023/Jul-Sep", "2023/Jul-Dec"},
        {local(2023, 9, 30), "2023/Sep", "2023/Jul-Sep", "2023/Jul-Dec"},
        {local(2023, 10, 1), "2023/Oct", "2023/Oct-Dec", "2023/Jul-Dec"},
        {local(2022, 12, 31, 23, 59), "2022/Dec", "2022/Oct-Dec", "2022/Jul-Dec"},
        {local(2024, 2, 29), "2024/Feb", "2024/Jan-Mar", "2024/Jan-Jun"},
        {local(2024, 5, 5), "2024/May", "2024/Apr-Jun", "2024/Jan-Jun"},
        {local(2024, 11, 11), "2024/Nov", "2024/Oct-Dec", "2024/Jul-Dec"},
    };
    // The same path is written again for every case, so the modification time is what differs
    // between passes. `destination_for` receives no date, only the path, and has to take the date
    // from the file itself.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modified.toString(Qt::ISODate).toStdString());
        const QString image = make_file(in(source, "IMG_0001.JPG"), "jpeg", c.modified);
        // Returns the target's folder relative to `destination`, for example "2023/Jul-Sep". It
        // also checks on every call that the file name, including its upper-case extension, is
        // carried over unchanged.
        const auto folder_for = [&](OrganizePeriod period) {
            const QString target = ImageOrganizerService::destination_for(image, destination, period);
            EXPECT_EQ(QFileInfo(target).fileName(), text("IMG_0001.JPG"));
            return QDir(destination).relativeFilePath(QFileInfo(target).path());
        };
        EXPECT_EQ(folder_for(OrganizePeriod::MONTH), text(c.month));
        EXPECT_EQ(folder_for(OrganizePeriod::THREE_MONTHS), text(c.quarter));
        EXPECT_EQ(folder_for(OrganizePeriod::SIX_MONTHS), text(c.half));
        // "2023/Aug" cut to four characters gives the expected folder "2023".
        EXPECT_EQ(folder_for(OrganizePeriod::YEAR_ONLY), text(c.month).left(4));
    }
}

// The contents are not real image data, so the kind has to be recognised from the name. Upper-case
// extensions such as ".JPEG" and ".TIFF" must match too.
TEST_F(ImageOrganizerTest, EveryImageKindIsOrganizedAndNothingElse)
{
    const QDateTime day = local(2023, 8, 15);
    for (const char* name :
         {"a.jpg", "b.JPEG", "c.png", "d.gif", "e.bmp", "f.tif", "g.TIFF", "h.webp", "i.heic", "j.heif"})
        make_file(in(source, name), "img", day);
    for (const char* name : {"k.svg", "l.psd", "m.txt"})
        make_file(in(source, name), "not an image", day);

    const ImageOrganizerService service;
    const OrganizePreview plan = service.preview({source}, destination, OrganizePeriod::MONTH);
    EXPECT_EQ(plan.total_files, 10);
    // Ten files of three bytes each ("img") give 30; the svg, psd and txt files must not add to
    // it.
    EXPECT_EQ(plan.total_size, 30);
    EXPECT_TRUE(tree_of(destination).isEmpty()) << "a preview moves nothing";

    const OrganizeRunResult result = service.organize({source}, destination, OrganizePeriod::MONTH);
    EXPECT_EQ(result.processed, 10);
    EXPECT_EQ(result.bytes_moved, 30);
    EXPECT_TRUE(result.errors.isEmpty());
    EXPECT_EQ(tree_of(source), texts({"k.svg", "l.psd", "m.txt"}));
    EXPECT_EQ(tree_of(in(destination, "2023/Aug")),
              texts({"a.jpg", "b.JPEG", "c.png", "d.gif", "e.bmp", "f.tif", "g.TIFF", "h.webp", "i.heic", "j.heif"}));
    // The move keeps the date the image was sorted by.
    EXPECT_EQ(QFileInfo(in(destination, "2023/Aug/j.heif")).lastModified(), day);
}

// With one folder per year, the March and October files compete for the same target,
// 2023/IMG_0001.jpg. The file from the root given first keeps the name, and the next one becomes
// IMG_0001_1.jpg.
TEST_F(ImageOrganizerTest, NamesakesOfOneYearGetNumberedNames)
{
    const QString second = test::make_temp_dir(QStringLiteral("src2"));
    make_file(in(source, "IMG_0001.jpg"), "march", local(2023, 3, 2));
    make_file(in(second, "IMG_0001.jpg"), "october", local(2023, 10, 9));
    const OrganizeRunResult result =
        ImageOrganizerService().organize({source, second}, destination, OrganizePeriod::YEAR_ONLY);
    EXPECT_EQ(result.processed, 2);
    EXPECT_EQ(tree_of(destination), texts({"2023/IMG_0001.jpg", "2023/IMG_0001_1.jpg"}));
    // The contents show which file received which name, and that neither overwrote the other.
    EXPECT_EQ(content_of(in(destination, "2023/IMG_0001.jpg")), QByteArray("march"));
    EXPECT_EQ(content_of(in(destination, "2023/IMG_0001_1.jpg")), QByteArray("october"));
}

TEST_F(ImageOrganizerTest, ImagesAlreadyInTheirFolderStayOnASecondRun)
{
    // The destination lies inside the source, so the second walk meets the files that the first
    // run has just moved.
    const QString inside = in(source, "Sorted");
    make_file(in(source, "a.jpg"), "a", local(2021, 5, 1));
    make_file(in(source, "b.png"), "b", local(2022, 11, 3));
    const ImageOrganizerService service;
    // An assertion, because the second run proves nothing unless both images were moved by the
    // first.
    ASSERT_EQ(service.organize({source}, inside, OrganizePeriod::THREE_MONTHS).processed, 2);
    const QStringList sorted = tree_of(source);
    EXPECT_EQ(sorted, texts({"Sorted/2021/Apr-Jun/a.jpg", "Sorted/2022/Oct-Dec/b.png"}));

    const OrganizeRunResult again = service.organize({source}, inside, OrganizePeriod::THREE_MONTHS);
    // Files already at their target are counted in `in_place` and not in `processed`. They must
    // not be seen as their own namesakes either, which would rename a.jpg to a_1.jpg.
    EXPECT_EQ(again.processed, 0);
    EXPECT_EQ(again.in_place, 2);
    EXPECT_EQ(again.bytes_moved, 0);
    EXPECT_TRUE(again.errors.isEmpty());
    EXPECT_EQ(tree_of(source), sorted);
}

// A modification time of 0 is a valid date and must not be taken for a missing one.
TEST_F(ImageOrganizerTest, TheFirstSecondOfTheEpochIsAnOrdinaryDate)
{
    // 1970-01-01 00:00:00 UTC, and one second later: the calendar of the local zone.
    struct Case {
        qint64 seconds;
        const char* name;
    };
    for (const Case& c : {Case{0, "epoch.jpg"}, Case{1, "later.jpg"}}) {
        const QDateTime when = QDateTime::fromSecsSinceEpoch(c.seconds, Qt::UTC);
        make_file(in(source, QString::fromUtf8(c.name)), "x", when);
        // Makes sure the file system really stored the wanted second before anything is concluded
        // from it.
        ASSERT_EQ(platform::file_status(in(source, QString::fromUtf8(c.name)))->modified, c.seconds);
    }
    // The year is computed because it depends on the zone: five hours behind UTC, the epoch falls
    // on 31 December 1969.
    const QString year = QString::number(QDateTime::fromSecsSinceEpoch(0, Qt::UTC).toLocalTime().date().year());
    const ImageOrganizerService service;
    const OrganizePreview plan = service.preview({source}, destination, OrganizePeriod::YEAR_ONLY);
    EXPECT_EQ(plan.total_files, 2);
    const OrganizeRunResult result = service.organize({source}, destination, OrganizePeriod::YEAR_ONLY);
    EXPECT_TRUE(result.errors.isEmpty()) << result.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(result.processed, 2);
    EXPECT_EQ(tree_of(destination),
              QStringList({year + QStringLiteral("/epoch.jpg"), year + QStringLiteral("/later.jpg")}));
}

TEST_F(ImageOrganizerTest, FailuresAreCollectedAndTheBatchGoesOn)
{
    // A file named like the 2023 year folder, and an image that vanishes after the walk.
    make_file(in(destination, "2023"), "in the way");
    // Each image sits in its own root, and the roots are passed in the order a, b, c, d. That
    // fixes the order of the errors: the blocked image first, the vanished one second.
    const QString blocked = make_file(in(source, "a/blocked.jpg"), "x", local(2023, 1, 5));
    make_file(in(source, "b/fine.jpg"), "fine", local(2022, 1, 5));
    const QString vanishing = make_file(in(source, "c/vanishing.jpg"), "x", local(2022, 2, 5));
    make_file(in(source, "d/last.jpg"), "last", local(2022, 3, 5));

    // The first call deletes the file, which must happen before its turn comes; later calls find
    // nothing to remove and do no harm.
    const auto progress = [&](int, int, const QString&) { QFile::remove(vanishing); };
    const OrganizeRunResult result =
        ImageOrganizerService().organize({in(source, "a"), in(source, "b"), in(source, "c"), in(source, "d")},
                                         destination, OrganizePeriod::MONTH, 0, progress);
    EXPECT_EQ(result.processed, 2);
    // "fine" and "last" have four bytes each; the two failed images add nothing.
    EXPECT_EQ(result.bytes_moved, 8);
    ASSERT_EQ(result.errors.size(), 2) << result.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(result.errors.at(0).startsWith(blocked + text(": Cannot create folder ")))
        << result.errors.at(0).toStdString();
    EXPECT_EQ(result.errors.at(1), vanishing + text(": No such file or directory"));
    // "2023" is still the plain file that stood in the way, not a folder.
    EXPECT_EQ(tree_of(destination), texts({"2022/Jan/fine.jpg", "2022/Mar/last.jpg", "2023"}));
}

// A rename cannot cross volumes, so this move has to copy the data and remove the source. The copy
// would normally get a new modification time, and a second run would then sort it into another
// month.
TEST_F(ImageOrganizerTest, AnImageFromAnotherVolumeKeepsItsDateSoASecondRunLeavesItInPlace)
{
    QTemporaryDir other_volume(QStringLiteral("/dev/shm/korvane-organize-XXXXXX"));
    const auto here = platform::file_status(destination);
    const auto there = other_volume.isValid() ? platform::file_status(other_volume.path()) : std::nullopt;
    // Both optionals are tested before they are dereferenced. The test is skipped when the
    // temporary folder could not be created, a status is unavailable, or both paths are on the
    // same device.
    if (!here || !there || here->device == there->device)
        GTEST_SKIP() << "no second volume";
    make_file(in(other_volume.path(), "IMG_0001.jpg"), "card", local(2021, 4, 3));

    const ImageOrganizerService service;
    const OrganizeRunResult moved = service.organize({other_volume.path()}, destination, OrganizePeriod::MONTH);
    EXPECT_EQ(moved.processed, 1);
    EXPECT_TRUE(moved.errors.isEmpty()) << moved.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(tree_of(other_volume.path()).isEmpty());
    EXPECT_EQ(tree_of(destination), texts({"2021/Apr/IMG_0001.jpg"}));

    // The moved copy kept its date, so it is already at its target and nothing moves.
    const OrganizeRunResult again = service.organize({destination}, destination, OrganizePeriod::MONTH);
    EXPECT_EQ(again.processed, 0);
    EXPECT_EQ(again.in_place, 1);
    EXPECT_EQ(tree_of(destination), texts({"2021/Apr/IMG_0001.jpg"}));
}

// --- Worker ---------------------------------------------------------------------------

class ImageOrganizerWorkerTest : public ImageOrganizerTest {
protected:
    // Three images in three sources, so the walk order is the order given.
    QStringList three_sources()
    {
        QStringList roots;
        for (const char* name : {"1", "2", "3"}) {
            roots.append(in(source, name));
            // Three bytes per image, which gives the totals of 9 in the tests below.
            make_file(in(roots.last(), QStringLiteral("img%1.jpg").arg(text(name))), "abc", local(2023, 8, 15));
        }
        return roots;
    }

    // Stores what the worker emits in the fixture's fields. The lambdas capture `this` and have no
    // context object, so Qt calls them directly in the emitting thread. The worker must not
    // outlive the fixture, which holds here because each test creates it as a local.
    void watch(BaseWorker& worker)
    {
        QObject::connect(&worker, &BaseWorker::progress,
                         [this](const ProgressRecord& record) { records.push_back(record); });
        QObject::connect(&worker, &BaseWorker::finished_ok, [this](const QVariant& value) { result = value; });
        QObject::connect(&worker, &BaseWorker::finished_error, [this](const QString& message) { error = message; });
    }

    // True after either final signal. This relies on a success carrying a valid value and a
    // failure carrying a message that is not empty.
    bool ended() const { return result.isValid() || !error.isEmpty(); }

    std::vector<ProgressRecord> records;
    QVariant result;
    QString error;
};

TEST_F(ImageOrganizerWorkerTest, ProgressCarriesTheResumeIndexAndTheResultItsDuration)
{
    ImageOrganizerWorker worker(three_sources(), destination, OrganizePeriod::SIX_MONTHS, {});
    watch(worker);
    worker.start();
    ASSERT_TRUE(test::wait_until([this] { return ended(); }));
    worker.wait_for_end();

    // Confirms the type held in the variant before it is unpacked, and prints the captured error
    // if the run failed instead.
    ASSERT_TRUE(result.canConvert<OrganizeRunResult>()) << error.toStdString();
    const auto run = result.value<OrganizeRunResult>();
    EXPECT_EQ(run.processed, 3);
    EXPECT_EQ(run.bytes_moved, 9);
    EXPECT_GE(run.duration, 0.0);
    ASSERT_FALSE(records.empty());
    std::vector<std::string> keys;
    for (const auto& item : records.back().items())
        keys.push_back(item.key());
    // The comparison covers order as well as names: the keys are expected in this sequence, which
    // is not alphabetical.
    EXPECT_EQ(keys, (std::vector<std::string>{"current", "total", "name", "percent", "resume_index"}));
    // The defaults passed to `value` differ from the expected values, so a missing key fails the
    // check.
    EXPECT_EQ(records.back().value("current", 0), 3);
    // After three images the index is 3, one past the last zero-based position.
    EXPECT_EQ(records.back().value("resume_index", 0), 3);
    EXPECT_EQ(records.back().value("name", std::string()), "img3.jpg");
    EXPECT_EQ(tree_of(in(destination, "2023/Jul-Dec")), texts({"img1.jpg", "img2.jpg", "img3.jpg"}));
}

TEST_F(ImageOrganizerWorkerTest, ACancelWhilePausedSendsNothingMoreAndEndsWithTheCountsSoFar)
{
    ImageOrganizerWorker worker(three_sources(), destination, OrganizePeriod::MONTH, {});
    watch(worker);
    // Paused from the start: the first image moves, then the worker holds before its report.
    worker.pause();
    worker.start();
    // One file in the destination shows that the worker has passed its first move and reached the
    // pause. Cancelling earlier could end the run with nothing moved.
    ASSERT_TRUE(test::wait_until([this] { return tree_of(destination).size() == 1; }));
    // The cancel has to release the paused worker; otherwise the wait below would time out.
    worker.cancel();
    ASSERT_TRUE(test::wait_until([this] { return ended(); }));
    worker.wait_for_end();

    EXPECT_TRUE(records.empty()) << "a cancelled worker reports nothing";
    // A cancelled run still ends through `finished_ok` with a run result, not through the error
    // signal.
    ASSERT_TRUE(result.canConvert<OrganizeRunResult>()) << error.toStdString();
    EXPECT_EQ(result.value<OrganizeRunResult>().processed, 1);
    EXPECT_EQ(tree_of(destination), texts({"2023/Aug/img1.jpg"}));
}

TEST_F(ImageOrganizerWorkerTest, PreviewModeCarriesThePlan)
{
    // The final `true` selects preview mode, so the result holds an `OrganizePreview` instead of
    // an `OrganizeRunResult`.
    ImageOrganizerWorker worker(three_sources(), destination, OrganizePeriod::YEAR_ONLY, {}, 0, true);
    watch(worker);
    worker.start();
    ASSERT_TRUE(test::wait_until([this] { return ended(); }));
    worker.wait_for_end();
    ASSERT_TRUE(result.canConvert<OrganizePreview>()) << error.toStdString();
    const auto plan = result.value<OrganizePreview>();
    EXPECT_EQ(plan.total_files, 3);
    EXPECT_EQ(plan.total_size, 9);
    ASSERT_EQ(plan.moves.size(), 3);
    // Planned targets are full paths under `destination`, not relative ones.
    EXPECT_EQ(plan.moves.at(0).destination, in(destination, "2023/img1.jpg"));
    EXPECT_TRUE(tree_of(destination).isEmpty());
}

} // namespace
} // namespace korvane
