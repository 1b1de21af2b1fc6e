/*
 * Scans small generated folders for duplicates and checks which files end up together, which one
 * of them a keep rule retains and what a deletion removes. A scan walks the folders, reports each
 * file through a callback, and returns groups of identical content as well as, when asked, groups
 * of pictures with the same perceptual hash. The keep rules work on those groups alone, so their
 * tests build entries by hand with no files behind them. The deletion test runs the whole path,
 * from scan to trash to a second scan. Walk order is not fixed, so tests sort names or record the
 * walk before comparing.
 */
#include "application/services/duplicate_detection_service.h"
#include "application/services/duplicate_keep_rules.h"
#include "fixtures/photo_tree.h"
#include "fixtures/test_environment.h"
#include "fixtures/test_images.h"
#include "infrastructure/images/image_probe.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <vips/vips8>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <vector>

namespace korvane {
namespace {

using test::make_temp_dir;
using test::write_file;

// Names come in the order of the group, which follows the walk; callers sort them where that order
// is not what they test.
QStringList file_names(const DuplicateGroup& group)
{
    QStringList names;
    for (const DuplicateFileEntry& entry : group.files)
        names.append(QFileInfo(entry.path).fileName());
    return names;
}

const QVector<DuplicateFileCategory> DOCUMENTS{DuplicateFileCategory::TXT, DuplicateFileCategory::CSV};
const QVector<DuplicateFileCategory> IMAGES{DuplicateFileCategory::IMAGES};

// GoogleTest makes a new fixture object for each test, so each one starts with its own folder and
// sees no files of another test.
class DuplicateFinderTest : public ::testing::Test {
protected:
    void SetUp() override { root = make_temp_dir(QStringLiteral("scan")); }
    // The path is relative to the test's folder and read as UTF-8. Tests pass names such as `sub/c
    // copy.txt` without making `sub` first, so they rely on write_file to create it.
    QString file(const char* relative, const QByteArray& content)
    {
        return write_file(root + QLatin1Char('/') + QString::fromUtf8(relative), content);
    }

    QString root;
};

TEST_F(DuplicateFinderTest, ExactGroupsInFirstMetOrder)
{
    file("a.txt", "same content");
    file("b.txt", "other stuff!"); // same size as a.txt, other content
    file("sub/c copy.txt", "same content");
    file("sub/ünï.csv", "same content"); // another extension, same group
    file("x.txt", "pair two");
    file("y.txt", "pair two");
    file("lonely.txt", "nothing like it at all");
    file("ignored.pdf", "same content"); // category not asked for

    DuplicateDetectionService service;
    const DuplicateScanResult result = service.find_duplicates({root}, DOCUMENTS, false);
    // Counts the files walked, grouped or not: eight were written and the PDF is left out.
    EXPECT_EQ(result.last_index, 7);
    ASSERT_EQ(result.groups.size(), 2);
    const DuplicateGroup& first = result.groups.at(0);
    const DuplicateGroup& second = result.groups.at(1);
    // Which group is first depends on which file the walk met first.
    const DuplicateGroup& same = first.files.size() == 3 ? first : second;
    EXPECT_EQ(same.count(), 3);
    EXPECT_EQ(same.match_type, QStringLiteral("hash"));
    EXPECT_TRUE(same.group_id.startsWith(QStringLiteral("hash_")));
    // The five characters of `hash_` and the first twelve digits of the content hash.
    EXPECT_EQ(same.group_id.size(), 5 + 12);
    QStringList names = file_names(same);
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("a.txt"), QStringLiteral("c copy.txt"), QStringLiteral("ünï.csv")}));
    // A group may mix extensions, as here with txt and csv; as a whole it takes the category of
    // its first file, while each entry keeps its own.
    EXPECT_EQ(same.category, QFileInfo(same.files.first().path).suffix());
    for (const DuplicateFileEntry& entry : same.files) {
        const QFileInfo info(entry.path);
        EXPECT_EQ(entry.category, info.suffix()) << entry.path.toStdString();
        EXPECT_EQ(entry.folder, info.absolutePath()) << entry.path.toStdString();
    }
    // SHA-256 written as hexadecimal: 32 bytes, two digits each.
    EXPECT_EQ(same.files.first().hash.size(), 64);
    EXPECT_EQ(same.files.first().size, 12);
    EXPECT_FALSE(same.files.first().width.has_value()) << "only images carry a pixel size";
}

