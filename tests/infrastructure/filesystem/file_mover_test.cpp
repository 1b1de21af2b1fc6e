/*
 * Tests how files are renamed, moved and cleaned up, using real files in temporary folders. The
 * first part covers the numbered names given when a name is taken, followed by moves on one
 * volume. The next part moves files from a second volume, where a move becomes a copy followed by
 * removal of the source, and checks that a failure at either step leaves just the source. Claims
 * on a source keep two runs from copying the same file twice. The last tests cover the size of
 * links and the removal of partial files whose writing process has ended.
 */
#include "fixtures/file_contents.h"
#include "fixtures/read_only_folder.h"
#include "fixtures/test_environment.h"
#include "infrastructure/filesystem/file_mover.h"
#include "infrastructure/filesystem/temporary_names.h"
#include "infrastructure/platform/file_status.h"
#include "infrastructure/platform/move_claim.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <utility>

namespace korvane {
namespace {

using test::folder_entries;
using test::ReadOnlyFolder;
using test::running_as_root;

// Joins the paths as text without looking at the disk, so it also serves for files that do not
// exist yet and for names with subfolders such as "sub/report.pdf".
QString in(const QString& folder, const QString& name) { return QDir(folder).filePath(name); }

// --- Names ---------------------------------------------------------------------------

struct NameCase {
    // Plain UTF-8 literals keep the table constant; the loop converts them to QString for each
    // comparison.
    const char* name;
    int counter;
    const char* expected;
};

TEST(FileMoverNames, CounterGoesBeforeTheLastExtensionAndHiddenNamesKeepTheirDot)
{
    // The counter goes before the last dot, so "archive.tar.gz" with 2 becomes "archive.tar_2.gz".
    // A leading dot does not start an extension, which is why ".profile" gets its counter at the
    // end. Digits already in a name are not counted up: "IMG_0001.JPG" becomes "IMG_0001_1.JPG",
    // not "IMG_0002.JPG".
    const NameCase cases[] = {
        {"report.pdf", 1, "report_1.pdf"},
        {"report.pdf", 12, "report_12.pdf"},
        {"archive.tar.gz", 2, "archive.tar_2.gz"},
        {"README", 1, "README_1"},
        {".profile", 1, ".profile_1"},
        {".config.json", 3, ".config_3.json"},
        {"IMG_0001.JPG", 1, "IMG_0001_1.JPG"},
        {"photo 1.jpeg", 2, "photo 1_2.jpeg"},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(file_mover::numbered_name(QString::fromUtf8(c.name), c.counter), QString::fromUtf8(c.expected))
            << c.name << " #" << c.counter;
}

TEST(FileMoverNames, FirstFreePathSkipsEveryTakenNameIncludingADanglingLink)
{
    const QString folder = test::make_temp_dir(QStringLiteral("free"));
    // While nothing has the name, the path comes back unchanged and without a counter.
    EXPECT_EQ(file_mover::first_free_path(in(folder, QStringLiteral("report.pdf"))),
              in(folder, QStringLiteral("report.pdf")));

    test::write_file(in(folder, QStringLiteral("report.pdf")), "a");
    test::write_file(in(folder, QStringLiteral("report_1.pdf")), "b");
    // The link points at gone.pdf, which does not exist. An existence test that follows links
    // would call report_2.pdf free, yet the name is taken in the folder, so the search must go on
    // to report_3.pdf.
    ASSERT_TRUE(QFile::link(in(folder, QStringLiteral("gone.pdf")), in(folder, QStringLiteral("report_2.pdf"))));
    EXPECT_EQ(file_mover::first_free_path(in(folder, QStringLiteral("report.pdf"))),
              in(folder, QStringLiteral("report_3.pdf")));

    // A caller's own claims (outputs of the same batch not written yet) count as taken too.
    const auto claimed = [&folder](const QString& path) {
        // Neither name is on disk, so the predicate alone rules them out: new.png is claimed,
        // new_1.png is claimed, and new_2.png is the answer. It compares full paths, not bare file
        // names.
        return path == in(folder, QStringLiteral("new.png")) || path == in(folder, QStringLiteral("new_1.png"));
    };
    EXPECT_EQ(file_mover::first_free_path(in(folder, QStringLiteral("new.png")), claimed),
              in(folder, QStringLiteral("new_2.png")));
}

// --- Moves on one volume --------------------------------------------------------------

TEST(FileMoverMove, MovesIntoAFreeNameOrBesideAnOccupiedOne)
{
    const QString source_folder = test::make_temp_dir(QStringLiteral("src"));
    const QString target_folder = test::make_temp_dir(QStringLiteral("dst"));
    const QString first = test::write_file(in(source_folder, QStringLiteral("report.pdf")), "first");
    const QString second = test::write_file(in(source_folder, QStringLiteral("sub/report.pdf")), "second");
    const QString target = in(target_folder, QStringLiteral("report.pdf"));

    // Both calls ask for the same target. The returned path is where the file really went, so a
    // caller has to use it instead of the path it asked for.
    EXPECT_EQ(file_mover::move_to_free_name(first, target), target);
    EXPECT_EQ(file_mover::move_to_free_name(second, target), in(target_folder, QStringLiteral("report_1.pdf")));

    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_FALSE(QFileInfo::exists(second));
    EXPECT_EQ(test::file_bytes(target), QByteArray("first"));
    EXPECT_EQ(test::file_bytes(in(target_folder, QStringLiteral("report_1.pdf"))), QByteArray("second"));
    // The full listing also shows that no temporary entry was left beside the two files.
    EXPECT_EQ(folder_entries(target_folder),
              QStringList({QStringLiteral("report.pdf"), QStringLiteral("report_1.pdf")}));
}

TEST(FileMoverMove, AFileAlreadyAtItsTargetOrOneOfItsNumberedNamesStays)
{
    const QString folder = test::make_temp_dir(QStringLiteral("same"));
    const QString photo = test::write_file(in(folder, QStringLiteral("Photos/photo.jpg")), "one");
    const QString numbered = test::write_file(in(folder, QStringLiteral("Photos/photo_1.jpg")), "two");

    // The same file spelt through "." and "..": still its own place.
    const QString spelt = in(folder, QStringLiteral("Photos/../Photos/./photo.jpg"));
    // If its own file counted as an obstacle, the photo would be renamed to photo_2.jpg, the first
    // name not in use. The result is the plain path, not the spelling with dots.
    EXPECT_EQ(file_mover::move_to_free_name(photo, spelt), photo);
    // Sorted by an earlier run beside a namesake: the first free name is its own.
    EXPECT_EQ(file_mover::move_to_free_name(numbered, photo), numbered);

    EXPECT_EQ(folder_entries(in(folder, QStringLiteral("Photos"))),
              QStringList({QStringLiteral("photo.jpg"), QStringLiteral("photo_1.jpg")}));
    EXPECT_EQ(test::file_bytes(photo), QByteArray("one"));
    EXPECT_EQ(test::file_bytes(numbered), QByteArray("two"));
}

TEST(FileMoverMove, AFailureThrowsTheSystemReasonAndLeavesTheSource)
{
    const QString folder = test::make_temp_dir(QStringLiteral("fail"));
    const QString source = test::write_file(in(folder, QStringLiteral("a.txt")), "keep me");

    try {
        // The mover does not create the target's folder; a missing one is an error. ADD_FAILURE
        // records the case in which no exception arrives, which the catch block alone would let
        // pass.
        file_mover::move_to_free_name(source, in(folder, QStringLiteral("missing/a.txt")));
        ADD_FAILURE() << "a move into a missing folder succeeded";
    } catch (const std::runtime_error& error) {
        // Only the system's reason is searched for, so the rest of the message may be reworded
        // without breaking the test.
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("No such file or directory")))
            << error.what();
    }
    EXPECT_EQ(test::file_bytes(source), QByteArray("keep me"));

