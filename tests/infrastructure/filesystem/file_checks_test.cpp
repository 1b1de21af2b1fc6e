/*
 * Runs the file checks against real files and folders in temporary directories and compares each
 * outcome, including the exact message text or its prefix, with what is expected. The helpers
 * failed_with and succeeded turn a CheckResult into a gtest assertion result, so a mismatch prints
 * the message that came back. The free space tests measure the disk before and after the check and
 * judge the check only when both readings agree. The replacement tests share a set of paths for
 * target, backup and source, and inspect the folder afterwards for leftovers. Tests that depend on
 * permission bits or on a second file system skip themselves where the machine cannot provide the
 * condition.
 */
#include "domain/byte_size.h"
#include "fixtures/file_contents.h"
#include "fixtures/read_only_folder.h"
#include "fixtures/test_environment.h"
#include "infrastructure/filesystem/file_checks.h"
#include "infrastructure/platform/platform.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QUuid>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

namespace korvane {
namespace {

using file_checks::CheckResult;
using test::folder_entries;
using test::ReadOnlyFolder;
using test::running_as_root;

::testing::AssertionResult failed_with(const CheckResult& result, const QString& message)
{
    // An unexpected success gets its own text, because its message would tell the reader nothing
    // about why the test failed.
    if (result.ok)
        return ::testing::AssertionFailure() << "succeeded; expected \"" << message.toStdString() << '"';
    if (result.message != message)
        return ::testing::AssertionFailure()
               << "message \"" << result.message.toStdString() << "\", expected \"" << message.toStdString() << '"';
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult succeeded(const CheckResult& result)
{
    // Success means both ok and an empty message, so a result that passes but still carries error
    // text is rejected here.
    if (!result.ok || !result.message.isEmpty())
        return ::testing::AssertionFailure() << "failed: \"" << result.message.toStdString() << '"';
    return ::testing::AssertionSuccess();
}

// --- Checks -------------------------------------------------------------------------

TEST(FileChecksFileReadable, FirstFailureWins)
{
    // The cases are ordered like the conditions they trigger: nothing there, not a regular file,
    // no bytes, and finally a file with four bytes that passes.
    const QString folder = test::make_temp_dir(QStringLiteral("readable"));
    const QString missing = folder + QStringLiteral("/missing.mp4");
    const QString empty = test::write_file(folder + QStringLiteral("/empty.mp4"), QByteArray());
    const QString full = test::write_file(folder + QStringLiteral("/full.mp4"), "data");

    EXPECT_TRUE(
        failed_with(file_checks::check_file_readable(missing), QStringLiteral("File does not exist: ") + missing));
    // A folder does exist on disk, but it is expected to be reported with the same wording as a
    // missing file, since it cannot serve as an input file.
    EXPECT_TRUE(
        failed_with(file_checks::check_file_readable(folder), QStringLiteral("File does not exist: ") + folder));
    EXPECT_TRUE(failed_with(file_checks::check_file_readable(empty), QStringLiteral("File is empty: ") + empty));
    EXPECT_TRUE(succeeded(file_checks::check_file_readable(full)));
}

TEST(FileChecksFileReadable, UnreadableFile)
{
    // Root bypasses permission bits, so taking away the read bit would not make the file
    // unreadable and the expected failure would not occur.
    if (running_as_root())
        GTEST_SKIP() << "root reads every file";
    const QString folder = test::make_temp_dir(QStringLiteral("readable"));
    const QString locked = test::write_file(folder + QStringLiteral("/locked.mp4"), "data");
    // With only the owner's write bit left nobody but root can read the file. It holds data, so
    // the empty-file message cannot be the one that comes back.
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::WriteOwner));
    EXPECT_TRUE(
        failed_with(file_checks::check_file_readable(locked), QStringLiteral("File is not readable: ") + locked));
}

TEST(FileChecksDirWritable, CreatesTheFolderAndLeavesNoProbe)
{
    const QString base = test::make_temp_dir(QStringLiteral("writable"));
    // None of the three levels exists yet, so the check has to create the parents as well as the
    // last folder.
    const QString nested = base + QStringLiteral("/a/b/c");
    EXPECT_TRUE(succeeded(file_checks::check_dir_writable(nested)));
    EXPECT_TRUE(QFileInfo(nested).isDir());
    // An empty listing after a success shows that the check removed whatever it wrote to try the
    // folder out.
    EXPECT_TRUE(folder_entries(nested).isEmpty());
    // An existing folder is fine too.
    EXPECT_TRUE(succeeded(file_checks::check_dir_writable(nested)));
    EXPECT_TRUE(folder_entries(nested).isEmpty());
}

TEST(FileChecksDirWritable, FileInTheWayCannotBecomeAFolder)
{
    const QString base = test::make_temp_dir(QStringLiteral("writable"));
    const QString file = test::write_file(base + QStringLiteral("/occupied"), "x");
    // Two ways to collide with a file: the path is the file itself, or the path needs the file as
    // its parent. The QString(...) wrapper gives both list elements the same type even where Qt's
    // + yields a string builder.
    for (const QString& path : {file, QString(file + QStringLiteral("/below"))}) {
        const CheckResult result = file_checks::check_dir_writable(path);
        const QString prefix = QStringLiteral("Cannot create directory ") + path + QStringLiteral(": ");
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.message.startsWith(prefix)) << result.message.toStdString();
        // The reason after the prefix comes from the system and may differ between the two paths,
        // so only its presence is tested, by length.
        EXPECT_GT(result.message.size(), prefix.size()) << "the system's reason is missing";
    }
}