TEST_F(DuplicateFinderTest, GroupsAreThoseOfHashingEveryFileInFull)
{
    // A generated tree full of files of shared sizes: copies (a set of fifty among them),
    // files one byte off a copy at their start, middle or end, empty files, files larger
    // than one read piece. The groups must be exactly those of hashing every file with
    // SHA-256 and grouping equal digests in walk order.
    std::uint32_t state = 20261216u;
    // A small generator with a fixed start value, so the tree is the same on every run and a
    // failure can be repeated. The unsigned arithmetic wraps around by definition. The shift drops
    // the lowest eight bits, which repeat after few steps in a generator of this kind.
    const auto next = [&state](std::uint32_t bound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    };
    // Forty originals share these eight sizes, so many files have equal size but different
    // content, and size alone cannot decide a group. 4096 and 4097 lie one byte apart.
    const int sizes[] = {0, 1, 700, 4096, 4097, 65536, 1300 * 1024, 2100 * 1024};
    std::vector<QByteArray> originals;
    for (int i = 0; i < 40; ++i) {
        QByteArray bytes(sizes[next(8)], '\0');
        for (char& byte : bytes)
            byte = static_cast<char>(next(256));
        originals.push_back(bytes);
    }
    const QStringList folders{QStringLiteral("a"), QStringLiteral("a/b"), QStringLiteral("c"), QStringLiteral("c/d e"),
                              QStringLiteral("f")};
    // The number makes each name unique, so no file overwrites an earlier one. The two draws stand
    // in separate statements to fix their order, on which the rest of the generated tree depends.
    // The returned bytes live until the end of the calling expression, long enough for constData()
    // there.
    const auto place = [&](int n) {
        const char* extension = next(2) == 0 ? ".txt" : ".csv";
        return (folders.at(static_cast<int>(next(5))) + QStringLiteral("/n%1").arg(n) + QLatin1String(extension))
            .toUtf8();
    };
    int n = 0;
    for (const QByteArray& original : originals)
        file(place(n++).constData(), original);
    for (int i = 0; i < 60; ++i) {
        QByteArray copy = originals[next(40)];
        // 0 leaves an exact copy; 1, 2 and 3 change the first, middle or last byte. An empty
        // original has no byte to change and stays a copy whatever was drawn.
        const std::uint32_t kind = next(4);
        if (!copy.isEmpty() && kind > 0) {
            // One byte off at the start, in the middle or at the end.
            const int at = kind == 1 ? 0 : kind == 2 ? copy.size() / 2 : copy.size() - 1;
            // Flipping one bit always gives a different byte, where writing a random one could hit
            // the old value. In a file of 4097 bytes the places are 0, 2048 and 4096; in a file of
            // one byte all three are 0.
            copy[at] = static_cast<char>(copy.at(at) ^ 0x40);
        }
        file(place(n++).constData(), copy);
    }
    // Together with the original itself this makes a set of at least fifty equal files.
    for (int i = 0; i < 49; ++i)
        file(place(n++).constData(), originals[3]);

    // The progress callback is the only view of the walk order, and the expected groups have to be
    // built in that same order.
    std::vector<QString> walk;
    const DuplicateScanResult result = DuplicateDetectionService().find_duplicates(
        {root}, DOCUMENTS, false, 0, [&walk](int, int, const QString& name, const QString& folder) {
            walk.push_back(folder + QLatin1Char('/') + name);
        });
    // 40 originals, 60 changed or plain copies and 49 more copies: each of the 149 files is
    // reported once.
    ASSERT_EQ(walk.size(), static_cast<std::size_t>(n));

    // QHash keeps no order, so the digests are also listed as they are first met; that is the
    // order in which the groups must come.
    QStringList order;
    QHash<QString, QStringList> by_hash;
    for (const QString& path : walk) {
        QFile content(path);
        ASSERT_TRUE(content.open(QIODevice::ReadOnly));
        const QString hash =
            QString::fromLatin1(QCryptographicHash::hash(content.readAll(), QCryptographicHash::Sha256).toHex());
        if (!by_hash.contains(hash))
            order.append(hash);
        by_hash[hash].append(path);
    }
    int expected_groups = 0;
    auto group = result.groups.begin();
    for (const QString& hash : order) {
        const QStringList& paths = by_hash[hash];
        if (paths.size() < 2)
            continue;
        ++expected_groups;
        // Stops the test when the scan found too few groups, before the iterator is read past the
        // end.
        ASSERT_NE(group, result.groups.end());
        EXPECT_EQ(group->group_id, QStringLiteral("hash_") + hash.left(12));
        EXPECT_EQ(group->match_type, QStringLiteral("hash"));
        QStringList grouped;
        for (const DuplicateFileEntry& entry : group->files) {
            grouped.append(entry.path);
            EXPECT_EQ(entry.hash, hash) << entry.path.toStdString();
        }
        // Not sorted on purpose: within a group, too, files must follow the walk. Empty files
        // share one digest and so count as copies of each other.
        EXPECT_EQ(grouped, paths);
        ++group;
    }
    // The loop steps only through the groups it expects, so surplus groups at the end would show
    // up in this count alone.
    EXPECT_EQ(result.groups.size(), expected_groups);
    EXPECT_GE(expected_groups, 10) << "the tree must hold groups for this test to show anything";
}

