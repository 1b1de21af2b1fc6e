// What a duplicate cleanup sends to the trash and what it keeps, through the service that
// the Duplicate Files page uses and through `korvane-cli duplicates --delete`.
#include "application/services/duplicate_detection_service.h"
#include "fixtures/photo_tree.h"
#include "fixtures/test_environment.h"
#include "infrastructure/images/image_probe.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <unistd.h>

#include <functional>
#include <vector>

namespace korvane {
namespace {

using test::PhotoTree;

// The same two categories that run_cli passes as options, so the service and the command line are
// held to the same set of files.
const QVector<DuplicateFileCategory> PHOTOS_AND_TEXTS{DuplicateFileCategory::IMAGES, DuplicateFileCategory::TXT};

// `duplicates --delete` over `root`; its JSON.
QJsonObject run_cli(const QString& root, const QStringList& options)
{
    // The program runs as a separate process, so nothing it did can be asked for through a service
    // object here: the JSON it prints is the only result the caller gets.
    QProcess cli;
    cli.setProgram(QStringLiteral(KORVANE_CLI_PATH));
    cli.setArguments(QStringList{QStringLiteral("duplicates"), QStringLiteral("--category"), QStringLiteral("images"),
                                 QStringLiteral("--category"), QStringLiteral("txt"), QStringLiteral("--delete")}
                     + options + QStringList{root});
    cli.start();
    // EXPECT, not ASSERT: a failed ASSERT returns without a value, which does not compile in a
    // function that returns an object. The wait is two minutes and also gives false when the
    // program could not be started.
    EXPECT_TRUE(cli.waitForFinished(120'000));
    const QJsonObject result = QJsonDocument::fromJson(cli.readAllStandardOutput()).object();
    // Empty output, or text that is not JSON, parses to a null document whose object is empty, so
    // both end up here and the program's error output explains them.
    EXPECT_FALSE(result.isEmpty()) << cli.readAllStandardError().toStdString();
    return result;
}

// Runs each case once through the service and once through the command line, each time on a new
// tree, because a cleanup moves files away. Afterwards the files on disk, the trash and the
// reported count must all tell the same story.
TEST(DuplicateCleanup, KeepsTheBestCopyAndNeverALinkOrALesserLookAlike)
{
    using Member = QString PhotoTree::*;
    // The expected files are pointers to members of PhotoTree, not paths: each pass has its own
    // temporary folder, so a path is known only once `tree.*member` is read from that pass's tree.
    struct Case {
        const char* name;
        DuplicateKeepStrategy rule;
        bool lookalikes;
        std::vector<Member> trashed;
    };
    const Case cases[] = {
        {"best copy, exact copies only", DuplicateKeepStrategy::BEST, false, {&PhotoTree::copy}},
        {"best copy, look-alikes too",
         DuplicateKeepStrategy::BEST,
         true,
         {&PhotoTree::copy, &PhotoTree::brighter, &PhotoTree::half_png}},
        {"oldest, look-alikes too",
         DuplicateKeepStrategy::OLDEST,
         true,
         {&PhotoTree::copy, &PhotoTree::brighter, &PhotoTree::half_png}},
        // The user's rule: the newer copy stays, and the photo's other name does not count.
        {"newest, exact copies only", DuplicateKeepStrategy::NEWEST, false, {&PhotoTree::photo}},
    };
    // The files whose presence is checked after each cleanup. The report and its hard link are in
    // no case's trashed list: they are two names of one file, so both must survive every rule.
    const std::vector<Member> files{&PhotoTree::photo,    &PhotoTree::copy,   &PhotoTree::brighter,
                                    &PhotoTree::half_png, &PhotoTree::report, &PhotoTree::report_hard_link};
    for (const Case& c : cases) {
        for (const bool through_cli : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (through_cli ? ", command line" : ", service"));
            const PhotoTree tree = test::make_photo_tree(test::make_temp_dir(QStringLiteral("photos")));
            // What the test stands on: the edits look like the photo, the edit is the smaller file.
            const std::optional<QString> look = compute_perceptual_hash(tree.photo);
            // Needed before the comparisons below: if no hash could be computed at all, two empty
            // optionals would compare equal and the look-alike check would prove nothing.
            ASSERT_TRUE(look.has_value());
            ASSERT_EQ(compute_perceptual_hash(tree.brighter), look);
            ASSERT_EQ(compute_perceptual_hash(tree.half_png), look);
            // Between look-alikes of equal pixels the best rule prefers the larger file, so a
            // larger edit could win over the photo and upset the expected lists.
            ASSERT_LT(QFileInfo(tree.brighter).size(), QFileInfo(tree.photo).size());

            int moved = 0;
            if (through_cli) {
                QStringList options{QStringLiteral("--keep"), to_text(c.rule)};
                if (c.lookalikes)
                    options.append(QStringLiteral("--delete-lookalikes"));
                // A missing key reads as an empty object and then as zero, so the two checks for
                // failures and refusals would pass without it. The count compared at the end still
                // catches that, as each case expects at least one file to move.
                const QJsonObject deleted = run_cli(tree.root, options).value(QStringLiteral("deleted")).toObject();
                moved = deleted.value(QStringLiteral("moved")).toInt();
                EXPECT_EQ(deleted.value(QStringLiteral("failed")).toInt(), 0);
                EXPECT_TRUE(deleted.value(QStringLiteral("refused")).toArray().isEmpty());
            } else {
                DuplicateDetectionService service;
                const DuplicateScanResult scan = service.find_duplicates({tree.root}, PHOTOS_AND_TEXTS);
                // The scan finds the look-alike group in every case, so with the last argument
                // false the service has to leave that group alone although it was handed over.
                const DuplicateDeleteResult deleted = service.delete_all_duplicates(scan.groups, c.rule, c.lookalikes);
                moved = deleted.success;
                EXPECT_EQ(deleted.failed, 0);
                EXPECT_TRUE(deleted.refusals.isEmpty()) << deleted.refusals.join(QLatin1Char('\n')).toStdString();
            }
            // Checks both directions: what should go is gone, and whatever else is listed is still
            // there.
            for (const Member member : files) {
                const bool trashed = std::find(c.trashed.begin(), c.trashed.end(), member) != c.trashed.end();
                EXPECT_EQ(QFileInfo::exists(tree.*member), !trashed) << (tree.*member).toStdString();
            }
            // isSymLink looks at the link itself and not at its target, so this holds even when
            // the file it points to has gone to the trash.
            EXPECT_TRUE(QFileInfo(tree.link).isSymLink()) << "a link is never a copy to trash";
            QStringList trashed;
            for (const Member member : c.trashed)
                trashed.append(tree.*member);
            // The lists are compared element by element, so the order of the case table must not
            // matter.
            trashed.sort();
            // A file that was deleted outright would pass the existence check above; only its
            // presence in the trash shows that it can be brought back.
            EXPECT_EQ(test::trashed_from(tree.root), trashed);
            EXPECT_EQ(moved, static_cast<int>(c.trashed.size()));
        }
    }
}

// A copy kept from its group is looked at again just before the group's other copies go.
TEST(DuplicateCleanup, NothingOfAGroupGoesWhenItChangedSinceTheScan)
{
    // 200 * 1024 + 3 = 204803 bytes. The edits at either end leave that size as it is, so they can
    // be noticed only by reading the content again.
    const QByteArray content = QByteArray(200 * 1024, 'k') + "end";
    // A negative position counts from the end: -1 becomes 204802, the final `d`, while 0 is the
    // first `k`.
    const auto edited = [&content](int at, char byte) {
        QByteArray bytes = content;
        bytes[at < 0 ? bytes.size() + at : at] = byte;
        return bytes;
    };
    struct Case {
        const char* name;
        // Done to the folder between the scan and the deletion.
        std::function<void(const QString& root)> change;
        // File name and reason; the check puts the folder and a slash in front to get the whole
        // refusal text.
        const char* refused;
    };
    const Case cases[] = {
        {"kept copy removed", [](const QString& root) { QFile::remove(root + QStringLiteral("/a.txt")); },
         "a.txt: it is no longer there"},
        {"kept copy grown",
         [](const QString& root) { test::write_file(root + QStringLiteral("/a.txt"), QByteArray(300 * 1024, 'k')); },
         "a.txt: its size changed since the scan"},
        {"kept copy rewritten at its end, same size",
         [&](const QString& root) { test::write_file(root + QStringLiteral("/a.txt"), edited(-1, 'E')); },
         "a.txt: its content no longer matches its copies"},
        {"kept copy rewritten at its start, same size",
         [&](const QString& root) { test::write_file(root + QStringLiteral("/a.txt"), edited(0, 'S')); },
         "a.txt: its content no longer matches its copies"},
        {"kept copy replaced by a link to a copy that would go",
         [](const QString& root) {
             // The name must be free first, since QFile::link does not replace an existing file.
             // Read through the link, a.txt still has the right size and content, yet trashing
             // b.txt would leave it pointing at nothing.
             QFile::remove(root + QStringLiteral("/a.txt"));
             QFile::link(root + QStringLiteral("/b.txt"), root + QStringLiteral("/a.txt"));
         },
         "a.txt: it has been replaced by a link since the scan"},
        // Trashing it would throw the user's edit away with the copies.
        {"a copy that would go was edited",
         [&](const QString& root) { test::write_file(root + QStringLiteral("/e.txt"), edited(-1, 'E')); },
         "e.txt: it no longer matches the copy kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString root = test::make_temp_dir(QStringLiteral("changed"));
        // The oldest copy, a.txt, is the one kept; an untouched pair goes on as usual.
        const QString kept = test::write_file(root + QStringLiteral("/a.txt"), content);
        const QString copy = test::write_file(root + QStringLiteral("/b.txt"), content);
        const QString third = test::write_file(root + QStringLiteral("/e.txt"), content);
        const QString other_kept = test::write_file(root + QStringLiteral("/c.txt"), "other pair");
        const QString other_copy = test::write_file(root + QStringLiteral("/d.txt"), "other pair");
        // Only a.txt and c.txt get a time in 1970; the others keep the time of writing, which
        // makes these two the oldest of their groups.
        for (const QString& oldest : {kept, other_kept}) {
            QFile file(oldest);
            // Append opens the file for writing without emptying it, and setFileTime works only on
            // an open file.
            ASSERT_TRUE(file.open(QIODevice::Append));
            ASSERT_TRUE(file.setFileTime(QDateTime::fromSecsSinceEpoch(1000), QFileDevice::FileModificationTime));
        }

        DuplicateDetectionService service;
        const DuplicateScanResult scan = service.find_duplicates({root}, {DuplicateFileCategory::TXT}, false);
        ASSERT_EQ(scan.groups.size(), 2);
        // The groups were taken before this change, so their sizes and hashes now describe files
        // that may no longer be like that.
        c.change(root);
        const DuplicateDeleteResult deleted = service.delete_all_duplicates(scan.groups);
        EXPECT_EQ(deleted.success, 1);
        EXPECT_EQ(deleted.moved_paths, QStringList{other_copy});
        // One refusal for the whole group, not one per copy. When e.txt was edited, b.txt still
        // matches a.txt and stays all the same.
        EXPECT_EQ(deleted.refusals, QStringList{root + QLatin1Char('/') + QLatin1String(c.refused)});
        EXPECT_TRUE(QFileInfo::exists(copy) && QFileInfo::exists(third)) << "nothing of the group went";
        EXPECT_TRUE(QFileInfo::exists(other_kept));
        EXPECT_FALSE(QFileInfo::exists(other_copy));
    }
}

// Groups that share a file are decided together: a photo and its copy may both go for a
// look-alike that stays, but one file of them all must stay.
TEST(DuplicateCleanup, LinkedGroupsKeepAtLeastOneFile)
{
    using Member = QString PhotoTree::*;
    struct Case {
        const char* name;
        std::vector<Member> selected;
        int moved;
        bool refused;
    };
    // The photo belongs to both groups: the exact one with its copy, and the look-alike one with
    // the brighter and half-size pictures. Selecting photo and copy empties the exact group, but
    // two look-alikes remain, so both may go. Selecting all four leaves nothing and moves nothing.
    const Case cases[] = {
        {"both copies of the photo, for its look-alikes", {&PhotoTree::photo, &PhotoTree::copy}, 2, false},
        {"every look-alike but one copy", {&PhotoTree::photo, &PhotoTree::brighter, &PhotoTree::half_png}, 3, false},
        {"everything", {&PhotoTree::photo, &PhotoTree::copy, &PhotoTree::brighter, &PhotoTree::half_png}, 0, true},
        // Not in any group: a path the page never listed is never trashed.
        {"the link", {&PhotoTree::link}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PhotoTree tree = test::make_photo_tree(test::make_temp_dir(QStringLiteral("photos")));
        DuplicateDetectionService service;
        const DuplicateScanResult scan = service.find_duplicates({tree.root}, PHOTOS_AND_TEXTS);
        ASSERT_EQ(scan.groups.size(), 2);
        QStringList selected;
        for (const Member member : c.selected)
            selected.append(tree.*member);
        const DuplicateDeleteResult deleted = service.delete_selected(scan.groups, selected);
        EXPECT_EQ(deleted.success, c.moved);
        EXPECT_EQ(deleted.refusals.size(), c.refused ? 1 : 0) << deleted.refusals.join(QLatin1Char('\n')).toStdString();
        if (c.refused) {
            EXPECT_TRUE(deleted.refusals.first().endsWith(
                QStringLiteral("every copy of its group was selected; one must stay")));
        }
        // Counts the trash itself, so the link case shows that an unlisted path is passed over
        // without a move or a refusal.
        EXPECT_EQ(test::trashed_from(tree.root).size(), c.moved);
        EXPECT_TRUE(QFileInfo(tree.link).isSymLink());
    }
}

} // namespace
} // namespace korvane
