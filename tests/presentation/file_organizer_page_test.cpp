/*
 * Drives a FileOrganizerPage the way a user would: folders go into its selectors, boxes are
 * ticked, buttons are clicked, and the modal boxes, the plan table and the files on disk are
 * checked afterwards. The fixture supplies the page, its container, a source and a destination
 * folder, and the progress records. Preview and Organize run in a background worker, so tests wait
 * for a box, a file count or the end of the workers before they look at results. Tests that need a
 * run to stand still catch the worker through the worker_starting signal and pause or cancel it
 * there.
 */
#include "application/runtime/base_worker.h"
#include "application/services/settings_service.h"
#include "infrastructure/database/repositories/excluded_folders_repository.h"
#include "presentation/organizer_page_test_support.h"
#include "presentation/page_test_fixture.h"
#include "presentation/pages/file_organizer_page.h"

#include <gtest/gtest.h>

#include <QTableWidget>

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QTest>

#include <vector>

#include <sys/stat.h>

namespace korvane {
namespace {

using test::in;
using test::make_file;
using test::text;
using test::texts;
using test::tree_of;

class FileOrganizerPageTest : public test::OrganizerPageTestFixture<FileOrganizerPage> {
protected:
    // Acts on whatever page the fixture holds at the time of the call; a page built later starts
    // without these folders and needs its own choice. Further add_folder calls after this one add
    // to the source list and do not replace it.
    void choose_both()
    {
        test::add_folder(page->source_selector(), source);
        test::browse_to(page->destination_selector(), destination);
    }
};

TEST_F(FileOrganizerPageTest, ShowsEveryCategoryTickedAndWholeAtAnyWidth)
{
    // findChildren searches the whole widget tree, so a heading may sit in any nested layout or
    // group and still be found.
    QStringList label_texts;
    for (const QLabel* label : page->findChildren<QLabel*>())
        label_texts.append(label->text());
    for (const char* expected :
         {"File Organizer", "Organize files into category folders", "Source Folders", "Destination"})
        EXPECT_TRUE(label_texts.contains(text(expected))) << expected;

    // The cast holds only while the category boxes are direct children of the group box. Putting
    // another widget between them makes it null, and the ASSERT then stops the test before the
    // title is read.
    auto* group = qobject_cast<QGroupBox*>(page->category_box(FileCategory::WORD)->parentWidget());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title(), text("Categories"));
    const QVector<FileCategory>& all = all_file_categories();
    for (FileCategory category : all) {
        QCheckBox* box = page->category_box(category);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), category_label(category));
        EXPECT_TRUE(box->isChecked());
    }
    EXPECT_EQ(page->preview_button()->text(), text("Preview"));
    EXPECT_EQ(page->organize_button()->text(), text("Organize"));
    EXPECT_EQ(page->organize_button()->objectName(), text("primaryButton"));

    // Wide or narrow, every box and button gets the width its text needs, inside the page,
    // and no two overlap; the boxes keep their order, reading left to right, top to bottom.
    for (const int width : {1000, 320}) {
        SCOPED_TRACE(width);
        page->resize(width, 900);
        page->show();
        // Sizes and visible regions are only meaningful once the window is laid out and on screen,
        // so nothing is measured before this wait succeeds.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        QVector<QWidget*> widgets;
        for (FileCategory category : all)
            widgets.append(page->category_box(category));
        // The buttons are appended after the categories, so index i in the placed list is still
        // category i. The order check further down relies on that.
        widgets += {page->preview_button(), page->organize_button(), page->cancel_button()};
        QVector<QRect> placed;
        QVector<QRect> seen;
        for (QWidget* widget : widgets) {
            const QRect rect(widget->mapTo(page.get(), QPoint(0, 0)), widget->size());
            EXPECT_GE(widget->width(), widget->sizeHint().width()) << widget->objectName().toStdString();
            EXPECT_LE(rect.right(), page->width()) << widget->objectName().toStdString();
            // What shows of it: in a narrow window the choices scroll, and a box scrolled
            // out of view lies under the buttons without being drawn there.
            const QRect visible = widget->visibleRegion().boundingRect().translated(rect.topLeft());
            // Each widget is compared only with those before it, which covers every pair once. A
            // box scrolled fully out of view has an empty rectangle, and that intersects nothing.
            for (const QRect& other : seen)
                EXPECT_FALSE(visible.intersects(other));
            placed.append(rect);
            seen.append(visible);
        }
        // Reading order means a lower row, or the same row further right. A box at top 40, left
        // 120 may follow one at top 40, left 10, but one at top 40, left 0 may not.
        for (int i = 1; i < all.size(); ++i) {
            const QRect before = placed.at(i - 1);
            const QRect after = placed.at(i);
            EXPECT_TRUE(after.top() > before.top() || (after.top() == before.top() && after.left() > before.left()));
        }
    }
}

