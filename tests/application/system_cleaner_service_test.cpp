/*
 * Runs the system cleaner over a scratch home folder and checks what a clean removes, what it
 * refuses and how it reports both. The fixture tests lay out files of known sizes, hand chosen
 * targets to preview and clean, and compare the totals, errors and report lines with figures
 * worked out from those sizes. Sentinels are recorded before the test body and compared again
 * after it, so a clean that follows a link out of its targets fails the test that caused it. The
 * last two tests need no files: they give plain path strings to the static checks that decide
 * whether a folder may be emptied.
 */
#include "application/services/system_cleaner_service.h"
#include "domain/byte_size.h"
#include "fixtures/cleaner_tree.h"
#include "fixtures/scratch_user_folders.h"
#include "fixtures/test_environment.h"
#include "infrastructure/platform/clean_root.h"
#include "infrastructure/platform/system_cleaning.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <vector>

namespace korvane {
namespace {

// In seconds, 172800. Enough age for the temporary folder's filter to let a file go, while one
// just written has to stay.
constexpr std::int64_t TWO_DAYS = 2 * 24 * 60 * 60;

// Holds a scratch home with sentinels that no target covers, and a service told which two folders
// belong to the program. No browser folders exist at the start; a test calls fill_home when it
// needs something to clean.
class SystemCleanerServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The record is taken before a test adds links to the sentinels, so TearDown compares
        // against their untouched state.
        sentinels = test::make_sentinels(folders.home.path());
        sentinels_before = test::snapshot(sentinels.root);
    }

    void TearDown() override
    {
        // GoogleTest runs this even after an ASSERT or a skip has left the test body early, so the
        // sentinels are compared in those cases too.
        EXPECT_EQ(test::snapshot(sentinels.root), sentinels_before) << "something outside the targets changed";
    }

    // This system's targets, every one of which must lie in the scratch home; the crash
    // folder is the system's and is left out.
    QVector<CleanTarget> scratch_targets() const
    {
        QVector<CleanTarget> targets;
        // The argument true asks for browser caches as well. They are listed only when their
        // folders exist, so the result depends on whether fill_home has run before this call.
        for (const CleanTarget& target : service.get_targets(true)) {
            if (target.key == QLatin1String("crash"))
                continue;
            // The trash is given as a marker and not as a path, so the prefix check cannot apply
            // to it. EXPECT is used because the ASSERT macros only work in functions that return
            // void.
            EXPECT_TRUE(target.path == platform::RECYCLE_BIN_MARKER || target.path.startsWith(folders.home.path()))
                << target.path.toStdString();
            targets.append(target);
        }
        return targets;
    }

    // Builds a target by hand, for paths that get_targets would not offer. The filter and enabled
    // fields keep their defaults; the tests rely on such a target being enabled, since an unticked
    // one gets no report line.
    static CleanTarget folder_target(const QString& label, const QString& path)
    {
        CleanTarget target;
        target.key = label.toLower();
        target.label = label;
        target.path = path;
        return target;
    }

    // Writes exactly `size` bytes below the cache home and returns the path, so the sizes passed
    // in can be added up to give the expected freed bytes.
    QString cache_file(const QString& relative, int size) const
    {
        return test::write_file(folders.cache + QLatin1Char('/') + relative, QByteArray(size, 'c'));
    }