TEST_F(DuplicateFinderTest, ProgressNamesEachFileAndItsFolderInTurn)
{
    // Folders of equal name length, one inside another, and files back in the root after
    // them: the folder of each report must be that file's own.
    const QStringList paths{file("a.txt", "1"),           file("f1/b.txt", "22"),   file("f1/c.txt", "333"),
                            file("f2/d.txt", "4444"),     file("f2/f3/e.txt", "5"), file("f2/g.txt", "66"),
                            file("sub folder/h.txt", "7")};
    struct Report {
        int current;
        int total;
        QString name;
        QString folder;
    };
    std::vector<Report> reports;
    DuplicateDetectionService().find_duplicates(
        {root}, DOCUMENTS, false, 0, [&](int current, int total, const QString& name, const QString& folder) {
            reports.push_back({current, total, name, folder});
        });
    ASSERT_EQ(reports.size(), static_cast<std::size_t>(paths.size()));
    QStringList reported;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        // The position starts at 1, and the total is the full number of files from the first
        // report on.
        EXPECT_EQ(reports[i].current, static_cast<int>(i) + 1);
        EXPECT_EQ(reports[i].total, paths.size());
        reported.append(reports[i].folder + QLatin1Char('/') + reports[i].name);
    }
    QStringList expected;
    for (const QString& path : paths)
        expected.append(QFileInfo(path).absoluteFilePath());
    // The walk may visit folders in any order; sorting both sides leaves only the pairing of name
    // and folder to be tested.
    reported.sort();
    expected.sort();
    EXPECT_EQ(reported, expected);
}

TEST_F(DuplicateFinderTest, NoCategoryScansNothing)
{
    file("a.txt", "x");
    int progress_calls = 0;
    // An empty category list means no files, not all files, so even the callback must stay silent.
    const DuplicateScanResult result = DuplicateDetectionService().find_duplicates(
        {root}, {}, true, 0, [&](int, int, const QString&, const QString&) { ++progress_calls; });
    EXPECT_TRUE(result.groups.isEmpty());
    EXPECT_EQ(result.last_index, 0);
    EXPECT_EQ(progress_calls, 0);
}

