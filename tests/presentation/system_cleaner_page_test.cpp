/*
 * Drives the cleaner page through its own buttons, against files written under scratch user
 * folders, and checks the boxes, the highlight label, the progress records and the disk. A test
 * arms an answer for the next modal box, clicks, then either reads the box at once or waits until
 * the page is idle. Refusals and the confirmation are over when click() returns, while previews
 * and cleans finish later on a worker. The fixture limits what is ticked before a test may click
 * Clean.
 */
#include "fixtures/cleaner_tree.h"
#include "fixtures/event_loop.h"
#include "fixtures/modal_answer.h"
#include "fixtures/scratch_user_folders.h"
#include "fixtures/test_environment.h"
#include "presentation/page_test_fixture.h"
#include "presentation/pages/system_cleaner_page.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

namespace korvane {
namespace {

const QString RULE(32, QChar(0x2500));

class SystemCleanerPageTest : public test::PageTestFixture<SystemCleanerPage> {
protected:
    // The page is built with boxes and targets in the same order, so one index serves both lists.
    // Each target left ticked must lie under the scratch home or be the recycle one; the
    // expectation fails in every test if a new target points elsewhere.
    void SetUp() override
    {
        PageTestFixture::SetUp();
        make_page();
        // The crash folder is the system's own, outside the scratch home: never cleaned here.
        for (int index = 0; index < page->targets().size(); ++index) {
            const CleanTarget& target = page->targets().at(index);
            if (target.key == QLatin1String("crash"))
                page->target_boxes().at(index)->setChecked(false);
            else
                EXPECT_TRUE(target.path.startsWith(folders.home.path()) || target.key == QLatin1String("recycle"));
        }
    }

    // Clicks and answers the box the click opens, then the box its worker shows at the end.
    std::shared_ptr<test::ModalSeen> run_to_box(QPushButton* button)
    {
        // Armed before the click, so that the answer is waiting however soon the box opens.
        auto seen = test::answer_next_modal(test::press(QStringLiteral("OK")));
        button->click();
        // Both conditions matter: the box has been seen, and the page is idle again, so a caller's
        // next click is not refused as busy.
        EXPECT_TRUE(test::wait_until([&] { return seen->shown && !page->is_running(); }, 30000));
        return seen;
    }

    // Arms both answers before the click, in the order the boxes appear: Yes for the confirmation,
    // OK for the closing report. The confirmation must have been shown by the time click()
    // returns; only the report is waited for.
    std::shared_ptr<test::ModalSeen> clean_confirmed()
    {
        auto confirm = test::answer_next_modal(test::press(QStringLiteral("Yes")));
        auto done = test::answer_next_modal(test::press(QStringLiteral("OK")));
        page->clean_button()->click();
        EXPECT_TRUE(confirm->shown);
        EXPECT_TRUE(test::wait_until([&] { return done->shown && !page->is_running(); }, 30000));
        return done;
    }

    // Constructed as a member, hence before SetUp() runs, so the scratch folders exist when
    // make_page() builds the page.
    test::ScratchUserFolders folders;
};

TEST_F(SystemCleanerPageTest, ListsEveryTargetTickedWithItsLabel)
{
    QStringList labels;
    for (QCheckBox* box : page->target_boxes())
        labels.append(box->text());
    // Crash Reports is still listed here: the fixture unticks its box but does not remove it.
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Temporary Files"), QStringLiteral("Thumbnail Cache"),
                                   QStringLiteral("Crash Reports"), QStringLiteral("Trash")}));
    EXPECT_EQ(page->highlight_label()->text(), QStringLiteral("Click Preview to see recoverable space"));
    EXPECT_EQ(page->highlight_label()->objectName(), QStringLiteral("previewHighlight"));
    EXPECT_EQ(page->clean_button()->objectName(), QStringLiteral("primaryButton"));
}