    // A home as a browser user has it: thumbnails, two browsers' caches beside their
    // profiles, the trash, old and fresh temporary files, and links from inside the
    // targets to the sentinels.
    void fill_home()
    {
        // The sizes per target are used again in the report checks: thumbnails 700 + 2000 = 2700,
        // Firefox 4096 + 100 = 4196, Chrome 8192 + 24 = 8216, each before its links are added.
        cache_file(QStringLiteral("thumbnails/normal/a1.png"), 700);
        cache_file(QStringLiteral("thumbnails/large/b2.png"), 2000);
        cache_file(QStringLiteral("mozilla/firefox/abcd.default-release/cache2/entries/E1"), 4096);
        cache_file(QStringLiteral("mozilla/firefox/abcd.default-release/startupCache/startupCache.8.little"), 100);
        cache_file(QStringLiteral("google-chrome/Default/Cache/Cache_Data/data_1"), 8192);
        cache_file(QStringLiteral("google-chrome/Default/Code Cache/js/index"), 24);
        // Not cache: the browsers' own data under the cache home stays.
        profile_data = cache_file(QStringLiteral("google-chrome/Default/Preferences"), 10);
        // One symbolic link per target, leading to a file, to the home folder and to the root. A
        // clean must remove the link itself and go no further; each link then counts by the length
        // of the path it stores.
        test::make_link(folders.cache + QStringLiteral("/thumbnails/to-sentinel"), sentinels.file);
        test::make_link(folders.cache + QStringLiteral("/google-chrome/Default/Cache/to-home"), folders.home.path());
        test::make_link(folders.cache + QStringLiteral("/mozilla/firefox/abcd.default-release/cache2/to-root"),
                        QStringLiteral("/"));
        // A second name for the sentinel's own data. Removing it frees no bytes because the
        // sentinel still holds the data, but it still counts as a deleted file.
        test::make_hard_link(folders.cache + QStringLiteral("/thumbnails/hard-sentinel"), sentinels.file);

        // A trashed file comes as a pair: the content under files and a record of the same name
        // under info. The 300 bytes of content count; the record is removed without being counted.
        test::write_file(folders.data + QStringLiteral("/Trash/files/old report.odt"), QByteArray(300, 't'));
        test::write_file(folders.data + QStringLiteral("/Trash/info/old report.odt.trashinfo"), "[Trash Info]\n");

        // The two temporary files are both the user's own and differ in age, so the filter has to
        // keep the fresh one and take the old one.
        const QString old_temp = test::write_file(folders.temp + QStringLiteral("/old.tmp"), QByteArray(50, 'o'));
        test::make_old(old_temp, TWO_DAYS);
        fresh_temp = test::write_file(folders.temp + QStringLiteral("/fresh.tmp"), "in use");
    }

    // Members are initialised in the order they are declared. This one must stay above
    // data_folder, documents_folder and service, whose initialisers read its home path.
    test::ScratchUserFolders folders;
    test::Sentinels sentinels;
    QMap<QString, QByteArray> sentinels_before;
    QString profile_data;
    QString fresh_temp;
    // The program's own two folders, given to the service so that it can refuse them. They are
    // paths only; a test that needs them on disk writes files into them.
    const QString data_folder = folders.home.path() + QStringLiteral("/.korvane_media_manager");
    const QString documents_folder = folders.home.path() + QStringLiteral("/Documents/Korvane Toolkit");
    // The service is built before a test creates browser folders or changes environment variables,
    // so those tests also show that it looks these up when asked and does not keep what it saw at
    // construction.
    SystemCleanerService service{{data_folder, documents_folder}};
};

TEST_F(SystemCleanerServiceTest, TargetsComeFromTheUsersFoldersAndBrowsersOnlyWhenPresent)
{
    QStringList keys;
    for (const CleanTarget& target : service.get_targets(true))
        keys.append(target.key);
    // The order matters as well as the content: later checks pick targets by index, and the report
    // lines follow the same order.
    EXPECT_EQ(keys, (QStringList{QStringLiteral("temp"), QStringLiteral("thumbnail"), QStringLiteral("crash"),
                                 QStringLiteral("recycle")}));

    // An empty folder is enough for a browser to be listed. Firefox is created first but expected
    // last, so the order does not come from when the folders were made.
    QDir().mkpath(folders.cache + QStringLiteral("/mozilla/firefox"));
    QDir().mkpath(folders.cache + QStringLiteral("/chromium"));
    keys.clear();
    for (const CleanTarget& target : service.get_targets(true)) {
        keys.append(target.key);
        EXPECT_TRUE(target.enabled);
    }
    // Skips the four fixed targets and leaves the browsers, which come after them.
    EXPECT_EQ(keys.mid(4), (QStringList{QStringLiteral("chromium"), QStringLiteral("firefox")}));
    // The browser folders still exist here, so the drop back to four comes from the argument
    // alone.
    EXPECT_EQ(service.get_targets(false).size(), 4);

    const QVector<CleanTarget> targets = service.get_targets(false);
    EXPECT_EQ(targets.at(0).path, folders.temp);
    // The temporary folder is shared with running programs, so its target carries a filter and is
    // not simply emptied.
    EXPECT_EQ(targets.at(0).filter, CleanFilter::OWNED_AND_IDLE);
    EXPECT_EQ(targets.at(1).path, folders.cache + QStringLiteral("/thumbnails"));
    EXPECT_EQ(targets.at(3).path, platform::RECYCLE_BIN_MARKER);
}