TEST_F(FileOrganizerPageTest, RefusesToStartWithoutSourcesDestinationOrCategory)
{
    make_file(in(source, "a.zip"));
    struct Case {
        const char* name;
        bool with_source;
        bool with_destination;
        bool with_category;
        const char* text;
    };
    // Each case leaves out exactly one requirement, so the message can be traced to it. A missing
    // source and a missing destination share one text; a missing category has its own.
    for (const Case& c : {Case{"no source", false, true, true, "Select sources and destination."},
                          Case{"no destination", true, false, true, "Select sources and destination."},
                          Case{"no category", true, true, false, "Select at least one category."}}) {
        SCOPED_TRACE(c.name);
        // A new page for each case keeps folders chosen in the previous case from satisfying the
        // check in this one.
        page = std::make_unique<FileOrganizerPage>(*container);
        if (c.with_source)
            test::add_folder(page->source_selector(), source);
        if (c.with_destination)
            test::browse_to(page->destination_selector(), destination);
        for (FileCategory category : all_file_categories())
            page->category_box(category)->setChecked(c.with_category);
        for (QPushButton* button : {page->preview_button(), page->organize_button()}) {
            const test::ModalSeen seen = test::click_for_box(button);
            EXPECT_EQ(seen.title, text("Validation"));
            EXPECT_EQ(seen.text, text(c.text));
            // A refused click must leave no worker behind, for Preview as well as for Organize.
            EXPECT_EQ(page->running_worker(), nullptr);
        }
    }
    EXPECT_EQ(tree_of(source), texts({"a.zip"}));
}

TEST_F(FileOrganizerPageTest, ASourceThatIsGoneOrNotAFolderIsNamedAndNothingStarts)
{
    make_file(in(source, "a.zip"));
    const QString gone = test::make_temp_dir(QStringLiteral("gone"));
    const QString file = make_file(in(source, "not-a-folder.zip"));
    choose_both();
    test::add_folder(page->source_selector(), gone);
    test::add_folder(page->source_selector(), file);
    // The folder is removed only after it was added, so the page meets a path that was good when
    // chosen and has vanished by the time of the click.
    ASSERT_TRUE(QDir(gone).removeRecursively());

    for (QPushButton* button : {page->preview_button(), page->organize_button()}) {
        const test::ModalSeen seen = test::click_for_box(button);
        EXPECT_EQ(seen.title, text("Validation"));
        // Both bad paths appear in one box, in the order they were added. The valid source is not
        // mentioned, yet it is not processed on its own either: one bad source stops the whole
        // run.
        EXPECT_EQ(seen.text,
                  QStringLiteral("Folder does not exist: ") + gone + QStringLiteral("\nNot a folder: ") + file);
        EXPECT_EQ(page->running_worker(), nullptr);
    }
    EXPECT_EQ(tree_of(source), texts({"a.zip", "not-a-folder.zip"}));
    EXPECT_FALSE(QFileInfo::exists(destination + QStringLiteral("/Zip")));
}