    // Here the source is what is missing. The check that follows makes sure that no empty b.txt
    // was created on the way to the error.
    EXPECT_THROW(
        file_mover::move_to_free_name(in(folder, QStringLiteral("vanished.txt")), in(folder, QStringLiteral("b.txt"))),
        std::runtime_error);
    EXPECT_FALSE(QFileInfo::exists(in(folder, QStringLiteral("b.txt"))));
}

TEST(FileMoverMove, AReadOnlyTargetFolderRefusesTheMove)
{
    // Root ignores the folder's missing write bit, so the move would succeed and the test would
    // fail for no fault of the mover.
    if (running_as_root())
        GTEST_SKIP() << "root writes into read-only folders";
    const QString folder = test::make_temp_dir(QStringLiteral("ro"));
    const QString source = test::write_file(in(folder, QStringLiteral("a.txt")), "keep me");
    const QString locked = in(folder, QStringLiteral("locked"));
    // The folder must be made before the guard locks it, and the guard then stays in force until
    // the end of the test.
    ASSERT_TRUE(QDir().mkpath(locked));
    const ReadOnlyFolder guard(locked);
    try {
        file_mover::move_to_free_name(source, in(locked, QStringLiteral("a.txt")));
        ADD_FAILURE() << "a move into a read-only folder succeeded";
    } catch (const std::runtime_error& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("Permission denied"))) << error.what();
    }
    EXPECT_EQ(test::file_bytes(source), QByteArray("keep me"));
    EXPECT_TRUE(folder_entries(locked).isEmpty());
}