// Previews and then cleans a filled home, and holds the two results against each other and against
// the sizes fill_home wrote.
TEST_F(SystemCleanerServiceTest, CleanRemovesExactlyWhatThePreviewListedAndReportsIt)
{
    // Must come before scratch_targets, which would otherwise find no browser folders and return
    // three targets instead of five.
    fill_home();
    const QVector<CleanTarget> targets = scratch_targets();
    ASSERT_EQ(targets.size(), 5);

    // The preview has to run first, as the clean removes what it measures. It must not change
    // anything itself, or the equal totals below would not hold.
    const CleanPreview preview = service.preview(targets);
    std::vector<ProgressRecord> records;
    const CleanResult result = service.clean(targets, [&](const ProgressRecord& record) { records.push_back(record); });

    EXPECT_TRUE(result.errors.isEmpty()) << result.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(preview.errors.isEmpty());
    // Links count by the length of what they name, and the hard link frees nothing.
    const std::int64_t link_bytes =
        QFile::encodeName(sentinels.file).size() + QFile::encodeName(folders.home.path()).size() + 1;
    // The files add up to 15462 bytes, and the symbolic links add the lengths of their stored
    // paths, with 1 for the link to the root. The 6 bytes of the fresh file, the 10 of the
    // preferences and the trash record are left out because they are kept or not counted.
    EXPECT_EQ(result.freed_bytes, 700 + 2000 + 4096 + 100 + 8192 + 24 + 300 + 50 + link_bytes);
    EXPECT_EQ(preview.total_size, result.freed_bytes);
    EXPECT_EQ(preview.files_count, result.deleted_files);
    EXPECT_EQ(preview.folders_count, result.deleted_folders);

    const QStringList expected_labels{QStringLiteral("Temporary Files"), QStringLiteral("Thumbnail Cache"),
                                      QStringLiteral("Trash"), QStringLiteral("Chrome Cache"),
                                      QStringLiteral("Firefox Cache")};
    QStringList labels;
    for (const auto& [label, bytes] : preview.targets)
        labels.append(label);
    EXPECT_EQ(labels, expected_labels);

    // Thumbnails count two images, a symbolic link and a hard link as 4 files, and normal and
    // large as 2 folders. Chrome loses Cache_Data and js but keeps Cache and Code Cache, hence 2
    // folders; Firefox loses only entries, hence 1. Firefox comes to 4096 + 100 + 1 = 4197 bytes,
    // which is 4.1 KB. The trash line gives no counts.
    EXPECT_EQ(
        result.report_lines.mid(0, 5),
        (QStringList{
            QStringLiteral("Temporary Files: 50.0 B (1 files, 0 folders)"),
            QStringLiteral("Thumbnail Cache: %1 (4 files, 2 folders)")
                .arg(format_byte_size(2700.0 + QFile::encodeName(sentinels.file).size(), ByteSizeTopUnit::TB)),
            QStringLiteral("Trash: 300.0 B"),
            QStringLiteral("Chrome Cache: %1 (3 files, 2 folders)")
                .arg(format_byte_size(8216.0 + QFile::encodeName(folders.home.path()).size(), ByteSizeTopUnit::TB)),
            QStringLiteral("Firefox Cache: 4.1 KB (3 files, 1 folders)")}));
    // One line per target and one for the total. ASSERT, because the checks below read the last
    // line.
    ASSERT_EQ(result.report_lines.size(), 6);
    const QString total = format_byte_size(static_cast<double>(result.freed_bytes), ByteSizeTopUnit::TB);
    // The time taken differs from run to run, so the line is matched by pattern. The total is
    // escaped because its decimal point would otherwise match any character.
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^Total recovered: %1 in \\d+\\.\\ds$").arg(QRegularExpression::escape(total)))
                    .match(result.report_lines.last())
                    .hasMatch())
        << result.report_lines.last().toStdString();

    // What stays: the fresh temporary file, the browsers' own data, the cache folders
    // themselves, and an empty trash with its two folders.
    EXPECT_TRUE(QFileInfo::exists(fresh_temp));
    EXPECT_TRUE(QFileInfo::exists(profile_data));
    EXPECT_TRUE(QFileInfo(folders.cache + QStringLiteral("/google-chrome/Default/Cache")).isDir());
    EXPECT_TRUE(test::folder_entries(folders.data + QStringLiteral("/Trash/files")).isEmpty());
    EXPECT_TRUE(test::folder_entries(folders.data + QStringLiteral("/Trash/info")).isEmpty());
    // The count was 2 after fill_home. Back at 1, it shows that the extra name went and the
    // sentinel's own name stayed.
    EXPECT_EQ(test::hard_link_count(sentinels.file), 1U);

    // Calling back() on an empty vector is undefined, so the test must stop here if no progress
    // came.
    ASSERT_FALSE(records.empty());
    const ProgressRecord& last = records.back();
    EXPECT_EQ(last["status"], "Completed");
    EXPECT_EQ(last["overall_percent"], 100.0);
    EXPECT_EQ(last["freed"], result.freed_bytes);
    EXPECT_EQ(last["deleted_files"], result.deleted_files);
    EXPECT_EQ(last["eta_seconds"], 0.0);
    double previous = 0.0;
    // Leaves out the last record, whose status is "Completed" and not "Cleaning" with a label.
    // Writing index + 1 < size avoids subtracting from an unsigned size.
    for (std::size_t index = 0; index + 1 < records.size(); ++index) {
        const ProgressRecord& record = records[index];
        for (const char* key :
             {"label", "current_task", "current_folder", "current_file_name", "freed", "saved_size", "deleted_files",
              "deleted_folders", "elapsed_seconds", "overall_percent", "eta_seconds", "status"})
            EXPECT_TRUE(record.contains(key)) << key;
        const double overall = record["overall_percent"].get<double>();
        // Progress may stand still between two records but must not go back, also when the clean
        // moves on to the next target.
        EXPECT_GE(overall, previous);
        EXPECT_LE(overall, 100.0);
        previous = overall;
        EXPECT_EQ(record["status"].get<std::string>(), "Cleaning " + record["label"].get<std::string>());
    }
}