TEST_F(SystemCleanerPageTest, PreviewThenConfirmedCleanRemovesAndReports)
{
    // Two files of 1024 bytes and one of 512 make 2560 bytes, shown as 2.5 KB. The one folder
    // counted is "normal"; "thumbnails" itself is a target and is not counted.
    const QString first =
        test::write_file(folders.cache + QStringLiteral("/thumbnails/normal/a.png"), QByteArray(1024, 'a'));
    test::write_file(folders.cache + QStringLiteral("/thumbnails/normal/b.png"), QByteArray(1024, 'b'));
    test::write_file(folders.data + QStringLiteral("/Trash/files/old.txt"), QByteArray(512, 't'));

    const auto preview = run_to_box(page->preview_button());
    EXPECT_EQ(preview->title, QStringLiteral("Preview"));
    // A ticked target gets its row even with nothing to recover, as Temporary Files does, while
    // the unticked Crash Reports has none.
    EXPECT_EQ(preview->text, QStringLiteral("Recoverable: 2.5 KB\nFiles: 3\nFolders: 1\n\n  Temporary Files: 0.0 B\n"
                                            "  Thumbnail Cache: 2.0 KB\n  Trash: 512.0 B"));
    EXPECT_EQ(page->highlight_label()->text(), QStringLiteral("Recoverable: 2.5 KB | 3 files, 1 folders"));
    // A preview sends no progress records, so those examined at the end of this test come from the
    // clean.
    EXPECT_TRUE(records.empty());

    // Anything but Yes removes nothing.
    auto declined = test::answer_next_modal(test::press(QStringLiteral("No")));
    page->clean_button()->click();
    EXPECT_EQ(declined->title, QStringLiteral("Confirm"));
    EXPECT_EQ(declined->text, QStringLiteral("Clean selected targets? This cannot be undone."));
    EXPECT_FALSE(page->is_running());
    EXPECT_TRUE(QFileInfo::exists(first));

    const auto done = clean_confirmed();
    EXPECT_EQ(done->title, QStringLiteral("Cleaning Complete"));
    const QStringList lines = done->text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 13) << done->text.toStdString();
    EXPECT_EQ(lines.mid(0, 5), (QStringList{QStringLiteral("Summary"), RULE, QStringLiteral("Recovered Space: 2.5 KB"),
                                            QStringLiteral("Deleted Files: 3"), QStringLiteral("Deleted Folders: 1")}));
    EXPECT_TRUE(lines.at(5).startsWith(QStringLiteral("Elapsed Time: ")) && lines.at(5).endsWith(QLatin1Char('s')));
    EXPECT_EQ(lines.mid(6, 7), (QStringList{QString(), QStringLiteral("Details"), RULE,
                                            QStringLiteral("Temporary Files: 0.0 B (0 files, 0 folders)"),
                                            QStringLiteral("Thumbnail Cache: 2.0 KB (2 files, 1 folders)"),
                                            QStringLiteral("Trash: 512.0 B"), lines.at(12)}));
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("Total recovered: 2.5 KB in ")));
    EXPECT_EQ(page->highlight_label()->text(), QStringLiteral("Last clean recovered 2.5 KB"));
    EXPECT_FALSE(QFileInfo::exists(first));
    // The target folder stays although everything in it has gone.
    EXPECT_TRUE(QFileInfo(folders.cache + QStringLiteral("/thumbnails")).isDir());

    // With no records the loop below would pass without checking anything, and back() would be
    // undefined.
    ASSERT_FALSE(records.empty());
    for (const ProgressRecord& record : records) {
        for (const char* key :
             {"status", "current_task", "current_file_name", "current_folder", "saved_size", "deleted_files",
              "overall_percent", "current_file_percent", "elapsed_seconds", "eta_seconds", "message"})
            EXPECT_TRUE(record.contains(key)) << key;
        // The page reports no separate progress within a file: both percentages carry the same
        // value in every record.
        EXPECT_EQ(record["current_file_percent"], record["overall_percent"]);
    }
    EXPECT_EQ(records.back()["status"], "Completed");
    // The record holds plain bytes, 2 x 1024 + 512, where the texts above hold a rounded size.
    EXPECT_EQ(records.back()["saved_size"], 2560);
    EXPECT_EQ(records.back()["overall_percent"], 100.0);
}

TEST_F(SystemCleanerPageTest, NothingTickedIsRefusedAndPreviewsAsNothing)
{
    for (QCheckBox* box : page->target_boxes())
        box->setChecked(false);
    auto refused = test::answer_next_modal(test::press(QStringLiteral("OK")));
    page->clean_button()->click();
    EXPECT_EQ(refused->title, QStringLiteral("Validation"));
    EXPECT_EQ(refused->text, QStringLiteral("Select at least one target."));
    EXPECT_FALSE(page->is_running());

    const auto preview = run_to_box(page->preview_button());
    // The text stops after the folder count: without ticked targets there is neither a blank line
    // nor any target row.
    EXPECT_EQ(preview->text, QStringLiteral("Recoverable: 0.0 B\nFiles: 0\nFolders: 0\n"));
    EXPECT_EQ(page->highlight_label()->text(), QStringLiteral("Recoverable: 0.0 B | 0 files, 0 folders"));
}

TEST_F(SystemCleanerPageTest, ASecondCleanWhileOneRunsIsRefused)
{
    // Enough entries that the first clean is still running when the second click lands.
    for (int folder = 0; folder < 40; ++folder) {
        for (int file = 0; file < 500; ++file)
            test::write_file(folders.cache + QStringLiteral("/thumbnails/d%1/f%2").arg(folder).arg(file), "x");
    }
    auto confirm = test::answer_next_modal(test::press(QStringLiteral("Yes")));
    page->clean_button()->click();
    ASSERT_TRUE(confirm->shown);
    // If the first clean had already ended, the second click would not meet a running one and the
    // test would show nothing.
    ASSERT_TRUE(page->is_running());

    auto busy = test::answer_next_modal(test::press(QStringLiteral("OK")));
    page->clean_button()->click();
    EXPECT_EQ(busy->title, QStringLiteral("Busy"));
    EXPECT_EQ(busy->text, QStringLiteral("An operation is already running."));

    auto done = test::answer_next_modal(test::press(QStringLiteral("OK")));
    ASSERT_TRUE(test::wait_until([&] { return done->shown && !page->is_running(); }, 60000));
    // All 40 x 500 files are counted, so the refused click neither stopped nor restarted the first
    // clean.
    EXPECT_TRUE(done->text.contains(QStringLiteral("Deleted Files: 20000")));
}

} // namespace
} // namespace korvane
