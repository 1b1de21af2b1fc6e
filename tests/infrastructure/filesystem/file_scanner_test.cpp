/*
 * Exercises the folder walk on small real trees: its order, filters, exclusions, links, cancelling
 * and helper threads. A fresh tree of nine files is built for each fixture test, and most tests
 * compare the paths found, made relative to its root, with lists or counts derived from that tree.
 * The threaded test takes the result of a plain collect as its reference and requires the same
 * sequence from every thread count. The last test leaves the walk and checks the extension sets
 * that filters are made from.
 */
#include "fixtures/cleaner_tree.h"
#include "fixtures/test_environment.h"
#include "infrastructure/filesystem/file_categories.h"
#include "infrastructure/filesystem/file_scanner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace korvane {
namespace {

using test::make_temp_dir;
using test::write_file;

// A small tree: files at several depths, a folder link, an unreadable folder.
class FileScannerTest : public ::testing::Test {
protected:
    // The names are chosen for the rules below: an upper-case extension, a name with no dot, a
    // name with nothing but a leading dot, and two folders where "Data" is a text prefix of
    // "Database". Several tests rely on the total of nine, so a file added here changes their
    // counts.
    void SetUp() override
    {
        root = make_temp_dir(QStringLiteral("tree"));
        for (const char* name : {"a.jpg", "b.TXT", "README", ".profile", "sub/c.png", "sub/deep/d.jpg", "Data/e.jpg",
                                 "Database/f.jpg", "other/g.mp3"})
            write_file(root + QLatin1Char('/') + QLatin1String(name), "x");
    }
    // Keeps the order of the input, which the order tests depend on.
    QStringList relative(const QStringList& paths) const
    {
        QStringList result;
        for (const QString& path : paths)
            result.append(QDir(root).relativeFilePath(path));
        return result;
    }