TEST_F(SystemCleanerServiceTest, TheTrashCountsTheFilesAndFoldersItHeld)
{
    // The key becomes "trash" here, while get_targets uses "recycle"; the marker path is the same
    // in both.
    CleanTarget trash = folder_target(QStringLiteral("Trash"), platform::RECYCLE_BIN_MARKER);
    // Nothing has been trashed yet. An empty trash still gets its report line, with zeros.
    const CleanResult empty = service.clean({trash});
    EXPECT_EQ(empty.freed_bytes, 0);
    EXPECT_EQ(empty.deleted_files, 0);
    EXPECT_EQ(empty.report_lines.first(), QStringLiteral("Trash: 0.0 B"));

    // Trashes a folder with two files and one empty file. Sizes are 1000 + 24 + 0 = 1024 bytes,
    // shown as 1.0 KB; a.txt, b.txt and c.txt make 3 files and their folder makes 1. The two
    // records under info add to neither count.
    test::write_file(folders.data + QStringLiteral("/Trash/files/folder/a.txt"), QByteArray(1000, 'a'));
    test::write_file(folders.data + QStringLiteral("/Trash/files/folder/b.txt"), QByteArray(24, 'b'));
    test::write_file(folders.data + QStringLiteral("/Trash/info/folder.trashinfo"), "[Trash Info]\n");
    test::write_file(folders.data + QStringLiteral("/Trash/files/c.txt"), QByteArray());
    test::write_file(folders.data + QStringLiteral("/Trash/info/c.txt.trashinfo"), "[Trash Info]\n");
    const CleanPreview preview = service.preview({trash});
    EXPECT_EQ(preview.files_count, 3);
    EXPECT_EQ(preview.folders_count, 1);
    const CleanResult full = service.clean({trash});
    EXPECT_EQ(full.freed_bytes, 1024);
    EXPECT_EQ(full.deleted_files, 3);
    EXPECT_EQ(full.deleted_folders, 1);
    EXPECT_EQ(full.report_lines.first(), QStringLiteral("Trash: 1.0 KB"));
    // The records must go along with the content, even though the counts do not mention them.
    EXPECT_TRUE(test::folder_entries(folders.data + QStringLiteral("/Trash/info")).isEmpty());
}