TEST_F(FileOrganizerPageTest, PreviewCountsByLabelAndOrganizeMovesWithProgress)
{
    make_file(in(source, "1/a.jpg"));
    make_file(in(source, "2/b.ZIP"));
    make_file(in(source, "3/c.png"));
    make_file(in(source, "3/left.pdf"));
    choose_both();
    // Unticking a category that none of the files needs must not change the counts. The upper-case
    // extension in b.ZIP still counts as Zip, and left.pdf is outside the total, which gives 2
    // photos + 1 zip = 3 files.
    page->category_box(FileCategory::MUSIC)->setChecked(false);

    const test::ModalSeen preview = test::click_for_box(page->preview_button());
    EXPECT_EQ(preview.title, text("Preview"));
    EXPECT_EQ(preview.text, text("Total: 3 files\nPhotos: 2, Zip: 1"));
    EXPECT_TRUE(tree_of(destination).isEmpty());
    // A click while a worker is still running gets the Busy box, so the preview's worker has to be
    // gone before Organize is clicked below.
    ASSERT_TRUE(test::workers_gone());
    // The plan stays on the page: each file with its category and the folder it goes to.
    QTableWidget* plan = page->plan_table();
    ASSERT_EQ(plan->rowCount(), 3);
    QStringList rows;
    for (int row = 0; row < plan->rowCount(); ++row) {
        // The cell shows the bare file name while its tooltip holds a path ending in that name.
        EXPECT_EQ(QFileInfo(plan->item(row, 0)->toolTip()).fileName(), plan->item(row, 0)->text());
        rows.append(plan->item(row, 0)->text() + QLatin1Char('|') + plan->item(row, 1)->text() + QLatin1Char('|')
                    + QDir::fromNativeSeparators(plan->item(row, 2)->text()));
    }
    // Sorting takes the row order out of the comparison; only the content of the rows is checked.
    rows.sort();
    EXPECT_EQ(rows, (QStringList{text("a.jpg|Photos|") + destination + text("/Photos"),
                                 text("b.ZIP|Zip|") + destination + text("/Zip"),
                                 text("c.png|Photos|") + destination + text("/Photos")}));
    // Only the start and the end of the summary are compared, which leaves the part inside the
    // parentheses open.
    EXPECT_TRUE(page->summary_label()->text().startsWith(text("3 files (")))
        << page->summary_label()->text().toStdString();
    EXPECT_TRUE(page->summary_label()->text().endsWith(text(") in 2 categories.")));

    const test::ModalSeen done = test::click_for_box(page->organize_button());
    EXPECT_EQ(done.title, text("Complete"));
    EXPECT_EQ(done.text, text("Organized 3 files."));
    EXPECT_EQ(tree_of(destination), texts({"Photos/a.jpg", "Photos/c.png", "Zip/b.ZIP"}));
    EXPECT_EQ(tree_of(source), texts({"3/left.pdf"}));
    EXPECT_EQ(plan->rowCount(), 0) << "the plan is done";
    EXPECT_TRUE(page->summary_label()->text().startsWith(text("Organized 3 files (")));
    EXPECT_TRUE(page->summary_label()->text().endsWith(text("; 0 could not be moved.")));
    // Calling back() on an empty list is undefined, hence the ASSERT. The fallbacks 0 and 0.0
    // differ from the expected values, so a missing key fails the checks too.
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().value("current", 0), 3);
    EXPECT_EQ(records.back().value("percent", 0.0), 100.0);
}

TEST_F(FileOrganizerPageTest, CompleteBoxNamesTheFilesThatFailed)
{
    // A plain file already holds the name Zip, so the folder of that name cannot be created. The
    // photo is unaffected and still moves, which shows that one failure does not end the run.
    make_file(in(destination, "Zip"), "a file where the folder should be");
    make_file(in(source, "1/a.jpg"));
    const QString blocked = make_file(in(source, "2/b.zip"));
    choose_both();
    const test::ModalSeen done = test::click_for_box(page->organize_button());
    EXPECT_EQ(done.title, text("Complete"));
    // The expected text stops after the last colon because the reason that follows is not pinned
    // down here.
    const QString expected_start = text("Organized 1 files.\n\n1 files could not be moved:\n") + blocked
                                   + text(": Cannot create folder ") + in(destination, "Zip") + text(": ");
    EXPECT_TRUE(done.text.startsWith(expected_start)) << done.text.toStdString();
    EXPECT_TRUE(QFileInfo::exists(blocked));
}

TEST_F(FileOrganizerPageTest, CompleteBoxShowsTheFirstFiveOfManyFailures)
{
    make_file(in(destination, "Zip"), "a file where the folder should be");
    for (int i = 0; i < 7; ++i)
        make_file(in(source, QStringLiteral("archive%1.zip").arg(i)));
    choose_both();
    const test::ModalSeen done = test::click_for_box(page->organize_button());
    const QStringList lines = done.text.split(QLatin1Char('\n'));
    // Nine lines: the count, a blank line, the heading, five of the seven paths, and an ellipsis
    // for the other two.
    ASSERT_EQ(lines.size(), 9) << done.text.toStdString();
    EXPECT_EQ(lines.at(0), text("Organized 0 files."));
    EXPECT_EQ(lines.at(1), QString());
    EXPECT_EQ(lines.at(2), text("7 files could not be moved:"));
    for (int i = 3; i < 8; ++i)
        EXPECT_TRUE(lines.at(i).startsWith(source)) << lines.at(i).toStdString();
    EXPECT_EQ(lines.at(8), QStringLiteral("\u2026"));
}