TEST_F(DuplicateFinderTest, OneScanShowsExactCopiesAndTheirLookAlikes)
{
    // A and B are the same file; C is A at half size (same look, other bytes). D and E are
    // two sizes of another picture. The look-alike group of A counts A's content once,
    // by the copy its exact group keeps (the older), so the user sees C in the same scan.
    test::make_picture(root + QStringLiteral("/A.png"), 400, 300, 1);
    QFile::copy(root + QStringLiteral("/A.png"), root + QStringLiteral("/B.png"));
    test::make_resized_copy(root + QStringLiteral("/A.png"), root + QStringLiteral("/C.png"), 0.5);
    test::make_picture(root + QStringLiteral("/source.tif"), 600, 400, 4);
    test::make_resized_copy(root + QStringLiteral("/source.tif"), root + QStringLiteral("/D.png"), 0.5);
    test::make_resized_copy(root + QStringLiteral("/source.tif"), root + QStringLiteral("/E.jpg"), 0.75);
    // The source served only to make D (300 by 200) and E (450 by 300). Left in place it could
    // turn up as a third look-alike.
    QFile::remove(root + QStringLiteral("/source.tif"));
    // Access and modification time, in seconds since 1970. B becomes older than A, which makes B
    // the copy that stands for both among the look-alikes.
    const utimbuf older{1000, 1000};
    ::utime(QFile::encodeName(root + QStringLiteral("/B.png")).constData(), &older);

    const DuplicateScanResult result = DuplicateDetectionService().find_duplicates({root}, IMAGES, true);
    // A with B as exact copies, B with C as look-alikes, and D with E as look-alikes.
    ASSERT_EQ(result.groups.size(), 3);
    const DuplicateGroup& exact = result.groups.at(0);
    EXPECT_TRUE(exact.is_exact());
    QStringList exact_names = file_names(exact);
    exact_names.sort();
    EXPECT_EQ(exact_names, (QStringList{QStringLiteral("A.png"), QStringLiteral("B.png")}));
    EXPECT_EQ(exact.files.first().width, 400);
    EXPECT_EQ(exact.files.first().height, 300);

    QHash<QString, QStringList> lookalikes;
    // The exact group comes first, so the rest are look-alikes. Each is stored under its smallest
    // name, which makes the lookups below independent of their order. Had A stood for the copies,
    // the lookup of B.png would give an empty list.
    for (const DuplicateGroup& group : result.groups.mid(1)) {
        EXPECT_EQ(group.match_type, QStringLiteral("perceptual_hash"));
        EXPECT_EQ(group.category, QStringLiteral("images"));
        // Has to stop the test when it fails, as the next line reads the optional's value.
        ASSERT_TRUE(group.files.first().phash.has_value());
        EXPECT_EQ(group.group_id, QStringLiteral("phash_") + *group.files.first().phash);
        QStringList names = file_names(group);
        names.sort();
        lookalikes.insert(names.first(), names);
    }
    EXPECT_EQ(lookalikes.value(QStringLiteral("B.png")),
              (QStringList{QStringLiteral("B.png"), QStringLiteral("C.png")}))
        << "one copy of A's content, the older one";
    EXPECT_EQ(lookalikes.value(QStringLiteral("D.png")),
              (QStringList{QStringLiteral("D.png"), QStringLiteral("E.jpg")}));

    // Without perceptual matching no image is decoded for it and only the copy remains.
    const DuplicateScanResult exact_only = DuplicateDetectionService().find_duplicates({root}, IMAGES, false);
    ASSERT_EQ(exact_only.groups.size(), 1);
    EXPECT_FALSE(exact_only.groups.first().files.first().phash.has_value());
}

TEST_F(DuplicateFinderTest, CopiesOfOnePictureAreNoLookAlikesOfEachOther)
{
    test::make_picture(root + QStringLiteral("/A.png"), 200, 150, 2);
    QFile::copy(root + QStringLiteral("/A.png"), root + QStringLiteral("/B.png"));
    QFile::copy(root + QStringLiteral("/A.png"), root + QStringLiteral("/C.png"));
    const DuplicateScanResult result = DuplicateDetectionService().find_duplicates({root}, IMAGES, true);
    // The three copies enter the look-alike matching as one picture, and a picture on its own
    // forms no group.
    ASSERT_EQ(result.groups.size(), 1);
    EXPECT_TRUE(result.groups.first().is_exact());
    EXPECT_EQ(result.groups.first().count(), 3);
}

TEST_F(DuplicateFinderTest, LinksAreNeverMembersAndAFileWithTwoNamesIsListedOnce)
{
    const test::PhotoTree tree = test::make_photo_tree(root);
    const DuplicateScanResult result = DuplicateDetectionService().find_duplicates(
        {root}, {DuplicateFileCategory::IMAGES, DuplicateFileCategory::TXT});
    // The report and its hard link have equal content but are one file, so they must not add a
    // third group.
    ASSERT_EQ(result.groups.size(), 2);
    QStringList exact;
    for (const DuplicateFileEntry& entry : result.groups.at(0).files)
        exact.append(entry.path);
    EXPECT_EQ(tree.relative(exact), tree.relative({tree.photo, tree.copy}));
    QStringList lookalikes;
    for (const DuplicateFileEntry& entry : result.groups.at(1).files)
        lookalikes.append(entry.path);
    EXPECT_EQ(tree.relative(lookalikes), tree.relative({tree.photo, tree.brighter, tree.half_png}))
        << "the photo stands for its copy among its look-alikes";
    EXPECT_EQ(result.last_index, 6) << "the link is not walked as a file; the hard-linked report counts twice";
}