TEST_F(SystemCleanerServiceTest, MissingTargetsAndNothingTickedGiveZeros)
{
    // A target whose folder does not exist is reported with zeros like an empty one.
    CleanTarget missing = folder_target(QStringLiteral("Gone"), folders.home.path() + QStringLiteral("/never-made"));
    const CleanPreview preview = service.preview({missing});
    EXPECT_EQ(preview.total_size, 0);
    const CleanResult result = service.clean({missing});
    EXPECT_EQ(result.report_lines.first(), QStringLiteral("Gone: 0.0 B (0 files, 0 folders)"));
    EXPECT_TRUE(result.report_lines.last().startsWith(QStringLiteral("Total recovered: 0.0 B in ")));

    // Unticked targets are skipped entirely, unlike a missing one: they give no preview entry and
    // no report line.
    QVector<CleanTarget> unticked = scratch_targets();
    for (CleanTarget& target : unticked)
        target.enabled = false;
    // Filled after the targets were chosen, so there is something in their folders that a clean
    // could wrongly take.
    fill_home();
    const QMap<QString, QByteArray> home_before = test::snapshot(folders.home.path());
    const CleanPreview nothing = service.preview(unticked);
    EXPECT_EQ(nothing.total_size, 0);
    EXPECT_EQ(nothing.files_count, 0);
    EXPECT_EQ(nothing.folders_count, 0);
    EXPECT_TRUE(nothing.targets.isEmpty());
    std::vector<ProgressRecord> records;
    const CleanResult none = service.clean(unticked, [&](const ProgressRecord& record) { records.push_back(record); });
    // Just the line with the total is left.
    EXPECT_EQ(none.report_lines.size(), 1);
    // With no target to clean, a single closing record is still sent, so a progress display
    // reaches 100 percent.
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records.front()["overall_percent"], 100.0);
    EXPECT_EQ(test::snapshot(folders.home.path()), home_before);
}

// Gives the service one forbidden folder at a time and expects an error that names the reason,
// with the home unchanged afterwards.
TEST_F(SystemCleanerServiceTest, TargetsInPlacesNoCleanMayEmptyAreRefusedAndUntouched)
{
    cache_file(QStringLiteral("thumbnails/normal/a.png"), 10);
    // The link lies in the home but leads to the sentinels, so following it would empty a folder
    // outside the target.
    const QString linked = folders.home.path() + QStringLiteral("/linked-cache");
    test::make_link(linked, sentinels.folder);
    struct Case {
        QString label;
        QString path;
        const char* why;
    };
    // Each target is passed alone, so the "another target" that the cache folder holds must be one
    // the service knows of itself, such as the thumbnails below it.
    const std::vector<Case> cases{
        {QStringLiteral("Home"), folders.home.path(), "is the home folder"},
        {QStringLiteral("Above home"), QFileInfo(folders.home.path()).path(), "holds the home folder"},
        {QStringLiteral("Root"), QStringLiteral("/"), "is the root folder"},
        {QStringLiteral("Link"), linked, "is a symbolic link"},
        {QStringLiteral("Above another"), folders.cache, "holds another target"},
    };
    const QMap<QString, QByteArray> home_before = test::snapshot(folders.home.path());
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.label.toStdString());
        const CleanPreview preview = service.preview({folder_target(entry.label, entry.path)});
        // ASSERT ends the test before clean is called if the preview accepted the folder. Keep
        // this order: the list includes the real root and the folder above the scratch home.
        ASSERT_EQ(preview.errors.size(), 1);
        EXPECT_TRUE(preview.errors.first().startsWith(entry.label + QStringLiteral(": ")));
        EXPECT_TRUE(preview.errors.first().contains(QLatin1String(entry.why))) << preview.errors.first().toStdString();
        // Clean is called directly with the same target and has to refuse by its own check, not
        // because a preview came first.
        const CleanResult result = service.clean({folder_target(entry.label, entry.path)});
        ASSERT_EQ(result.errors.size(), 1);
        EXPECT_TRUE(result.errors.first().contains(QLatin1String(entry.why)));
        EXPECT_EQ(result.freed_bytes, 0);
    }
    EXPECT_EQ(test::snapshot(folders.home.path()), home_before);
}