    QString root;
};

TEST_F(FileScannerTest, WalksTopDownFilesBeforeSubfolders)
{
    const QStringList found = relative(FileScanner().collect({root}));
    EXPECT_EQ(found.size(), 9);
    // Each folder's files come before anything inside its subfolders.
    EXPECT_LT(found.indexOf(QStringLiteral("a.jpg")), found.indexOf(QStringLiteral("sub/c.png")));
    EXPECT_LT(found.indexOf(QStringLiteral("sub/c.png")), found.indexOf(QStringLiteral("sub/deep/d.jpg")));
}

TEST_F(FileScannerTest, ExtensionFilterRules)
{
    struct Case {
        const char* label;
        std::optional<QSet<QString>> filter;
        QStringList expected;
    };
    // README has no extension and .profile is all name, so neither passes, even when the filter
    // holds an empty string or ".profile" itself.
    const Case cases[] = {
        {"jpg in any case",
         QSet<QString>{QStringLiteral(".jpg")},
         {QStringLiteral("a.jpg"), QStringLiteral("Data/e.jpg"), QStringLiteral("Database/f.jpg"),
          QStringLiteral("sub/deep/d.jpg")}},
        {"upper-case extension on disk", QSet<QString>{QStringLiteral(".txt")}, {QStringLiteral("b.TXT")}},
        {"no extension never passes", QSet<QString>{QString(), QStringLiteral(".profile")}, {}},
    };
    for (const Case& c : cases) {
        QStringList found = relative(FileScanner({}, c.filter).collect({root}));
        // Both sides are sorted because this test is about which files pass, not about the order
        // of the walk.
        found.sort();
        QStringList expected = c.expected;
        expected.sort();
        EXPECT_EQ(found, expected) << c.label;
    }
    // An empty filter is no filter.
    EXPECT_EQ(FileScanner({}, QSet<QString>{}).collect({root}).size(), 9);
}

TEST_F(FileScannerTest, ExclusionIsACaseInsensitiveTextPrefix)
{
    // Excluding .../data also excludes .../Database: a plain prefix, on purpose.
    const QString excluded = QString(root + QStringLiteral("/DATA")).replace(QLatin1Char('/'), QLatin1Char('\\'));
    // The exclusion is written in upper case with backslashes, so both case and separators must be
    // evened out before the prefixes are compared.
    QStringList found = relative(FileScanner({excluded}).collect({root}));
    EXPECT_FALSE(found.contains(QStringLiteral("Data/e.jpg")));
    EXPECT_FALSE(found.contains(QStringLiteral("Database/f.jpg")));
    EXPECT_TRUE(found.contains(QStringLiteral("a.jpg")));
    // A root under an excluded prefix, as a folder or as a file, produces nothing.
    EXPECT_TRUE(FileScanner({root + QStringLiteral("/sub")}).collect({root + QStringLiteral("/sub")}).isEmpty());
    EXPECT_TRUE(FileScanner({root}).collect({root + QStringLiteral("/a.jpg")}).isEmpty());
}

TEST_F(FileScannerTest, FileRootsMissingRootsAndFolderLinks)
{
    const QString file = root + QStringLiteral("/a.jpg");
    // A root that does not exist adds nothing and raises no error, and the other roots are still
    // walked.
    EXPECT_EQ(FileScanner({}, QSet<QString>{QStringLiteral(".jpg")}).collect({file, root + QStringLiteral("/nope")}),
              QStringList{file});
    // A root that is itself a file goes through the extension filter like any file met on the way.
    EXPECT_TRUE(FileScanner({}, QSet<QString>{QStringLiteral(".png")}).collect({file}).isEmpty());

    // Three kinds of link: to a folder, to a file and to a target that does not exist.
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/sub"), root + QStringLiteral("/link-to-sub")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/a.jpg"), root + QStringLiteral("/link-to-a.jpg")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/gone.jpg"), root + QStringLiteral("/link-to-nothing.jpg")));
    const QStringList found = relative(FileScanner().collect({root}));
    EXPECT_FALSE(found.contains(QStringLiteral("link-to-sub/c.png"))) << "folder links are not followed";
    EXPECT_FALSE(found.contains(QStringLiteral("link-to-sub")));
    // Links that lead to no folder are offered as files; whoever reads them decides.
    EXPECT_TRUE(found.contains(QStringLiteral("link-to-a.jpg")));
    EXPECT_TRUE(found.contains(QStringLiteral("link-to-nothing.jpg")));
}

TEST_F(FileScannerTest, UnreadableFoldersAreSkipped)
{
    // Permission bits do not stop the superuser, so the folder would be readable and the test
    // would prove nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    const QString locked = root + QStringLiteral("/locked");
    write_file(locked + QStringLiteral("/secret.jpg"), "x");
    // Mode 0 makes the folder impossible to list. The mode is put back straight after the scan,
    // before the expectations, so the folder is usable again whatever they find.
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
    const QStringList found = relative(FileScanner().collect({root}));
    ::chmod(QFile::encodeName(locked).constData(), 0700);
    EXPECT_FALSE(found.contains(QStringLiteral("locked/secret.jpg")));
    // All nine readable files are still found: one locked folder does not end the walk.
    EXPECT_EQ(found.size(), 9);
}

TEST_F(FileScannerTest, CancelStopsTheWalkAtOnce)
{
    // The callback says no three times and yes on the fourth call. A walk that asked again after
    // that would push the count past 4.
    int asked = 0;
    QStringList found;
    FileScanner().scan(
        {root}, [&found](const QString& path) { found.append(path); }, [&asked] { return ++asked > 3; });
    EXPECT_LT(found.size(), 3);
    EXPECT_EQ(asked, 4) << "nothing more is asked after the stop";
}