TEST_F(DuplicateFinderTest, ExactCopiesOfAPictureCarryThatPicturesOwnHash)
{
    // Copies share one decoded perceptual hash. Two different pictures stored as
    // uncompressed BMP of the same dimensions have the same byte size, so a hash shared
    // by anything looser than the content would show here as one picture's hash on the
    // other's copies. Each picture has copies in several folders, so that copies are
    // decoded side by side on the pool's threads.
    const QStringList first_copies = {QStringLiteral("/one.bmp"), QStringLiteral("/a/one copy.bmp"),
                                      QStringLiteral("/b/one.BMP"), QStringLiteral("/c/d/one.bmp")};
    const QStringList second_copies = {QStringLiteral("/two.bmp"), QStringLiteral("/a/two copy.bmp"),
                                       QStringLiteral("/b/two.bmp")};
    // QFile::copy does not create folders, so they have to exist before the copies are made.
    for (const QString& dir : {QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c/d")})
        ASSERT_TRUE(QDir().mkpath(root + dir));
    test::make_picture(root + first_copies.first(), 320, 240, 7);
    test::make_picture(root + second_copies.first(), 320, 240, 8);
    for (const QStringList& copies : {first_copies, second_copies}) {
        for (const QString& copy : copies.mid(1))
            ASSERT_TRUE(QFile::copy(root + copies.first(), root + copy));
    }
    // Equal sizes are the point of the test: were they different, a hash wrongly shared by size
    // would go unnoticed.
    ASSERT_EQ(QFileInfo(root + first_copies.first()).size(), QFileInfo(root + second_copies.first()).size());

    const DuplicateScanResult result = DuplicateDetectionService().find_duplicates({root}, IMAGES, true);
    // Only the two exact groups; a third would mean that the pictures were also matched as
    // look-alikes.
    ASSERT_EQ(result.groups.size(), 2);
    QSet<QString> hashes;
    for (const DuplicateGroup& group : result.groups) {
        EXPECT_EQ(group.match_type, QStringLiteral("hash"));
        // Computed directly from the file, outside the scan, so that the entries are compared with
        // an independent value and not just with each other.
        const std::optional<QString> own = compute_perceptual_hash(group.files.first().path);
        ASSERT_TRUE(own.has_value());
        hashes.insert(*own);
        for (const DuplicateFileEntry& entry : group.files) {
            SCOPED_TRACE(entry.path.toStdString());
            EXPECT_EQ(entry.phash, own);
        }
    }
    EXPECT_EQ(hashes.size(), 2) << "the two pictures must not look alike for this test to show anything";
    EXPECT_EQ(result.groups.at(0).count() + result.groups.at(1).count(), first_copies.size() + second_copies.size());
}

TEST_F(DuplicateFinderTest, FlatPicturesAreNoLookAlikesButTheirCopiesStillGroup)
{
    // Solid squares of three colours and a blank page all reduce to the same flat grey
    // square; only the exact copy of one of them is a duplicate.
    const auto solid = [this](const char* name, int width, int height, std::vector<double> colour) {
        // Adding the colour to a black image gives floating-point pixels; the cast brings them
        // back to 8 bits per channel before the file is written.
        const QString path = root + QLatin1Char('/') + QString::fromUtf8(name);
        (vips::VImage::black(width, height, vips::VImage::option()->set("bands", 3)) + colour)
            .cast(VIPS_FORMAT_UCHAR)
            .write_to_file(QFile::encodeName(path).constData());
        return path;
    };
    const QString red = solid("red.png", 32, 32, {255, 0, 0});
    solid("blue.png", 32, 32, {0, 0, 255});
    solid("green.png", 32, 32, {0, 255, 0});
    solid("white.png", 1600, 1200, {255, 255, 255});
    ASSERT_TRUE(QFile::copy(red, root + QStringLiteral("/red copy.png")));

    const DuplicateScanResult result = DuplicateDetectionService().find_duplicates({root}, IMAGES, true);
    // A missing test for flatness would show here as a second, look-alike group of unrelated
    // colours.
    ASSERT_EQ(result.groups.size(), 1);
    EXPECT_EQ(result.groups.first().match_type, QStringLiteral("hash"));
    QStringList names = file_names(result.groups.first());
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("red copy.png"), QStringLiteral("red.png")}));
}