TEST_F(SystemCleanerServiceTest, AnEnvironmentPointingAtTheUsersOrTheProgramsOwnFoldersIsRefused)
{
    const QString home = folders.home.path();
    // The files below sit where a misdirected target would land. With XDG_CACHE_HOME set to the
    // home, for example, the thumbnail target becomes the thumbnails folder directly in the home,
    // where notes.txt lies; XDG_DATA_HOME does the same for Trash.
    test::write_file(data_folder + QStringLiteral("/korvane_media_manager.db"), "the database");
    test::write_file(documents_folder + QStringLiteral("/Downloads/clip.mp4"), "a download");
    test::write_file(home + QStringLiteral("/Pictures/thumbnails/holiday.jpg"), "a photo");
    test::write_file(home + QStringLiteral("/thumbnails/notes.txt"), "the user's own folder");
    test::write_file(home + QStringLiteral("/Trash/files/letter.odt"), "the user's own folder");
    test::write_file(home + QStringLiteral("/Music/cache/song.mp3"), "a song");
    // The key picks the one target that the variable moves; the reason is a part of the error text
    // expected for it.
    struct Case {
        const char* variable;
        QString value;
        const char* key;
        const char* why;
    };
    // The folder named by the variable is judged, not just the target below it. In the case above
    // the home, the thumbnails folder there would not hold the home folder, yet the reason given
    // is that the variable's folder does.
    const std::vector<Case> cases{
        {"TMPDIR", data_folder, "temp", "which is a folder of this program"},
        {"TMPDIR", documents_folder + QStringLiteral("/Downloads"), "temp",
         "which lies inside a folder of this program"},
        {"TMPDIR", home + QStringLiteral("/Music/cache"), "temp", "which lies inside the Music folder"},
        {"XDG_CACHE_HOME", home, "thumbnail", "which is the home folder"},
        {"XDG_CACHE_HOME", home + QStringLiteral("/Pictures"), "thumbnail", "which is the Pictures folder"},
        {"XDG_CACHE_HOME", QFileInfo(home).path(), "thumbnail", "which holds the home folder"},
        {"XDG_DATA_HOME", home, "recycle", "which is the home folder"},
    };
    const QMap<QString, QByteArray> home_before = test::snapshot(home);
    for (const Case& entry : cases) {
        SCOPED_TRACE(std::string(entry.variable) + "=" + entry.value.toStdString());
        const QByteArray saved = qgetenv(entry.variable);
        qputenv(entry.variable, QFile::encodeName(entry.value));
        QVector<CleanTarget> chosen;
        // The targets are fetched while the variable is set, since their paths come from the
        // environment at the time of the call. Preview and clean also run before it is put back.
        for (const CleanTarget& target : service.get_targets(false)) {
            if (target.key == QLatin1String(entry.key))
                chosen.append(target);
        }
        ASSERT_EQ(chosen.size(), 1);
        const CleanPreview preview = service.preview(chosen);
        const CleanResult result = service.clean(chosen);
        qputenv(entry.variable, saved);
        ASSERT_EQ(preview.errors.size(), 1);
        EXPECT_TRUE(preview.errors.first().contains(QLatin1String(entry.why))) << preview.errors.first().toStdString();
        EXPECT_TRUE(preview.errors.first().contains(QLatin1String(entry.variable)))
            << preview.errors.first().toStdString();
        EXPECT_EQ(preview.total_size, 0);
        ASSERT_EQ(result.errors.size(), 1);
        // Both calls must give the same text, so the user reads the same reason before and after
        // pressing on.
        EXPECT_EQ(result.errors.first(), preview.errors.first());
        EXPECT_EQ(result.freed_bytes, 0);
    }
    EXPECT_EQ(test::snapshot(home), home_before);
}