// Helpers read the folders, but the files must come out exactly as one thread walks them,
// and every call into the caller must stay on the caller's thread.
TEST_F(FileScannerTest, HelpersWalkInTheOrderOfOneThread)
{
    // Wide and deep enough to be split at every level the helpers share out.
    for (const char* top : {"m", "n"}) {
        // Each of the two tops gets 3 x 2 x 4 files in the low folders and 3 at the middle, 54 in
        // all. The exclusion of n/2 takes away 9, the base tree adds 4 with ".jpg" and the loose
        // file 1, which makes 50.
        for (int middle = 0; middle < 3; ++middle) {
            for (int low = 0; low < 2; ++low) {
                const QString folder = QStringLiteral("%1/%2/%3/%4").arg(root, QLatin1String(top)).arg(middle).arg(low);
                for (int file = 0; file < 3; ++file)
                    write_file(QStringLiteral("%1/f%2.jpg").arg(folder).arg(file), "x");
                write_file(folder + QStringLiteral("/deeper/still/z.jpg"), "x");
            }
            write_file(QStringLiteral("%1/%2/%3/at-middle.jpg").arg(root, QLatin1String(top)).arg(middle), "x");
        }
    }
    // Lies in a download working folder, which must be skipped when helpers do the reading too.
    write_file(root + QStringLiteral("/m/1/.korvane_download_0123456789abcdef/half.jpg"), "x");
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/m"), root + QStringLiteral("/n/link-to-m")));
    const QString loose_file = make_temp_dir(QStringLiteral("loose")) + QStringLiteral("/alone.jpg");
    write_file(loose_file, "x");
    // Mixes a single file, a folder and a folder inside that one, so the order of roots and the
    // removal of overlaps are tested with helpers as well.
    const QStringList roots{loose_file, root, root + QStringLiteral("/other")};
    const FileScanner scanner({root + QStringLiteral("/n/2")}, QSet<QString>{QStringLiteral(".jpg")});
    const QStringList alone = scanner.collect(roots);
    // Makes sure the reference is large enough for the comparison to mean something; two empty
    // lists would also be equal.
    ASSERT_GT(alone.size(), 40);

    const Qt::HANDLE caller = QThread::currentThreadId();
    for (const int threads : {2, 3, 16}) {
        SCOPED_TRACE(threads);
        QStringList found;
        // Once set it stays set, so a single call from another thread anywhere in the scan is
        // enough to fail.
        bool elsewhere = false;
        scanner.scan(
            roots,
            [&](const QString& path) {
                elsewhere = elsewhere || QThread::currentThreadId() != caller;
                found.append(path);
            },
            [&] {
                elsewhere = elsewhere || QThread::currentThreadId() != caller;
                return false;
            },
            threads);
        // Compared without sorting: the sequence itself has to match, not just the set of files.
        EXPECT_EQ(found, alone);
        EXPECT_FALSE(elsewhere) << "the caller was called from a helper thread";

        // A stop is obeyed at once, whatever the helpers have read ahead.
        QStringList before_stop;
        // The eleventh question is answered with a stop. At most ten files may have been handed
        // over by then, and they must be the first ones of the reference order.
        int asked = 0;
        scanner.scan(
            roots, [&before_stop](const QString& path) { before_stop.append(path); }, [&asked] { return ++asked > 10; },
            threads);
        EXPECT_LE(before_stop.size(), 10);
        EXPECT_EQ(before_stop, alone.mid(0, before_stop.size()));
        EXPECT_EQ(asked, 11) << "nothing more is asked after the stop";
    }
}

// Relative spellings are read against the current folder: each case runs from inside
// the tree, and the folder is put back after.
class CurrentFolder final {
public:
    // The old folder is saved in the initialiser, before the body changes it; the other way round
    // the new folder would be saved.
    explicit CurrentFolder(const QString& folder) : _saved(QDir::currentPath()) { QDir::setCurrent(folder); }
    ~CurrentFolder() { QDir::setCurrent(_saved); }
    // A copy would restore the folder a second time, possibly after something else had changed it.
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    QString _saved;
};