TEST_F(DuplicateFinderTest, OneFileReachedTwiceIsNeverItsOwnDuplicate)
{
    const QString original = file("photos/only.txt", "unique content here");
    const QString copy = file("photos/copy.txt", "a real copy pair");
    file("elsewhere/copy.txt", "a real copy pair");
    // Together with the hard link below and the overlapping sources, only.txt can be reached by
    // three names and more than one walk, yet it is one file and must form no group.
    ASSERT_TRUE(QFile::link(original, root + QStringLiteral("/link-to-only.txt")));
    ASSERT_EQ(::link(QFile::encodeName(original).constData(),
                     QFile::encodeName(root + QStringLiteral("/hardlink.txt")).constData()),
              0);
    // The folder and one of its subfolders both given as sources: every file there is
    // walked twice.
    const DuplicateScanResult result =
        DuplicateDetectionService().find_duplicates({root, root + QStringLiteral("/photos")}, DOCUMENTS, false);
    ASSERT_EQ(result.groups.size(), 1);
    QStringList names = file_names(result.groups.first());
    EXPECT_EQ(names, (QStringList{QStringLiteral("copy.txt"), QStringLiteral("copy.txt")}));
    // Both names read copy.txt, so the list above would look the same if photos/copy.txt had been
    // paired with itself. Only the full paths tell the two cases apart.
    EXPECT_NE(result.groups.first().files.at(0).path, result.groups.first().files.at(1).path);
    EXPECT_TRUE(QFileInfo::exists(copy));
}

TEST_F(DuplicateFinderTest, UnreadableEntriesAreSkippedSilently)
{
    file("a.txt", "pair");
    file("b.txt", "pair");
    // A named pipe under a file's name: walked, never opened, in no group.
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + QStringLiteral("/pipe.txt")).constData(), 0600), 0);
    const DuplicateScanResult result = DuplicateDetectionService().find_duplicates({root}, DOCUMENTS, false);
    // The pipe is counted as walked although it joins no group.
    EXPECT_EQ(result.last_index, 3);
    ASSERT_EQ(result.groups.size(), 1);
    EXPECT_EQ(result.groups.first().count(), 2);
}

TEST_F(DuplicateFinderTest, CancelReturnsWhatWasProcessedAndWhereToResume)
{
    for (int i = 0; i < 6; ++i)
        file(QStringLiteral("f%1.txt").arg(i).toUtf8().constData(), "all the same");
    int progress_calls = 0;
    // The stop condition turns true with the third report. That third file is still handled, and
    // the scan ends before a fourth, hence the index 3.
    const DuplicateScanResult result = DuplicateDetectionService().find_duplicates(
        {root}, DOCUMENTS, false, 0, [&](int, int, const QString&, const QString&) { ++progress_calls; },
        [&progress_calls] { return progress_calls >= 3; });
    EXPECT_EQ(result.last_index, 3);
    ASSERT_EQ(result.groups.size(), 1);
    EXPECT_EQ(result.groups.first().count(), 3) << "only the files handled before the stop";

    // Resuming skips the files before the index entirely.
    const DuplicateScanResult rest = DuplicateDetectionService().find_duplicates({root}, DOCUMENTS, false, 4);
    // The index counts from the start of the whole walk, not from where this scan began: four
    // files skipped and two handled give 6. Its group holds just those two, as nothing is carried
    // over from the earlier scan.
    EXPECT_EQ(rest.last_index, 6);
    ASSERT_EQ(rest.groups.size(), 1);
    EXPECT_EQ(rest.groups.first().count(), 2);
}

// Builds an entry with no file behind it, which is enough for the rules that read only these
// fields. Without width and height it stands for a document.
DuplicateFileEntry entry(const char* path, std::int64_t size, double modified, std::optional<int> width = {},
                         std::optional<int> height = {})
{
    DuplicateFileEntry e;
    e.path = QString::fromUtf8(path);
    e.size = size;
    e.modified = modified;
    e.width = width;
    e.height = height;
    return e;
}