TEST(FileChecksDirWritable, ReadOnlyFolder)
{
    if (running_as_root())
        GTEST_SKIP() << "root writes into read-only folders";
    const QString folder = test::make_temp_dir(QStringLiteral("writable"));
    // The guard needs a name to live until the end of the test. An unnamed temporary would be
    // destroyed at the end of its own statement, before the check runs.
    const ReadOnlyFolder read_only(folder);
    const CheckResult result = file_checks::check_dir_writable(folder);
    const QString prefix = QStringLiteral("Directory is not writable: ") + folder + QStringLiteral(": ");
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.message.startsWith(prefix)) << result.message.toStdString();
    EXPECT_GT(result.message.size(), prefix.size());
}

// Fixture for checks whose correct answer depends on how full the disk is. A test first assigns
// verify and then passes its check to with_steady_free_space, which supplies the measured figure
// to both.
class FileChecksFreeSpace : public ::testing::Test {
protected:
    void SetUp() override { folder = test::make_temp_dir(QStringLiteral("space")); }

    // Others write to this disk while the tests run, so a comparison with a figure read
    // beforehand only holds when the figure is the same before and after the check.
    template <typename Check>
    void with_steady_free_space(Check check)
    {
        // Each round takes a reading, runs the check and reads again. With 5000 before and 5000
        // after, the result is verified; with 5000 and 4096 it is thrown away and the next round
        // starts from a new reading.
        for (int attempt = 0; attempt < 20; ++attempt) {
            QString error;
            const std::optional<qint64> before = platform::free_space_bytes(folder, &error);
            // A failed ASSERT returns from this helper only, not from the test body that called
            // it, so calls to the helper belong at the end of a test.
            ASSERT_TRUE(before.has_value()) << error.toStdString();
            const CheckResult result = check(*before);
            const std::optional<qint64> after = platform::free_space_bytes(folder, &error);
            ASSERT_TRUE(after.has_value()) << error.toStdString();
            if (*before == *after) {
                // Expectations run just for the accepted round, so results from discarded rounds
                // cannot fail the test.
                verify(result, *before);
                return;
            }
        }
        // Twenty unsteady rounds say something about the disk's other users and nothing about the
        // check, hence a skip and not a failure.
        GTEST_SKIP() << "free space never held still";
    }

    // Must be set before with_steady_free_space is called, because invoking an empty std::function
    // throws std::bad_function_call.
    std::function<void(const CheckResult&, qint64)> verify;
    QString folder;
};

TEST_F(FileChecksFreeSpace, ExactlyEnoughIsEnough)
{
    verify = [](const CheckResult& result, qint64) { EXPECT_TRUE(succeeded(result)); };
    // Asks for precisely the number of bytes that are free, which pins the comparison as
    // inclusive.
    with_steady_free_space([this](qint64 free) { return file_checks::check_free_space(folder, free); });
}