TEST_F(FileScannerTest, RootsAndExclusionsMatchHoweverTheyAreSpelled)
{
    // The link is not followed, so it adds no file to the count, but as an exclusion it must stand
    // for the folder it leads to.
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/sub"), root + QStringLiteral("/sub-link")));
    struct Case {
        const char* root;
        const char* excluded;
    };
    // Every pairing of a relative, "./", absolute, dotted and linked spelling.
    const Case cases[] = {
        {".", "sub"},      {".", "./sub"},        {"./", "@/sub"},
        {"@", "sub/"},     {"@", "other/../sub"}, {"@/", "./sub/"},
        {"sub/..", "sub"}, {"@", "sub-link"},     {"@/sub-link/..", "@/sub"},
    };
    const CurrentFolder inside(root);
    const QString canonical_root = QFileInfo(root).canonicalFilePath();
    for (const Case& c : cases) {
        // "@" stands for the absolute root, which is not known until the test runs; texts without
        // it stay relative to the current folder.
        const auto spelled = [&](const char* text) { return QString::fromUtf8(text).replace(QLatin1Char('@'), root); };
        SCOPED_TRACE(std::string(c.root) + " excluding " + c.excluded);
        const QStringList found = FileScanner({spelled(c.excluded)}).collect({spelled(c.root)});
        // Nine files less the two below sub, c.png and deep/d.jpg.
        EXPECT_EQ(found.size(), 7) << found.join(QLatin1Char(' ')).toStdString();
        for (const QString& path : found) {
            // Results come back absolute and resolved even when the root was given as "." or
            // through a link.
            EXPECT_TRUE(path.startsWith(canonical_root + QLatin1Char('/'))) << "not absolute: " << path.toStdString();
            EXPECT_FALSE(path.contains(QStringLiteral("/sub/"))) << "excluded, yet found: " << path.toStdString();
        }
    }
}

TEST_F(FileScannerTest, ARootGivenTwiceOrInsideAnotherIsWalkedOnce)
{
    const CurrentFolder inside(root);
    const QString sub = root + QStringLiteral("/sub");
    // The inner folder comes before the outer one in one list and after it in another, so the
    // result may not depend on which is seen first.
    const QStringList spellings[] = {
        {root, root},
        {QStringLiteral("sub"), root, QStringLiteral("./")},
        {root, sub, sub + QStringLiteral("/deep"), QStringLiteral(".")},
        {root + QStringLiteral("/a.jpg"), root},
    };
    for (const QStringList& roots : spellings) {
        SCOPED_TRACE(roots.join(QStringLiteral(", ")).toStdString());
        const QStringList found = FileScanner().collect(roots);
        EXPECT_EQ(found.size(), 9) << found.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(QSet<QString>(found.begin(), found.end()).size(), found.size()) << "a file came twice";
    }
    // Two roots that only look alike as text are two roots.
    const QStringList siblings =
        FileScanner().collect({root + QStringLiteral("/Data"), root + QStringLiteral("/Database")});
    // Unlike an exclusion, overlap between roots goes by folder and not by text prefix; otherwise
    // Database would be dropped as part of Data.
    EXPECT_EQ(relative(siblings), (QStringList{QStringLiteral("Data/e.jpg"), QStringLiteral("Database/f.jpg")}));
}

TEST_F(FileScannerTest, OurOwnFilesUnderWayAreNeverSources)
{
    const QString folder = make_temp_dir(QStringLiteral("under-way"));
    // Five of the eight are work in progress: the hidden compress file, the two move files and
    // everything in the download folder. A matching start is not enough: ".korvane_move_notes.txt"
    // lacks the hexadecimal part, and "korvane_compress_look-alike.jpg" lacks the leading dot.
    for (const char* name :
         {".korvane_compress_0123456789ab.jpg", ".korvane_move_4242_0123456789ab.part",
          ".korvane_move_0123456789ab.part", "photo.jpg", "korvane_compress_look-alike.jpg", ".korvane_move_notes.txt",
          ".korvane_download_0123456789abcdef/clip.f137.mp4.part", ".korvane_download_0123456789abcdef/clip.jpg"})
        write_file(folder + QLatin1Char('/') + QLatin1String(name), "x");
    QStringList found;
    for (const QString& path : FileScanner().collect({folder}))
        found.append(QFileInfo(path).fileName());
    found.sort();
    EXPECT_EQ(found, (QStringList{QStringLiteral(".korvane_move_notes.txt"),
                                  QStringLiteral("korvane_compress_look-alike.jpg"), QStringLiteral("photo.jpg")}));
    // The same with the image filter the compressor walks with.
    EXPECT_EQ(FileScanner({}, image_extensions()).collect({folder}).size(), 2);
}