TEST(KeepStrategy, TiesGoToTheFirstEntry)
{
    // Values chosen to tie: two.jpg and three.jpg share 30 bytes and 120000 pixels, so the earlier
    // two.jpg wins both the largest and the highest-resolution rule. one.jpg and two.jpg both have
    // paths of ten characters, so one.jpg wins the shortest.
    DuplicateGroup images;
    images.files = {entry("/b/one.jpg", 10, 100, 100, 100), entry("/a/two.jpg", 30, 100, 400, 300),
                    entry("/c/three.jpg", 30, 50, 400, 300), entry("/a/four.jpg", 5, 200, 10, 10)};
    DuplicateGroup documents;
    // Equal in size, time and path length and without pixel sizes, so for these rules only the
    // position in the list can decide.
    documents.files = {entry("/z/doc1.txt", 1, 1), entry("/y/doc2.txt", 1, 1)};
    struct Case {
        DuplicateKeepStrategy strategy;
        // A reference, so the groups must be declared before the table and outlive it.
        const DuplicateGroup& group;
        const char* kept;
    };
    const Case cases[] = {
        {DuplicateKeepStrategy::OLDEST, images, "/c/three.jpg"},
        {DuplicateKeepStrategy::NEWEST, images, "/a/four.jpg"},
        {DuplicateKeepStrategy::OLDEST, documents, "/z/doc1.txt"},
        {DuplicateKeepStrategy::LARGEST, images, "/a/two.jpg"},
        {DuplicateKeepStrategy::SMALLEST, images, "/a/four.jpg"},
        {DuplicateKeepStrategy::HIGHEST_RESOLUTION, images, "/a/two.jpg"},
        {DuplicateKeepStrategy::LOWEST_RESOLUTION, images, "/a/four.jpg"},
        {DuplicateKeepStrategy::HIGHEST_RESOLUTION, documents, "/z/doc1.txt"},
        // No source roots: the smallest path in plain character order.
        {DuplicateKeepStrategy::ORIGINAL_FOLDER, images, "/a/four.jpg"},
        {DuplicateKeepStrategy::SHORTEST_PATH, images, "/b/one.jpg"},
        // Exact copies (the match type these groups have): the oldest, then the shortest path.
        {DuplicateKeepStrategy::BEST, images, "/c/three.jpg"},
        {DuplicateKeepStrategy::BEST, documents, "/z/doc1.txt"},
    };
    const DuplicateDetectionService service;
    for (const Case& c : cases)
        EXPECT_EQ(service.select_keep_file(c.group, c.strategy), QLatin1String(c.kept))
            << to_text(c.strategy).toStdString();
    // The remaining paths keep the order they have in the group.
    EXPECT_EQ(service.paths_to_delete_for_group(images, DuplicateKeepStrategy::OLDEST),
              (QStringList{QStringLiteral("/b/one.jpg"), QStringLiteral("/a/two.jpg"), QStringLiteral("/a/four.jpg")}));
}