// --- Moves across volumes -------------------------------------------------------------

// A folder on another volume than the temporary HOME (memory-backed /dev/shm), or empty
// where the machine has none.
class OtherVolume final {
public:
    // The trailing XXXXXX is replaced by QTemporaryDir with random characters, so each object gets
    // its own folder.
    OtherVolume() : _dir(QStringLiteral("/dev/shm/korvane-mover-XXXXXX"))
    {
        // Two paths are on different volumes when their device numbers differ. If the folder could
        // not be created, or either status cannot be read, the volume counts as not usable and the
        // tests skip.
        const auto here = platform::file_status(test::temp_home());
        const auto there = _dir.isValid() ? platform::file_status(_dir.path()) : std::nullopt;
        _usable = here && there && here->device != there->device;
    }
    bool usable() const { return _usable; }
    // Meaningful only after usable() has returned true, as the tests check first.
    QString path() const { return _dir.path(); }

private:
    // Deletes the folder and what is in it on destruction, so files that a test leaves in shared
    // memory do not pile up.
    QTemporaryDir _dir;
    bool _usable = false;
};

TEST(FileMoverAcrossVolumes, CopiesWithItsTimeThenRemovesTheSource)
{
    const OtherVolume volume;
    if (!volume.usable())
        GTEST_SKIP() << "no second volume";
    const QString source = test::write_file(in(volume.path(), QStringLiteral("IMG_0001.jpg")), "pixels");
    // A date well in the past cannot be mistaken for the time of the copy, so a match below proves
    // that the time was carried over.
    const QDateTime modified(QDate(2023, 8, 15), QTime(10, 30, 0));
    {
        // The block closes the file before the move begins, so no open handle of the test is left
        // on it.
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    const QString target_folder = test::make_temp_dir(QStringLiteral("dst"));
    // Occupies the wanted name, so that numbering is exercised on the copying path too and the
    // existing file is shown to survive.
    test::write_file(in(target_folder, QStringLiteral("IMG_0001.jpg")), "already here");

    const QString moved = file_mover::move_to_free_name(source, in(target_folder, QStringLiteral("IMG_0001.jpg")));

    EXPECT_EQ(moved, in(target_folder, QStringLiteral("IMG_0001_1.jpg")));
    EXPECT_EQ(test::file_bytes(moved), QByteArray("pixels"));
    EXPECT_EQ(QFileInfo(moved).lastModified(), modified);
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_EQ(test::file_bytes(in(target_folder, QStringLiteral("IMG_0001.jpg"))), QByteArray("already here"));
    EXPECT_EQ(folder_entries(target_folder),
              QStringList({QStringLiteral("IMG_0001.jpg"), QStringLiteral("IMG_0001_1.jpg")}));
}

TEST(FileMoverAcrossVolumes, AFailedCopyOrRemovalLeavesOnlyTheSource)
{
    const OtherVolume volume;
    if (!volume.usable())
        GTEST_SKIP() << "no second volume";
    // Both halves of this test provoke their failure with a read-only folder, which does not stop
    // root.
    if (running_as_root())
        GTEST_SKIP() << "root writes into read-only folders";
    const QString target_folder = test::make_temp_dir(QStringLiteral("dst"));

    // The copy cannot be made: the target folder is read-only.
    const QString source = test::write_file(in(volume.path(), QStringLiteral("a.txt")), "keep me");
    // Sits inside target_folder, which is why "locked" is the one entry expected in the listing at
    // the end.
    const QString locked = in(target_folder, QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    {
        const ReadOnlyFolder guard(locked);
        EXPECT_THROW(file_mover::move_to_free_name(source, in(locked, QStringLiteral("a.txt"))), std::runtime_error);
    }
    // Not even a partial copy may remain in the folder after the refused move.
    EXPECT_TRUE(folder_entries(locked).isEmpty());
    EXPECT_EQ(test::file_bytes(source), QByteArray("keep me"));

    // The copy is made but the source cannot be removed: the copy is taken back.
    const QString sealed = in(volume.path(), QStringLiteral("sealed"));
    // Deleting a file needs write permission on its folder, not on the file. Locking the folder
    // therefore leaves the source readable for the copy but makes its removal fail.
    const QString held = test::write_file(in(sealed, QStringLiteral("b.txt")), "held");
    {
        const ReadOnlyFolder guard(sealed);
        try {
            file_mover::move_to_free_name(held, in(target_folder, QStringLiteral("b.txt")));
            ADD_FAILURE() << "a source that cannot be removed was reported moved";
        } catch (const std::runtime_error& error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("Permission denied"))) << error.what();
        }
    }
    EXPECT_EQ(test::file_bytes(held), QByteArray("held"));
    // Neither b.txt nor a partial is left. Keeping the copy would leave the same file in two
    // places after a move that was reported as failed.
    EXPECT_EQ(folder_entries(target_folder), QStringList({QStringLiteral("locked")}));
}