TEST_F(FileChecksFreeSpace, OneByteShortIsRefusedWithBothSizes)
{
    // The expected text is built from the same reading the check was given. One byte usually
    // vanishes in rounding, so both sizes may read alike, and the refusal still has to happen.
    verify = [this](const CheckResult& result, qint64 free) {
        EXPECT_TRUE(failed_with(result, QStringLiteral("Insufficient disk space in ") + folder
                                            + QStringLiteral(": need ")
                                            + format_byte_size(static_cast<double>(free) + 1, ByteSizeTopUnit::PB)
                                            + QStringLiteral(", available ")
                                            + format_byte_size(static_cast<double>(free), ByteSizeTopUnit::PB)));
    };
    with_steady_free_space([this](qint64 free) { return file_checks::check_free_space(folder, free + 1); });
}

// The literal is a qint64 because shifting a plain int by 60 bits would be undefined. One petabyte
// is 2^50 bytes here, so 2^60 / 2^50 gives the 1024.0 in the message.
TEST_F(FileChecksFreeSpace, RequirementsAreShownInTheLargestUnit)
{
    // 2^60 bytes is 1024 PB: petabytes are the last unit, so the count stays above 1024.
    const CheckResult result = file_checks::check_free_space(folder, qint64{1} << 60);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.message.startsWith(QStringLiteral("Insufficient disk space in ") + folder
                                          + QStringLiteral(": need 1024.0 PB, available ")))
        << result.message.toStdString();
    // The available amount depends on the machine, so just its form is matched: digits, one
    // decimal and a known unit at the very end of the message.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("available \\d+\\.\\d (B|KB|MB|GB|TB|PB)$")).match(result.message).hasMatch())
        << result.message.toStdString();
}

TEST_F(FileChecksFreeSpace, MissingPathCannotBeChecked)
{
    // Asking for a single byte rules out a shortage as the cause, so the message has to come from
    // the failed query on the missing path.
    const QString missing = folder + QStringLiteral("/not/there");
    EXPECT_TRUE(failed_with(file_checks::check_free_space(missing, 1),
                            QStringLiteral("Cannot check disk space for ") + missing + QStringLiteral(": ")
                                + QString::fromLocal8Bit(std::strerror(ENOENT))));
}

// --- Safe replacement ---------------------------------------------------------------

class FileChecksSafeReplace : public ::testing::Test {
protected:
    // Creates the folder but none of the files. Each test writes the ones its scenario needs, so a
    // missing target or source is simply one that was not written.
    void SetUp() override
    {
        folder = test::make_temp_dir(QStringLiteral("replace"));
        target = folder + QStringLiteral("/photo.jpg");
        // Has to match the backup name that safe_replace_file uses, otherwise the tests that plant
        // or look for a backup would be checking an unrelated path.
        backup = target + QStringLiteral(".korvane_backup");
        // Lies in the target's own folder, so moving it onto the target stays within one file
        // system.
        source = folder + QStringLiteral("/.korvane_compress_0123456789ab.jpg");
    }

    QString folder;
    QString target;
    QString backup;
    QString source;
};

TEST_F(FileChecksSafeReplace, ReplacesTheTargetAndDropsTheBackup)
{
    test::write_file(target, "old");
    test::write_file(source, "new");
    EXPECT_TRUE(succeeded(file_checks::safe_replace_file(source, target)));
    EXPECT_EQ(test::file_text(target), QStringLiteral("new"));
    // One entry left means that both the source and the backup are gone, not merely that the
    // target has the new content.
    EXPECT_EQ(folder_entries(folder), QStringList{QStringLiteral("photo.jpg")});
}

TEST_F(FileChecksSafeReplace, StaleBackupIsReplacedAndRemoved)
{
    test::write_file(target, "old");
    // Stands for a backup left by an earlier run. It must neither block the replacement nor end up
    // as the target's content.
    test::write_file(backup, "stale");
    test::write_file(source, "new");
    EXPECT_TRUE(succeeded(file_checks::safe_replace_file(source, target)));
    EXPECT_EQ(test::file_text(target), QStringLiteral("new"));
    EXPECT_EQ(folder_entries(folder), QStringList{QStringLiteral("photo.jpg")});
}

TEST_F(FileChecksSafeReplace, NoTargetMeansAPlainMove)
{
    test::write_file(source, "new");
    EXPECT_TRUE(succeeded(file_checks::safe_replace_file(source, target)));
    EXPECT_EQ(test::file_text(target), QStringLiteral("new"));
    EXPECT_EQ(folder_entries(folder), QStringList{QStringLiteral("photo.jpg")});
}