TEST(KeepStrategy, BestLookAlikeIsTheMostPixelsThenTheLargestFileThenTheOldest)
{
    struct Case {
        const char* name;
        QVector<DuplicateFileEntry> files;
        const char* kept;
    };
    // The first case compares 1,920,000 pixels with 480,000, so the larger byte count of the
    // half-size file never comes into play. In the last one, 0 pixels lose to 3072 despite 900,000
    // bytes.
    const Case cases[] = {
        // A larger file of fewer pixels (a half-size PNG of a JPEG) is still the lesser picture.
        {"resolution before bytes",
         {entry("/a/photo.jpg", 700'000, 300, 1600, 1200), entry("/b/half.png", 900'000, 100, 800, 600)},
         "/a/photo.jpg"},
        {"same pixels: the larger file",
         {entry("/a/edit.jpg", 500'000, 100, 1600, 1200), entry("/b/photo.jpg", 700'000, 300, 1600, 1200)},
         "/b/photo.jpg"},
        {"same pixels and bytes: the oldest",
         {entry("/a/new.jpg", 700'000, 300, 1600, 1200), entry("/b/old.jpg", 700'000, 100, 1600, 1200)},
         "/b/old.jpg"},
        {"unreadable size counts as no pixels",
         {entry("/a/broken.jpg", 900'000, 100, 0, 0), entry("/b/small.jpg", 10'000, 300, 64, 48)},
         "/b/small.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DuplicateGroup group;
        // The match type selects the branch of the best rule: without it the group would count as
        // exact copies, and the oldest file would be kept regardless of pixels.
        group.match_type = QStringLiteral("perceptual_hash");
        group.files = c.files;
        EXPECT_EQ(kept_path(group, DuplicateKeepStrategy::BEST), QLatin1String(c.kept));
        // Whatever order the scan met them in.
        group.files.clear();
        // The same files in reverse. No case is a tie on all three criteria, so a result that
        // changes here would come from position in the list.
        for (auto file = c.files.crbegin(); file != c.files.crend(); ++file)
            group.files.append(*file);
        EXPECT_EQ(kept_path(group, DuplicateKeepStrategy::BEST), QLatin1String(c.kept));
    }
}

TEST(KeepStrategy, SelectionMarksLookAlikesOnlyWhenAsked)
{
    DuplicateGroup exact;
    exact.files = {entry("/p/photo.jpg", 10, 100, 64, 48), entry("/b/photo.jpg", 10, 200, 64, 48)};
    DuplicateGroup lookalike;
    lookalike.match_type = QStringLiteral("perceptual_hash");
    lookalike.files = {entry("/p/photo.jpg", 10, 100, 64, 48), entry("/s/half.png", 20, 300, 32, 24)};
    // With look-alikes off the second group is passed over entirely, and half.png is not marked.
    EXPECT_EQ(duplicates_to_select({exact, lookalike}, DuplicateKeepStrategy::BEST, false),
              QStringList{QStringLiteral("/b/photo.jpg")});
    // photo.jpg is the older exact copy and has 3072 pixels against 768, so it is kept in both
    // groups and one file of each is marked.
    EXPECT_EQ(duplicates_to_select({exact, lookalike}, DuplicateKeepStrategy::BEST, true),
              (QStringList{QStringLiteral("/b/photo.jpg"), QStringLiteral("/s/half.png")}));
    // Each path once, even when two groups mark it.
    EXPECT_EQ(duplicates_to_select({exact, lookalike}, DuplicateKeepStrategy::NEWEST, true),
              (QStringList{QStringLiteral("/p/photo.jpg")}));
}

TEST(KeepStrategy, OriginalFolderFollowsTheSourceRootsInOrder)
{
    const QString first_root = make_temp_dir(QStringLiteral("first"));
    const QString second_root = make_temp_dir(QStringLiteral("second"));
    DuplicateGroup group;
    group.files = {entry("/elsewhere/x.txt", 1, 1), entry("/elsewhere/y.txt", 1, 1)};
    group.files[0].path = second_root + QStringLiteral("/x.txt");
    // The upper-case folder matches its root only if case is ignored. The file is also second in
    // the list, so neither list position nor an exact comparison would pick it.
    group.files[1].path = first_root.toUpper() + QStringLiteral("/y.txt");
    // The order of the roots is their rank: a file under the first root wins over one under the
    // second.
    const DuplicateDetectionService service({}, {first_root, second_root});
    EXPECT_EQ(service.select_keep_file(group, DuplicateKeepStrategy::ORIGINAL_FOLDER), group.files[1].path);
}

TEST_F(DuplicateFinderTest, DeleteAllKeepsTheOldestOfEachGroupAndUsesTheTrash)
{
    // Has to live to the end of the test: the trash is looked up under this home folder, and the
    // count below needs a trash that starts empty.
    const test::ScopedHome home;
    QStringList kept;
    for (const char* group : {"one", "two"}) {
        for (int copy = 0; copy < 3; ++copy) {
            const QString path =
                file(QStringLiteral("%1/%2.txt").arg(QLatin1String(group)).arg(copy).toUtf8().constData(),
                     QByteArray(group) + QByteArray(100, 'x'));
            // The second copy is the oldest one.
            const utimbuf times{1000 + (copy == 1 ? 0 : 500), 1000 + (copy == 1 ? 0 : 500)};
            ::utime(QFile::encodeName(path).constData(), &times);
            if (copy == 1)
                kept.append(path);
        }
    }
    DuplicateDetectionService service;
    const DuplicateScanResult result = service.find_duplicates({root}, DOCUMENTS, false);
    ASSERT_EQ(result.groups.size(), 2);
    const DuplicateDeleteResult deleted = service.delete_all_duplicates(result.groups);
    EXPECT_EQ(deleted.success, 4);
    EXPECT_EQ(deleted.failed, 0);
    // Each file is a three-letter word and 100 more bytes, 103 in all; two files from each group
    // make 412.
    EXPECT_EQ(deleted.bytes_deleted, 2 * 103 + 2 * 103);
    for (const QString& path : kept)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    // Both groups send a 0.txt and a 2.txt, so four entries also show that equal names did not
    // overwrite each other in the trash.
    EXPECT_EQ(QDir(home.path() + QStringLiteral("/.local/share/Trash/files")).entryList(QDir::Files).size(), 4);
    // A new scan of the same folder finds one file left of each content, which no longer forms a
    // group.
    EXPECT_TRUE(service.find_duplicates({root}, DOCUMENTS, false).groups.isEmpty());
}

} // namespace
} // namespace korvane
