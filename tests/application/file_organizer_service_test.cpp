/*
 * Runs the organizer over small trees of real files and checks where the files end up, what is
 * counted and what is reported. The first test pins the category table that the others lean on.
 * The later ones fill the source folder, call preview, organize or both, and compare the trees and
 * contents on disk with the returned numbers. Where both are called, preview goes first, because
 * organize takes away the files it would plan for. The last two tests drive the same work through
 * the background worker, with run_to_end gathering its signals.
 */
#include "application/organizer_test_tree.h"
#include "application/services/file_organizer_service.h"
#include "fixtures/event_loop.h"
#include "workers/file_organizer_worker.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace korvane {
namespace {

using test::content_of;
using test::in;
using test::make_file;
using test::text;
using test::texts;
using test::tree_of;

// Keeps the order of the categories, so comparing the result with a list of labels also pins the
// order in which they are offered.
QStringList labels(const QVector<FileCategory>& categories)
{
    QStringList texts;
    for (FileCategory category : categories)
        texts.append(category_label(category));
    return texts;
}

// Pins the labels, the sorting of sample names and the extension lists, so a change to the table
// has to be made here as well.
TEST(FileCategoryTable, LabelsAndExtensionsAreTheOrganizersOwn)
{
    EXPECT_EQ(labels(all_file_categories()), texts({"Word", "Excel", "PowerPoint", "Zip", "RAR", "ISO", "APK", "EXE",
                                                    "Videos", "Music", "Photos", "PSD", "AI"}));
    struct Case {
        const char* name;
        const char* label; // empty: in no category
    };
    // Upper and lower case give the same category. A name that is nothing but a dot and an
    // extension, like .zip, has none, and a dot in a folder name, as in dir.d/notes, does not
    // count as an extension.
    const Case cases[] = {
        {"letter.rtf", "Word"}, {"Budget.CSV", "Excel"}, {"deck.odp", "PowerPoint"},
        {"ARCHIVE.ZIP", "Zip"}, {"b.tar", "Zip"},        {"disk.img", "ISO"},
        {"setup.msi", "EXE"},   {"clip.m4v", "Videos"},  {"song.wma", "Music"},
        {"pic.HEIC", "Photos"}, {"logo.eps", "AI"},      {"a.pdf", ""},
        {"scan.tif", ""},       {"shot.heif", ""},       {".zip", ""},
        {"README", ""},         {"dir.d/notes", ""},     {"a.tar.gz", "Zip"},
    };
    for (const Case& c : cases) {
        const std::optional<FileCategory> category =
            organizer_category_for(QStringLiteral("/x/") + QString::fromUtf8(c.name), all_file_categories());
        // A missing category is turned into a null QString, which Qt compares as equal to the
        // empty label of the table row, so one comparison covers both outcomes.
        EXPECT_EQ(category ? category_label(*category) : QString(), QString::fromUtf8(c.label)) << c.name;
    }
    // One extension belongs to one category at most.
    QHash<QString, QString> owner;
    // Walks the lists from the other side: owner remembers which category first claimed an
    // extension, so a clash can name both categories in the failure message.
    for (FileCategory category : all_file_categories()) {
        for (const QString& extension : organizer_extensions_of(category)) {
            // The lists hold lower-case entries with their leading dot. An entry written as "ZIP"
            // or "zip" would fail here.
            EXPECT_TRUE(extension.startsWith(QLatin1Char('.')) && extension == extension.toLower())
                << extension.toStdString();
            EXPECT_FALSE(owner.contains(extension))
                << extension.toStdString() << " in " << owner.value(extension).toStdString() << " and "
                << category_label(category).toStdString();
            owner.insert(extension, category_label(category));
        }
    }
    // The hash holds one entry per distinct extension, so this is the number of extensions over
    // all categories. It has to change whenever an extension is added or removed.
    EXPECT_EQ(owner.size(), 47);
    // Only a chosen category counts.
    EXPECT_FALSE(organizer_category_for(QStringLiteral("/x/clip.mp4"), {FileCategory::MUSIC}));
}

// Adds nothing of its own; the source and destination folders used below come from the base
// fixture.
class FileOrganizerTest : public test::OrganizerTreeTest {};

// Compares the plan with the real run on the same tree: the preview must announce what organize
// then does, without touching the disk itself.
TEST_F(FileOrganizerTest, PreviewPlansWithoutMovingAndOrganizeSortsByLabel)
{
    make_file(in(source, "Report.DOCX"), "docx");
    make_file(in(source, "ARCHIVE.ZIP"), "zip!");
    make_file(in(source, "sub/song.mp3"), "mp3 data");
    make_file(in(source, "sub/deeper/photo.jpg"), "jpeg");
    // Extensions outside the table, and a name with none, stay behind even when the full set of
    // categories is chosen.
    for (const char* left : {"a.pdf", "scan.tif", "shot.heif", "README"})
        make_file(in(source, QString::fromUtf8(left)), "stays");
    // Taken before the preview, so that a file moved or created by planning shows up as a
    // difference below.
    const QStringList before = tree_of(source);

    const FileOrganizerService service;
    const FileOrganizePreview plan = service.preview({source}, destination, all_file_categories());
    EXPECT_EQ(plan.total_files, 4);
    // The byte lengths of the four contents written above: docx, zip!, mp3 data and jpeg, 20 in
    // total.
    EXPECT_EQ(plan.total_size, 4 + 4 + 8 + 4);
    ASSERT_EQ(plan.moves.size(), 4);
    // Gathered into a map so that the order in which the plan lists its categories plays no part
    // in the comparison.
    QMap<QString, int> counts;
    for (const auto& [label, count] : plan.categories)
        counts.insert(label, count);
    EXPECT_EQ(counts,
              (QMap<QString, int>{{text("Word"), 1}, {text("Zip"), 1}, {text("Music"), 1}, {text("Photos"), 1}}));
    for (const OrganizeMove& move : plan.moves) {
        // The target is the category label plus the bare file name. The folders below the source
        // are dropped, so sub/deeper/photo.jpg is planned as Photos/photo.jpg.
        EXPECT_EQ(move.destination,
                  in(destination, move.category + QLatin1Char('/') + QFileInfo(move.source).fileName()));
        EXPECT_TRUE(QFileInfo::exists(move.source));
    }
    EXPECT_EQ(tree_of(source), before);
    EXPECT_TRUE(tree_of(destination).isEmpty());

    // Runs on the untouched tree, so its count and bytes must repeat the 4 files and 20 bytes of
    // the plan.
    const OrganizeRunResult result = service.organize({source}, destination, all_file_categories());
    EXPECT_EQ(result.processed, 4);
    EXPECT_EQ(result.bytes_moved, 20);
    EXPECT_TRUE(result.errors.isEmpty()) << result.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(tree_of(destination),
              texts({"Music/song.mp3", "Photos/photo.jpg", "Word/Report.DOCX", "Zip/ARCHIVE.ZIP"}));
    EXPECT_EQ(tree_of(source), texts({"README", "a.pdf", "scan.tif", "shot.heif"}));
    // The content is compared too, since a right name alone would not show that the data came
    // along.
    EXPECT_EQ(content_of(in(destination, "Music/song.mp3")), QByteArray("mp3 data"));
}

// The category choice acts as a filter on both preview and organize. A tree with nothing to sort
// is a normal result with zero counts, not an error.
TEST_F(FileOrganizerTest, OnlyTheTickedCategoriesMoveAndAnUnsortedTreeReportsNothing)
{
    make_file(in(source, "clip.mp4"));
    make_file(in(source, "song.flac"));
    make_file(in(source, "a.pdf"));
    const FileOrganizerService service;

    const FileOrganizePreview music = service.preview({source}, destination, {FileCategory::MUSIC});
    EXPECT_EQ(music.total_files, 1);
    // Only categories that have files are listed. This also guards first() below, which must not
    // be called on an empty list.
    ASSERT_EQ(music.categories.size(), 1);
    EXPECT_EQ(music.categories.first(), qMakePair(QStringLiteral("Music"), 1));
    EXPECT_EQ(service.organize({source}, destination, {FileCategory::MUSIC}).processed, 1);
    // clip.mp4 belongs to Videos, which was not chosen, so it stays beside the PDF, which has no
    // category at all.
    EXPECT_EQ(tree_of(source), texts({"a.pdf", "clip.mp4"}));

    // No category chosen sorts nothing, rather than everything.
    EXPECT_EQ(service.preview({source}, destination, {}).total_files, 0);
    EXPECT_EQ(service.organize({source}, destination, {}).processed, 0);

    // A folder of its own is needed here, because source still holds clip.mp4, which the full set
    // of categories would pick up.
    const QString pdf_only = test::make_temp_dir(QStringLiteral("pdf"));
    make_file(in(pdf_only, "a.pdf"));
    EXPECT_EQ(service.preview({pdf_only}, destination, all_file_categories()).total_files, 0);
    const OrganizeRunResult nothing = service.organize({pdf_only}, destination, all_file_categories());
    EXPECT_EQ(nothing.processed, 0);
    EXPECT_TRUE(nothing.errors.isEmpty());
    EXPECT_EQ(tree_of(pdf_only), texts({"a.pdf"}));
}

// Covers both ways a name can be taken: by a file moved earlier in the same run, and by a file
// that was in the destination before the run.
TEST_F(FileOrganizerTest, NamesakesFromTwoSourcesGetNumberedNamesInWalkOrder)
{
    const QString second = test::make_temp_dir(QStringLiteral("src2"));
    make_file(in(source, "photo.jpg"), "first");
    make_file(in(second, "photo.jpg"), "second");
    make_file(in(destination, "Zip/report.zip"), "already there");
    make_file(in(second, "report.zip"), "new report");

    // The order of the roots decides who keeps the plain name. source is walked first, so its
    // photo.jpg stays photo.jpg and the one from second becomes photo_1.jpg.
    const OrganizeRunResult result =
        FileOrganizerService().organize({source, second}, destination, all_file_categories());
    EXPECT_EQ(result.processed, 3);
    EXPECT_EQ(content_of(in(destination, "Photos/photo.jpg")), QByteArray("first"));
    EXPECT_EQ(content_of(in(destination, "Photos/photo_1.jpg")), QByteArray("second"));
    // A file that was already in the destination is never overwritten; the newcomer takes the
    // number.
    EXPECT_EQ(content_of(in(destination, "Zip/report.zip")), QByteArray("already there"));
    EXPECT_EQ(content_of(in(destination, "Zip/report_1.zip")), QByteArray("new report"));
}

// Repeating a run must change nothing. Without a check for files already in place,
// Sorted/Photos/a.jpg would find its own name taken and move to a numbered one.
TEST_F(FileOrganizerTest, ASecondRunOverItsOwnDestinationLeavesSortedFilesWhereTheyAre)
{
    // The destination lies inside the source, so the second walk finds the sorted files.
    const QString inside = in(source, "Sorted");
    make_file(in(source, "a.jpg"), "a");
    // A second a.jpg makes the first run produce a_1.jpg, so the second run also has to recognise
    // a numbered name as being in place.
    make_file(in(source, "x/a.jpg"), "other a");
    make_file(in(source, "b.zip"), "b");
    const FileOrganizerService service;
    ASSERT_EQ(service.organize({source}, inside, all_file_categories()).processed, 3);
    const QStringList sorted = tree_of(source);
    EXPECT_EQ(sorted, texts({"Sorted/Photos/a.jpg", "Sorted/Photos/a_1.jpg", "Sorted/Zip/b.zip"}));

    const OrganizeRunResult again = service.organize({source}, inside, all_file_categories());
    // Already in place is not moved: neither counted as moved nor as bytes moved.
    EXPECT_EQ(again.processed, 0);
    EXPECT_EQ(again.in_place, 3);
    EXPECT_EQ(again.bytes_moved, 0);
    EXPECT_TRUE(again.errors.isEmpty()) << again.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(tree_of(source), sorted) << "nothing may be renamed to a numbered name beside itself";
}

// Links are moved as links. A relative one needs a new text, because it is read from the folder
// the link stands in.
TEST_F(FileOrganizerTest, AMovedLinkStillPointsWhereItDidAndCountsItsOwnSize)
{
    // The target is no category's file, so it stays where it is.
    const QString target = make_file(in(source, "data/archive.bin"), QByteArray(3000, 'z'));
    ASSERT_TRUE(QDir().mkpath(in(source, "links")));
    // Moved unchanged to Zip, this text would lead to data/archive.bin inside the destination,
    // which does not exist.
    ASSERT_TRUE(QFile::link(text("../data/archive.bin"), in(source, "links/relative.zip")));
    ASSERT_TRUE(QFile::link(target, in(source, "links/absolute.zip")));
    // The size of a link is the length of the path it stores: 19 bytes for the relative one plus
    // the length of the absolute target path. The 3000 bytes of the target must not be counted.
    const qint64 link_sizes = QByteArray("../data/archive.bin").size() + target.toUtf8().size();

    const FileOrganizerService service;
    // The category comes from the name of the link, relative.zip, and not from the .bin file it
    // points to.
    const FileOrganizePreview plan = service.preview({source}, destination, {FileCategory::ZIP});
    EXPECT_EQ(plan.total_files, 2);
    EXPECT_EQ(plan.total_size, link_sizes);

    const OrganizeRunResult result = service.organize({source}, destination, {FileCategory::ZIP});
    EXPECT_TRUE(result.errors.isEmpty()) << result.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(result.processed, 2);
    EXPECT_EQ(result.bytes_moved, link_sizes) << "a link's target is not what moved";
    for (const char* name : {"Zip/relative.zip", "Zip/absolute.zip"}) {
        SCOPED_TRACE(name);
        const QFileInfo moved(in(destination, name));
        EXPECT_TRUE(moved.isSymLink());
        EXPECT_EQ(content_of(moved.filePath()), QByteArray(3000, 'z')) << "the link must not dangle";
    }
    // Qt returns the target as an absolute path even for a relative link, so this value serves to
    // find the file but cannot tell which kind of link was stored.
    const QByteArray relative_text = QFile::encodeName(QFile::symLinkTarget(in(destination, "Zip/relative.zip")));
    // readlink gives the stored text itself but adds no terminating zero. The zeroed buffer and
    // the one byte held back keep the text terminated.
    char stored[4096] = {};
    const ssize_t length =
        ::readlink(QFile::encodeName(in(destination, "Zip/relative.zip")).constData(), stored, sizeof stored - 1);
    ASSERT_GT(length, 0);
    EXPECT_NE(stored[0], '/') << "a relative link stays relative: " << stored;
    // Both sides are made canonical, so that a link or a dot-dot in either path cannot make the
    // same file look like two.
    EXPECT_EQ(QFileInfo(QString::fromUtf8(relative_text)).canonicalFilePath(), QFileInfo(target).canonicalFilePath());
    EXPECT_EQ(QFile::symLinkTarget(in(destination, "Zip/absolute.zip")), target);
    EXPECT_EQ(content_of(target), QByteArray(3000, 'z'));
    // Asks for the link itself, since an existence check follows the link and would also fail for
    // one that was left behind broken.
    EXPECT_FALSE(QFileInfo(in(source, "links/relative.zip")).isSymLink());
}

// Skipped files have a list of their own, so they neither raise the count of moved files nor
// appear among the errors.
TEST_F(FileOrganizerTest, ALinkToNothingIsSkippedNotAFailure)
{
    make_file(in(source, "photo.jpg"), "jpeg");
    ASSERT_TRUE(QDir().mkpath(in(source, "links")));
    // The target gone.jpg is never created. The link has a photo extension, so it is left out for
    // being broken and not for its type.
    ASSERT_TRUE(QFile::link(in(source, "gone.jpg"), in(source, "links/dangling.jpg")));
    // The canonical path of a broken link is empty in Qt, so the folder is resolved instead and
    // the name is appended to it.
    const QString dangling = QFileInfo(in(source, "links")).canonicalFilePath() + QStringLiteral("/dangling.jpg");
    const FileOrganizerService service;

    const FileOrganizePreview plan = service.preview({source}, destination, all_file_categories());
    EXPECT_EQ(plan.total_files, 1);
    ASSERT_EQ(plan.skipped.size(), 1);
    EXPECT_TRUE(plan.skipped.first().startsWith(dangling + QStringLiteral(": "))) << plan.skipped.first().toStdString();

    const OrganizeRunResult result = service.organize({source}, destination, all_file_categories());
    EXPECT_EQ(result.processed, 1);
    EXPECT_TRUE(result.errors.isEmpty()) << result.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(result.skipped.size(), 1);
    EXPECT_TRUE(QFileInfo(in(source, "links/dangling.jpg")).isSymLink()) << "a skipped link stays";
}

// Two different failures sit between two good files, which shows that neither ends the batch nor
// shifts the positions reported after it.
TEST_F(FileOrganizerTest, OneFileFailingLeavesAnErrorAndTheBatchGoesOn)
{
    // A file where the Photos folder should be, and a file that vanishes after the walk.
    make_file(in(destination, "Photos"), "in the way");
    const QString photo = make_file(in(source, "a/photo.jpg"));
    const QString song = make_file(in(source, "b/song.mp3"), "song");
    const QString doomed = make_file(in(source, "c/doomed.zip"));
    const QString kept = make_file(in(source, "d/kept.zip"), "zip");

    std::vector<int> reported;
    // The first call comes once song.mp3 has moved, at position 2, and deletes doomed.zip just
    // before its turn at position 3. On the later call there is nothing left to remove.
    const auto progress = [&](int current, int, const QString&) {
        reported.push_back(current);
        QFile::remove(doomed);
    };
    // One root per file fixes the order: photo is 1, song 2, doomed 3 and kept 4.
    const QStringList roots{in(source, "a"), in(source, "b"), in(source, "c"), in(source, "d")};
    const OrganizeRunResult result =
        FileOrganizerService().organize(roots, destination, all_file_categories(), 0, progress);

    EXPECT_EQ(result.processed, 2);
    // The contents "song" and "zip"; the two failed files add no bytes.
    EXPECT_EQ(result.bytes_moved, 4 + 3);
    ASSERT_EQ(result.errors.size(), 2) << result.errors.join(QLatin1Char('\n')).toStdString();
    // An error begins with the path of the source file, followed by a colon and the reason, and
    // errors stand in the order of the walk.
    EXPECT_TRUE(result.errors.at(0).startsWith(photo + text(": Cannot create folder ")))
        << result.errors.at(0).toStdString();
    EXPECT_TRUE(result.errors.at(1).startsWith(doomed + text(": "))) << result.errors.at(1).toStdString();
    EXPECT_TRUE(result.errors.at(1).contains(text("No such file or directory"))) << result.errors.at(1).toStdString();
    EXPECT_EQ(reported, (std::vector<int>{2, 4})) << "progress comes for moved files only, at their position";
    EXPECT_TRUE(QFileInfo::exists(photo));
    EXPECT_EQ(tree_of(destination), texts({"Music/song.mp3", "Photos", "Zip/kept.zip"}));
}

// Moving a file out of a folder needs write permission on that folder, so this fails at the source
// while the destination is fine.
TEST_F(FileOrganizerTest, AFileThatCannotLeaveAReadOnlyFolderStaysAndTheRestMove)
{
    if (test::running_as_root())
        GTEST_SKIP() << "root may remove files from read-only folders";
    const QString locked = make_file(in(source, "locked/song.mp3"));
    make_file(in(source, "open/clip.mp4"));
    // Comes after make_file, since nothing could be created in the folder once it is read-only. It
    // is a named object so that it lives until the end of the test.
    const test::ReadOnlyFolder guard(in(source, "locked"));
    const OrganizeRunResult result = FileOrganizerService().organize({source}, destination, all_file_categories());
    EXPECT_EQ(result.processed, 1);
    ASSERT_EQ(result.errors.size(), 1);
    EXPECT_TRUE(result.errors.first().startsWith(locked + text(": "))) << result.errors.first().toStdString();
    EXPECT_TRUE(result.errors.first().contains(text("Permission denied"))) << result.errors.first().toStdString();
    EXPECT_TRUE(QFileInfo::exists(locked));
    // The refused file must not leave a copy under Music either.
    EXPECT_EQ(tree_of(destination), texts({"Videos/clip.mp4"}));
}

// A resume position counts places in the list of the new walk, not in that of the cancelled run.
TEST_F(FileOrganizerTest, CancelStopsBetweenFilesAndResumeSkipsTheFirstPositions)
{
    QStringList roots;
    for (const char* name : {"1", "2", "3", "4"}) {
        roots.append(in(source, QString::fromUtf8(name)));
        make_file(in(roots.last(), QStringLiteral("f%1.zip").arg(QString::fromUtf8(name))));
    }
    // The counter links the two callbacks: progress raises it after a move, and the cancel check
    // stops the run once it reaches 2, leaving f3 and f4 untouched.
    int moved = 0;
    const OrganizeRunResult cancelled = FileOrganizerService().organize(
        roots, destination, {FileCategory::ZIP}, 0, [&](int, int, const QString&) { ++moved; },
        [&] { return moved >= 2; });
    EXPECT_EQ(cancelled.processed, 2);
    EXPECT_EQ(tree_of(destination), texts({"Zip/f1.zip", "Zip/f2.zip"}));

    // The walk of a resumed run no longer holds the moved files, so position 1 of the new
    // list is f4.
    std::vector<int> positions;
    // The new walk finds f3 and f4. Starting at 1 skips f3, so f4 is reported as 2 of 2 and f3
    // stays in its folder.
    const OrganizeRunResult resumed = FileOrganizerService().organize(roots, destination, {FileCategory::ZIP}, 1,
                                                                      [&](int current, int total, const QString& name) {
                                                                          positions.push_back(current);
                                                                          EXPECT_EQ(total, 2);
                                                                          EXPECT_EQ(name, text("f4.zip"));
                                                                      });
    EXPECT_EQ(resumed.processed, 1);
    EXPECT_EQ(positions, std::vector<int>{2});
    EXPECT_EQ(tree_of(roots.at(2)), texts({"f3.zip"}));
}

// --- Worker ---------------------------------------------------------------------------

struct WorkerRun {
    std::vector<ProgressRecord> records;
    // Stays invalid when the worker ends with an error, which lets a test tell the two endings
    // apart.
    QVariant result;
    QString error;
};

// Starts the worker and blocks until it has reported a result or an error, and then hands back
// whatever it sent. The handlers refer to local variables, so a worker goes through here once and
// is not started again afterwards.
WorkerRun run_to_end(BaseWorker& worker)
{
    WorkerRun run;
    bool ended = false;
    // The handlers are connected before start, so that no early signal is missed.
    QObject::connect(&worker, &BaseWorker::progress,
                     [&](const ProgressRecord& record) { run.records.push_back(record); });
    QObject::connect(&worker, &BaseWorker::finished_ok, [&](const QVariant& value) {
        run.result = value;
        ended = true;
    });
    QObject::connect(&worker, &BaseWorker::finished_error, [&](const QString& message) {
        run.error = message;
        ended = true;
    });
    worker.start();
    EXPECT_TRUE(test::wait_until([&] { return ended; }));
    // The worker has to be finished before the locals used by the handlers go away.
    worker.wait_for_end();
    return run;
}

TEST_F(FileOrganizerTest, WorkerReportsItsRecordsAndResults)
{
    make_file(in(source, "a/one.zip"), "12345");
    make_file(in(source, "b/two.mp3"), "123");

    // The closing true makes this a preview: its result is a plan and it sends no progress
    // records.
    FileOrganizerWorker preview({in(source, "a"), in(source, "b")}, destination, all_file_categories(), {}, 0, true);
    const WorkerRun planned = run_to_end(preview);
    ASSERT_TRUE(planned.result.canConvert<FileOrganizePreview>());
    EXPECT_EQ(planned.result.value<FileOrganizePreview>().total_files, 2);
    EXPECT_TRUE(planned.records.empty());

    FileOrganizerWorker organize({in(source, "a"), in(source, "b")}, destination, all_file_categories(), {});
    const WorkerRun run = run_to_end(organize);
    ASSERT_TRUE(run.result.canConvert<OrganizeRunResult>()) << run.error.toStdString();
    const auto result = run.result.value<OrganizeRunResult>();
    EXPECT_EQ(result.processed, 2);
    EXPECT_EQ(result.bytes_moved, 8);
    EXPECT_TRUE(result.errors.isEmpty());
    EXPECT_GE(result.duration, 0.0);
    ASSERT_FALSE(run.records.empty());
    // Only the last record is examined, so the test does not depend on how many came before it.
    const ProgressRecord& last = run.records.back();
    std::vector<std::string> keys;
    for (const auto& item : last.items())
        keys.push_back(item.key());
    // The keys are compared in sequence, so their order in the record is fixed along with their
    // names.
    EXPECT_EQ(keys, (std::vector<std::string>{"current", "total", "name", "percent"}));
    EXPECT_EQ(last.value("current", 0), 2);
    EXPECT_EQ(last.value("total", 0), 2);
    EXPECT_EQ(last.value("name", std::string()), "two.mp3");
    EXPECT_EQ(last.value("percent", 0.0), 100.0);
}

// A preview that cannot read a file fails as a whole, with a message that names the file, and
// delivers no plan.
TEST_F(FileOrganizerTest, WorkerSendsAPreviewFailureAsItsError)
{
    // A named pipe is listed like a file, but it has no size to read.
    ASSERT_EQ(::mkfifo(QFile::encodeName(in(source, "pipe.jpg")).constData(), 0600), 0);
    FileOrganizerWorker preview({source}, destination, all_file_categories(), {}, 0, true);
    const WorkerRun run = run_to_end(preview);
    EXPECT_FALSE(run.result.isValid());
    EXPECT_TRUE(run.error.startsWith(text("Cannot read ") + in(source, "pipe.jpg") + text(": ")))
        << run.error.toStdString();
}

} // namespace
} // namespace korvane