TEST(FileMoverAcrossVolumes, AFileAnotherRunIsMovingIsLeftToIt)
{
    const OtherVolume volume;
    if (!volume.usable())
        GTEST_SKIP() << "no second volume";
    const QString source = test::write_file(in(volume.path(), QStringLiteral("a.zip")), "archive");
    const QString target_folder = test::make_temp_dir(QStringLiteral("dst"));
    {
        // Plays the part of a second run that is busy with this file. The claim lasts until the
        // end of the block.
        const platform::MoveClaim other_run(source);
        ASSERT_TRUE(other_run.held());
        // A second claim is refused even within the same process, which is what lets the threads
        // in the next test stand in for separate runs.
        EXPECT_FALSE(platform::MoveClaim(source).held()) << "one claim at a time";
        try {
            file_mover::move_to_free_name(source, in(target_folder, QStringLiteral("a.zip")));
            ADD_FAILURE() << "a file another run holds was moved";
        } catch (const std::runtime_error& error) {
            // The message must name the cause, so that this refusal can be told from a failure of
            // the file system.
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("another run"))) << error.what();
        }
        EXPECT_TRUE(folder_entries(target_folder).isEmpty());
        EXPECT_EQ(test::file_bytes(source), QByteArray("archive"));
    }
    // The same call as before now succeeds, which shows that the claim was released with its
    // object and left nothing behind that blocks the file.
    EXPECT_EQ(file_mover::move_to_free_name(source, in(target_folder, QStringLiteral("a.zip"))),
              in(target_folder, QStringLiteral("a.zip")));
    EXPECT_FALSE(QFileInfo::exists(source));
}

TEST(FileMoverAcrossVolumes, TwoRunsMovingTheSameFilesMakeOneCopyOfEach)
{
    const OtherVolume volume;
    if (!volume.usable())
        GTEST_SKIP() << "no second volume";
    // Many files of 64 KiB give the two threads repeated chances to meet on the same source; a
    // single small file might be moved before the second thread starts.
    constexpr int FILES = 200;
    QStringList sources;
    for (int index = 0; index < FILES; ++index) {
        sources.append(test::write_file(in(volume.path(), QStringLiteral("f%1.zip").arg(index)),
                                        QByteArray(64 * 1024, static_cast<char>('a' + index % 26))));
    }
    const QString target_folder = test::make_temp_dir(QStringLiteral("dst"));
    // Both threads increment it, so it has to be atomic for the total to be reliable.
    std::atomic<int> moved{0};
    const auto run = [&] {
        for (const QString& source : sources) {
            try {
                // Both threads walk the list in the same order and ask for the same target names,
                // which makes collisions likely. A file moved twice would appear under a numbered
                // name such as f0_1.zip.
                file_mover::move_to_free_name(source, in(target_folder, QFileInfo(source).fileName()));
                ++moved;
            } catch (const std::runtime_error&) {
                // The other run has it, or has moved it already.
            }
        }
    };
    std::thread first(run);
    std::thread second(run);
    // Both joins must come before the checks, and before the locals that the lambda captured by
    // reference go out of scope.
    first.join();
    second.join();

    // Exactly one success per file: one file moved by both threads would give 201, and one that
    // neither could move would give 199. The count of entries below catches extra copies
    // independently of what the threads reported.
    EXPECT_EQ(moved.load(), FILES);
    EXPECT_EQ(folder_entries(target_folder).size(), FILES)
        << folder_entries(target_folder).join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(folder_entries(volume.path()).isEmpty());
}