TEST_F(FileScannerTest, PseudoFileSystemsBelowARootAreNeverEntered)
{
    // A kernel file system mounted inside a chosen folder (a chroot's /proc, say): its
    // thousands of entries are not files of the user's, and some never end when read.
    test::ScopedMount kernel(root + QStringLiteral("/jail/proc"), QString(), "proc");
    test::ScopedMount disk(root + QStringLiteral("/jail/disk"));
    // Mounting normally needs privileges, and the test needs both mounts, so it is skipped if
    // either is refused.
    if (!kernel.mounted() || !disk.mounted())
        GTEST_SKIP() << "mounting is not permitted here: " << kernel.error().toStdString();
    // Written after the mount; a file put there earlier would be hidden beneath it.
    write_file(root + QStringLiteral("/jail/disk/h.jpg"), "x");

    // The last start is the kernel file system itself: even when chosen directly it yields
    // nothing.
    for (const QString& start :
         QStringList{root, root + QStringLiteral("/jail"), root + QStringLiteral("/jail/proc")}) {
        SCOPED_TRACE(start.toStdString());
        const QStringList found = relative(FileScanner().collect({start}));
        EXPECT_TRUE(std::none_of(found.begin(), found.end(), [](const QString& path) {
            return path.startsWith(QLatin1String("jail/proc"));
        })) << found.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(found.contains(QStringLiteral("jail/disk/h.jpg")), !start.endsWith(QLatin1String("/proc")))
            << "an ordinary file system mounted below is still walked";
    }
}

TEST(FileCategories, ExtensionsAndCategories)
{
    // The last extension decides, in any case. A leading dot does not start an extension, and
    // neither does a dot in a folder's name.
    EXPECT_EQ(category_for_path(QStringLiteral("/x/Photo.JPG")), DuplicateFileCategory::IMAGES);
    EXPECT_EQ(category_for_path(QStringLiteral("/x/archive.tar.zip")), DuplicateFileCategory::ZIP);
    EXPECT_EQ(category_for_path(QStringLiteral("/x/.profile")), std::nullopt);
    EXPECT_EQ(category_for_path(QStringLiteral("/x.d/README")), std::nullopt);
    // ".heif" belongs to the images the compressor takes but not to the duplicate category, so the
    // two sets cannot stand in for each other.
    EXPECT_TRUE(image_extensions().contains(QStringLiteral(".heif")));
    EXPECT_FALSE(extensions_of(DuplicateFileCategory::IMAGES).contains(QStringLiteral(".heif")));
    EXPECT_EQ(extensions_for_categories({DuplicateFileCategory::WORD, DuplicateFileCategory::PDF}),
              (QSet<QString>{QStringLiteral(".doc"), QStringLiteral(".docx"), QStringLiteral(".pdf")}));
    // The eighteen sets are disjoint.
    QSet<QString> seen;
    // Counts an extension once for each category holding it, while the united set counts it once;
    // the two numbers agree only if no extension is shared.
    int total = 0;
    for (DuplicateFileCategory category : all_duplicate_file_categories()) {
        total += extensions_of(category).size();
        seen.unite(extensions_of(category));
    }
    EXPECT_EQ(seen.size(), total);
    EXPECT_EQ(all_duplicate_file_categories().size(), 18);
}

} // namespace
} // namespace korvane