TEST_F(FileOrganizerPageTest, ASecondStartIsRefusedWhileTheFirstRunGoesOn)
{
    make_file(in(source, "1/a.jpg"));
    make_file(in(source, "2/b.jpg"));
    choose_both();
    // Held after its first file, so it is surely still running at the second click.
    BaseWorker* first = nullptr;
    QObject::connect(page.get(), &FileOrganizerPage::worker_starting, [&first](BaseWorker* worker) {
        first = worker;
        worker->pause();
    });
    page->organize_button()->click();
    // One file at the destination shows that the worker has started and reached its first move;
    // the pause keeps the second file from following.
    ASSERT_TRUE(test::wait_until([this] { return tree_of(destination).size() == 1; }));

    for (QPushButton* button : {page->preview_button(), page->organize_button()}) {
        const test::ModalSeen busy = test::click_for_box(button);
        EXPECT_EQ(busy.title, text("Busy"));
        EXPECT_EQ(busy.text, text("An operation is already running."));
        // The refused click must neither replace the running worker nor stop it.
        EXPECT_EQ(page->running_worker(), first);
        EXPECT_TRUE(first->isRunning());
    }

    // The answer is set up before cancel() because the box opens later, from the event loop, and
    // would otherwise wait for a click that never comes.
    auto done = test::answer_next_modal(test::press(QStringLiteral("OK")));
    first->cancel();
    ASSERT_TRUE(test::wait_until([&] { return done->shown; }));
    EXPECT_EQ(done->title, text("Cancelled"));
    EXPECT_EQ(done->text, text("Stopped. Organized 1 files before the stop; the others were not moved."));
    EXPECT_TRUE(test::workers_gone());
    EXPECT_EQ(page->running_worker(), nullptr);
}

TEST_F(FileOrganizerPageTest, CancelStopsTheRunAndSaysWhatWasMoved)
{
    make_file(in(source, "1/a.jpg"));
    make_file(in(source, "2/b.jpg"));
    make_file(in(source, "3/c.jpg"));
    choose_both();
    // Cancel is enabled only during a run: off here, on while the worker is held, and off again
    // after the stop.
    EXPECT_FALSE(page->cancel_button()->isEnabled());
    QObject::connect(page.get(), &FileOrganizerPage::worker_starting, [](BaseWorker* worker) { worker->pause(); });
    page->organize_button()->click();
    ASSERT_TRUE(test::wait_until([this] { return tree_of(destination).size() == 1; }));
    EXPECT_TRUE(page->cancel_button()->isEnabled());

    const test::ModalSeen done = test::click_for_box(page->cancel_button());
    EXPECT_EQ(done.title, text("Cancelled"));
    EXPECT_EQ(done.text, text("Stopped. Organized 1 files before the stop; the others were not moved."));
    EXPECT_EQ(tree_of(destination).size(), 1);
    // Of three files one was moved before the stop, so two remain. Cancelling does not bring the
    // moved file back.
    EXPECT_EQ(tree_of(source).size(), 2);
    EXPECT_FALSE(page->cancel_button()->isEnabled());
    ASSERT_TRUE(test::workers_gone());

    // A preview stopped at once says that nothing moved.
    QObject::connect(page.get(), &FileOrganizerPage::worker_starting, [](BaseWorker* worker) { worker->cancel(); });
    // The pausing connection made earlier is still in place, and slots run in the order they were
    // connected. This worker is therefore paused and then cancelled, and must still finish for the
    // box to appear.
    const test::ModalSeen preview = test::click_for_box(page->preview_button());
    EXPECT_EQ(preview.title, text("Preview Cancelled"));
    EXPECT_EQ(tree_of(source).size(), 2);
}

TEST_F(FileOrganizerPageTest, AWorkerFailureShowsTheErrorBox)
{
    // A named pipe is listed like a file, but it has no size to read.
    ASSERT_EQ(::mkfifo(QFile::encodeName(in(source, "pipe.jpg")).constData(), 0600), 0);
    choose_both();
    // The preview alone reaches the failure, so no move is needed to provoke it. The box has to
    // name the file at fault.
    const test::ModalSeen error = test::click_for_box(page->preview_button());
    EXPECT_EQ(error.title, text("Error"));
    EXPECT_TRUE(error.text.startsWith(text("Cannot read ") + in(source, "pipe.jpg"))) << error.text.toStdString();
}

TEST_F(FileOrganizerPageTest, FoldersOfTheExcludedListAreLeftAlone)
{
    make_file(in(source, "keep/private.zip"));
    make_file(in(source, "take/public.zip"));
    // The page already exists at this point, so the exclusion must take effect on a page built
    // before the list changed.
    container->settings_service().add_excluded_folder(in(source, "keep"));
    choose_both();
    const test::ModalSeen done = test::click_for_box(page->organize_button());
    EXPECT_EQ(done.text, text("Organized 1 files."));
    // Both files are zips in subfolders of the same source; only the excluded folder sets them
    // apart.
    EXPECT_EQ(tree_of(source), texts({"keep/private.zip"}));
    EXPECT_EQ(tree_of(destination), texts({"Zip/public.zip"}));
}

} // namespace
} // namespace korvane