TEST(FileMoverAcrossVolumes, ARelativeLinkIsMadeAnewAndStillPointsAtItsTarget)
{
    const OtherVolume volume;
    if (!volume.usable())
        GTEST_SKIP() << "no second volume";
    // The link's target stays on the first volume; only the link crosses.
    const QString target = test::write_file(in(volume.path(), QStringLiteral("data/clip.bin")), "payload");
    const QString link = in(volume.path(), QStringLiteral("links/clip.bin"));
    ASSERT_TRUE(QDir().mkpath(in(volume.path(), QStringLiteral("links"))));
    // The stored text is relative to the links folder. Taken over unchanged it would be resolved
    // from the new folder and miss the file, so the move has to write a link with a different
    // path.
    ASSERT_TRUE(QFile::link(QStringLiteral("../data/clip.bin"), link));
    const QString target_folder = test::make_temp_dir(QStringLiteral("dst"));

    const QString moved = file_mover::move_to_free_name(link, in(target_folder, QStringLiteral("clip.bin")));
    EXPECT_TRUE(QFileInfo(moved).isSymLink());
    EXPECT_EQ(test::file_bytes(moved), QByteArray("payload")) << "copied as a link, never as the target's bytes";
    // Canonical paths are compared because the new link may spell the same location differently.
    EXPECT_EQ(QFileInfo(QFile::symLinkTarget(moved)).canonicalFilePath(), QFileInfo(target).canonicalFilePath());
    // Tests the link itself: it has left its old place, while the file it pointed at must still be
    // there with its content.
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(test::file_bytes(target), QByteArray("payload"));
}

TEST(FileMoverSizes, ALinkCountsItselfNotItsTarget)
{
    const QString folder = test::make_temp_dir(QStringLiteral("sizes"));
    const QString file = test::write_file(in(folder, QStringLiteral("big.bin")), QByteArray(70000, 'b'));
    ASSERT_TRUE(QFile::link(QStringLiteral("big.bin"), in(folder, QStringLiteral("near"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("missing/far.bin"), in(folder, QStringLiteral("dangling"))));
    // A regular file reports its content size, 70000 bytes. A link's own size is the length of the
    // path stored in it: "big.bin" has 7 characters and "missing/far.bin" has 7 + 1 + 7 = 15. The
    // second link leads nowhere, so following it could not give a size.
    EXPECT_EQ(file_mover::entry_size(file), 70000);
    EXPECT_EQ(file_mover::entry_size(in(folder, QStringLiteral("near"))), 7);
    EXPECT_EQ(file_mover::entry_size(in(folder, QStringLiteral("dangling"))), 15);
    // A missing entry is an error and not a size of 0, which would look like an empty file.
    EXPECT_THROW(file_mover::entry_size(in(folder, QStringLiteral("nothing"))), std::runtime_error);
}

TEST(FileMoverPartials, OnlyPartialsWhoseWriterHasEndedAreRemoved)
{
    // A process that has ended: its id names no running process any more.
    const pid_t child = ::fork();
    // The child leaves through _exit, which skips exit handlers and buffered output inherited from
    // the test process.
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(0);
    // Waiting also reaps the child. Until then it would remain as a zombie whose id still counts
    // as in use, and its partial would seem to have a live writer.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);

    const QString folder = test::make_temp_dir(QStringLiteral("partials"));
    const QString ours = temporary_names::new_move_partial_name();
    // Same pattern as a real partial, with the ended child's id in the place of the writer.
    const QString dead = QStringLiteral(".korvane_move_%1_0123456789ab.part").arg(child);
    // Process 1 runs as long as the system does, and an ordinary user may not signal it. A refused
    // signal must therefore still count as a live writer.
    const QString init = QStringLiteral(".korvane_move_1_0123456789ab.part");
    // The remaining names probe the pattern: a partial without a process id, an ordinary photo,
    // and a name with a number but the wrong ending. A loose match on the prefix would delete
    // files that are not partials.
    for (const QString& name : {ours, dead, init, QStringLiteral(".korvane_move_0123456789ab.part"),
                                QStringLiteral("photo.jpg"), QStringLiteral(".korvane_move_99999999_x.txt")})
        test::write_file(in(folder, name), "x");

    // The return value counts removed files, and of the six entries only the ended child's
    // qualifies.
    EXPECT_EQ(file_mover::remove_stale_partials(folder), 1);
    QStringList left = folder_entries(folder);
    // Both lists are sorted because the comparison is about which names are left, not about the
    // order of the listing.
    left.sort();
    QStringList expected{ours, init, QStringLiteral(".korvane_move_0123456789ab.part"), QStringLiteral("photo.jpg"),
                         QStringLiteral(".korvane_move_99999999_x.txt")};
    expected.sort();
    EXPECT_EQ(left, expected) << "this run's, a live process's and a name without a writer stay";
    // Confirms that a freshly made name carries this process's id, without which its survival
    // above would prove nothing about live writers.
    EXPECT_EQ(temporary_names::move_partial_owner(ours), QCoreApplication::applicationPid());
}

} // namespace
} // namespace korvane