TEST_F(FileChecksSafeReplace, MissingOrEmptyOutputLeavesTheTarget)
{
    test::write_file(target, "old");
    // This call has to come before the empty source is written below, since it relies on the
    // source not existing.
    EXPECT_TRUE(failed_with(file_checks::safe_replace_file(source, target),
                            QStringLiteral("Compressed output was not created: ") + source));
    test::write_file(source, QByteArray());
    EXPECT_TRUE(failed_with(file_checks::safe_replace_file(source, target),
                            QStringLiteral("Compressed output is empty: ") + source));
    EXPECT_EQ(test::file_text(target), QStringLiteral("old"));
    // A rejected output must not leave the target parked under its backup name.
    EXPECT_FALSE(QFile::exists(backup));
}

TEST_F(FileChecksSafeReplace, BackupThatCannotBeClearedAbortsBeforeTouchingTheTarget)
{
    // A folder under the backup's name, with something in it, cannot be removed as a file.
    test::write_file(backup + QStringLiteral("/keep.txt"), "x");
    test::write_file(target, "old");
    test::write_file(source, "new");
    const CheckResult result = file_checks::safe_replace_file(source, target);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.message.startsWith(QStringLiteral("Failed to replace ") + target + QStringLiteral(": ")))
        << result.message.toStdString();
    EXPECT_EQ(test::file_text(target), QStringLiteral("old"));
    // The source is gone although the replacement failed: safe_replace_file also discards the new
    // file on this path, so a caller cannot retry with it.
    EXPECT_FALSE(QFile::exists(source));
}

TEST_F(FileChecksSafeReplace, FailedMoveOntoTheTargetRestoresTheOriginal)
{
    // A rename between file systems fails after the target has gone to its backup, which is
    // the one moment the old content lives under another name.
    const QString shm = QStringLiteral("/dev/shm");
    // Equal root paths would mean one file system, where the rename succeeds and the failure under
    // test does not arise.
    if (!QFileInfo(shm).isDir() || !QFileInfo(shm).isWritable()
        || QStorageInfo(shm).rootPath() == QStorageInfo(folder).rootPath())
        GTEST_SKIP() << "no second file system to move from";
    // The folder is shared by the whole machine, so a random id keeps simultaneous runs from using
    // each other's file.
    const QString foreign =
        shm + QStringLiteral("/korvane-replace-") + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".jpg");
    test::write_file(target, "old");
    test::write_file(foreign, "new");

    const CheckResult result = file_checks::safe_replace_file(foreign, target);
    // Recorded before the clean-up on the next line, which would otherwise hide whether
    // safe_replace_file had removed the file itself. The clean-up is needed because this file lies
    // outside the test's temporary folder.
    const bool foreign_left = QFile::exists(foreign);
    QFile::remove(foreign);

    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.message.startsWith(QStringLiteral("Failed to replace ") + target + QStringLiteral(": ")))
        << result.message.toStdString();
    EXPECT_EQ(test::file_text(target), QStringLiteral("old"));
    // The backup has been renamed back to photo.jpg, not copied, so no second entry remains.
    EXPECT_EQ(folder_entries(folder), QStringList{QStringLiteral("photo.jpg")});
    EXPECT_FALSE(foreign_left);
}

TEST_F(FileChecksSafeReplace, ReadOnlyTargetFolderKeepsTheOriginal)
{
    if (running_as_root())
        GTEST_SKIP() << "root writes into read-only folders";
    // Only the target's folder is locked. The source stays in the writable fixture folder, where
    // it can still be deleted after the failure.
    const QString locked = test::make_temp_dir(QStringLiteral("locked"));
    const QString locked_target = test::write_file(locked + QStringLiteral("/photo.jpg"), "old");
    test::write_file(source, "new");
    CheckResult result;
    {
        // The guard covers just the call, and result is declared outside the block so that it
        // outlives the guard.
        const ReadOnlyFolder read_only(locked);
        result = file_checks::safe_replace_file(source, locked_target);
    }
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.message.startsWith(QStringLiteral("Failed to replace ") + locked_target + QStringLiteral(": ")))
        << result.message.toStdString();
    EXPECT_EQ(test::file_text(locked_target), QStringLiteral("old"));
    EXPECT_EQ(folder_entries(locked), QStringList{QStringLiteral("photo.jpg")});
    EXPECT_FALSE(QFile::exists(source));
}

} // namespace
} // namespace korvane