TEST_F(SystemCleanerServiceTest, EveryEntryACleanCouldNotRemoveIsNamedWithItsReason)
{
    const QString thumbnails = folders.cache + QStringLiteral("/thumbnails");
    QStringList locked;
    // Three files more than the error list has room for, so that the closing summary line is
    // needed. The numbers are padded to three digits, from 000.png on.
    for (int index = 0; index < platform::LEFT_BEHIND_LISTED + 3; ++index)
        locked.append(cache_file(QStringLiteral("thumbnails/normal/%1.png").arg(index, 3, 10, QLatin1Char('0')), 10));
    // The one file that can be removed. Its 7 bytes show that a clean carries on past entries it
    // cannot delete.
    cache_file(QStringLiteral("thumbnails/large/free.png"), 7);
    // Tries the flag on one file first, as it depends on the file system and on the rights of the
    // test run. Nothing is locked yet when the test is skipped.
    if (!test::set_immutable(locked.first(), true))
        GTEST_SKIP() << "this file system cannot make a file immutable";
    for (const QString& path : locked)
        test::set_immutable(path, true);
    const CleanResult result = service.clean({folder_target(QStringLiteral("Thumbnail Cache"), thumbnails)});
    // The flags are cleared before the first check, because a failed ASSERT would otherwise leave
    // files behind that the scratch folder could not delete.
    for (const QString& path : locked)
        test::set_immutable(path, false);

    EXPECT_EQ(result.freed_bytes, 7);
    ASSERT_EQ(result.errors.size(), platform::LEFT_BEHIND_LISTED + 1);
    // Which entries are listed is not fixed, so the expected messages go into a set. Taking each
    // one out as it is found makes a repeated message fail.
    QSet<QString> expected;
    for (const QString& path : locked) {
        // Errors name the resolved path, which can differ from the one written if the scratch
        // folder is reached through a link.
        expected.insert(QStringLiteral("Thumbnail Cache: %1 was not removed: Operation not permitted")
                            .arg(QFileInfo(path).canonicalFilePath()));
    }
    for (const QString& error : result.errors.mid(0, platform::LEFT_BEHIND_LISTED))
        EXPECT_TRUE(expected.remove(error)) << error.toStdString();
    EXPECT_EQ(result.errors.last(), QStringLiteral("Thumbnail Cache: 3 more entries were not removed"));
}

TEST_F(SystemCleanerServiceTest, AFolderSwappedForALinkAfterThePreviewIsNotFollowed)
{
    cache_file(QStringLiteral("thumbnails/normal/a.png"), 10);
    cache_file(QStringLiteral("thumbnails/large/b.png"), 20);
    const QVector<CleanTarget> targets{
        folder_target(QStringLiteral("Thumbnail Cache"), folders.cache + QStringLiteral("/thumbnails"))};
    EXPECT_EQ(service.preview(targets).total_size, 30);

    const QString moved = folders.home.path() + QStringLiteral("/moved-large");
    // ASSERT, since the link below needs the name that this rename frees.
    ASSERT_TRUE(QDir().rename(folders.cache + QStringLiteral("/thumbnails/large"), moved));
    test::make_link(folders.cache + QStringLiteral("/thumbnails/large"), sentinels.folder);
    const CleanResult result = service.clean(targets);

    // The new link is removed as a link: 10 bytes for a.png plus the length of the link's stored
    // path. The 20 bytes of b.png were in the preview but are no longer inside the target.
    EXPECT_EQ(result.freed_bytes, 10 + QFile::encodeName(sentinels.folder).size());
    EXPECT_TRUE(QFileInfo::exists(moved + QStringLiteral("/b.png")));
}

TEST_F(SystemCleanerServiceTest, ACancelledCleanStopsBeforeTheNextTarget)
{
    fill_home();
    const QMap<QString, QByteArray> home_before = test::snapshot(folders.home.path());
    // The callback asks to cancel from the very first call, so no target is started and just the
    // total line is reported. The empty second argument shows that progress need not be followed.
    const CleanResult result = service.clean(scratch_targets(), {}, [] { return true; });
    EXPECT_EQ(result.freed_bytes, 0);
    EXPECT_EQ(result.report_lines.size(), 1);
    EXPECT_EQ(test::snapshot(folders.home.path()), home_before);
}

TEST(SystemCleanerPlacement, SaysHowAFolderStandsToTheFoldersACleanKeepsClearOf)
{
    // The last value is true for the home folder alone. Folders inside the home may be cleaned,
    // while those inside the data or Music folder may not; being or holding a kept folder counts
    // against all three.
    const QVector<SystemCleanerService::KeptFolder> kept{
        {QStringLiteral("/home/ann"), QStringLiteral("the home folder"), true},
        {QStringLiteral("/home/ann/.korvane"), QStringLiteral("the data folder"), false},
        {QStringLiteral("/home/ann/Music"), QStringLiteral("the Music folder"), false},
    };
    struct Case {
        const char* folder;
        const char* placement;
    };
    // The folder /home holds all three kept folders and is reported for the home, the first in the
    // list. The names .korvane-other and Musicals begin like kept folders but are different ones,
    // so the comparison has to stop at a path separator.
    const std::vector<Case> cases{
        {"/home/ann/.korvane", "is the data folder (/home/ann/.korvane)"},
        {"/home/ann/.korvane/cache", "lies inside the data folder (/home/ann/.korvane)"},
        {"/home", "holds the home folder (/home/ann)"},
        {"/home/ann", "is the home folder (/home/ann)"},
        {"/home/ann/.cache/x", ""},
        {"/home/ann/Music/x", "lies inside the Music folder (/home/ann/Music)"},
        {"/home/ann/.cache", ""},
        {"/home/ann/.korvane-other", ""},
        {"/home/ann/Musicals", ""},
        {"/tmp", ""},
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(SystemCleanerService::placement(QString::fromLatin1(entry.folder), kept),
                  QString::fromLatin1(entry.placement))
            << entry.folder;
    }
}

TEST(SystemCleanerRefusal, NamesWhyAFolderMustNotBeCleaned)
{
    const QString home = QStringLiteral("/home/ann");
    // The first of these is also tested as a path itself: a target equal to one in the list is
    // accepted, and only a folder above one is refused.
    const QStringList others{QStringLiteral("/home/ann/.cache/thumbnails"), QStringLiteral("/tmp")};
    struct Case {
        const char* path;
        const char* why;
    };
    // A folder can match several reasons and the widest is given: the root also holds the home,
    // and the home also holds another target. The paths /home/anne and .cache/thumb share only
    // leading letters with a listed folder and must pass.
    const std::vector<Case> cases{
        {"/", "is the root folder"},
        {"/home/ann", "is the home folder"},
        {"/home", "holds the home folder"},
        {"/home/ann/.cache", "holds another target"},
        {"/home/ann/.cache/thumbnails", ""},
        {"/home/ann/.cache/thumbnails/normal", ""},
        {"/home/anne", ""},
        {"/tmp", ""},
        {"/home/ann/.cache/thumb", ""},
    };
    for (const Case& entry : cases) {
        const QString why = SystemCleanerService::refusal(QString::fromLatin1(entry.path), home, others);
        // A search for an empty text succeeds in any string, so a case that expects no refusal
        // needs its own check.
        if (entry.why[0] == '\0')
            EXPECT_TRUE(why.isEmpty()) << entry.path << ": " << why.toStdString();
        else
            EXPECT_TRUE(why.contains(QLatin1String(entry.why))) << entry.path << ": " << why.toStdString();
    }
}

} // namespace
} // namespace korvane
