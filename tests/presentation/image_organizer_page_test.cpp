/*
 * Runs the image organizer page on small files with a fixed date and checks the preview table, the
 * moves on disk, the message boxes and the history entries. A preview lists where the files would
 * go and leaves disk and history alone; an organize run moves them and writes one entry, even when
 * it is cancelled or when moves fail. The tests read the results from the two folder trees and
 * from the history service. Where the order of files matters, each file gets a source folder of
 * its own, because the order within one folder is not something a test can set.
 */
#include "application/runtime/base_worker.h"
#include "application/services/history_service.h"
#include "application/services/settings_service.h"
#include "domain/entities/history_entry.h"
#include "infrastructure/database/repositories/excluded_folders_repository.h"
#include "infrastructure/database/repositories/history_repository.h"
#include "presentation/organizer_page_test_support.h"
#include "presentation/page_test_fixture.h"
#include "presentation/pages/image_organizer_page.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QSet>
#include <QTableWidget>

#include <vector>

#include <sys/stat.h>

namespace korvane {
namespace {

using test::in;
using test::make_file;
using test::text;
using test::texts;
using test::tree_of;

// Noon in the middle of a month, so a time zone shift cannot carry the date out of August. It
// falls under 2023/Aug by month and under 2023/Jul-Dec by half-year.
const QDateTime AUGUST(QDate(2023, 8, 15), QTime(12, 0));

// The destination paths expected in these tests follow from the AUGUST date given to the images,
// together with the period chosen on the page.
class ImageOrganizerPageTest : public test::OrganizerPageTestFixture<ImageOrganizerPage> {
protected:
    void choose_both()
    {
        test::add_folder(page->source_selector(), source);
        test::add_folder(page->destination_selector(), destination);
    }

    // Images in sources of their own, listed one by one so the walk meets them in this
    // order, and the destination.
    void list_in_order(int count, const QByteArray& content)
    {
        for (int i = 1; i <= count; ++i) {
            // Source folders are named 1, 2 and so on with one image each, so the first file of a
            // run is 1/IMG_0001.jpg.
            const QString folder = in(source, QString::number(i));
            make_file(in(folder, QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'))), content, AUGUST);
            test::add_folder(page->source_selector(), folder);
        }
        test::add_folder(page->destination_selector(), destination);
    }

    // Puts the images side by side in one source folder, for tests that do not depend on which
    // comes first. The four-digit padding gives IMG_0001.jpg up to IMG_0800.jpg in the largest
    // case.
    void images(int count, const QByteArray& content = "img")
    {
        for (int i = 1; i <= count; ++i)
            make_file(in(source, QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'))), content, AUGUST);
    }
};

TEST_F(ImageOrganizerPageTest, OffersTheFourPeriodsAndAnEmptyTwoColumnTable)
{
    QComboBox* period = page->period_box();
    ASSERT_EQ(period->count(), 4);
    EXPECT_EQ(period->currentIndex(), 0);
    const QStringList labels =
        texts({"By Month", "By 3 Months (Jan-Mar, Apr-Jun...)", "By 6 Months (Jan-Jun, Jul-Dec)", "By Year Only"});
    // These are the values kept behind the labels. Code that selects a period looks it up by
    // value, as the organize test does with findData(), so changing one breaks such lookups even
    // if the label stays.
    const QStringList values = texts({"month", "3_months", "6_months", "year_only"});
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(period->itemText(i), labels.at(i));
        EXPECT_EQ(period->itemData(i).toString(), values.at(i));
    }
    // The cast gives null if the combo box sits in something other than a group box, and the
    // assertion then stops before the title is read.
    auto* group = qobject_cast<QGroupBox*>(period->parentWidget());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title(), text("Organization Period"));

    QTableWidget* table = page->table();
    ASSERT_EQ(table->columnCount(), 2);
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), text("Source"));
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), text("Destination"));
    EXPECT_TRUE(table->horizontalHeader()->stretchLastSection());
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_EQ(page->organize_button()->objectName(), text("primaryButton"));
    EXPECT_EQ(page->cancel_button()->text(), text("Cancel"));
}

TEST_F(ImageOrganizerPageTest, RefusesToStartWithoutSourceOrDestination)
{
    images(1);
    // The first pass has a destination but no source, the second a source but no destination;
    // either gap has to stop both buttons.
    for (const bool with_source : {false, true}) {
        SCOPED_TRACE(with_source);
        // A new page for each pass, so a folder chosen in the first does not complete the
        // selection in the second.
        page = std::make_unique<ImageOrganizerPage>(*container);
        if (with_source)
            test::add_folder(page->source_selector(), source);
        else
            test::add_folder(page->destination_selector(), destination);
        for (QPushButton* button : {page->preview_button(), page->organize_button()}) {
            const test::ModalSeen seen = test::click_for_box(button);
            EXPECT_EQ(seen.title, text("Validation"));
            EXPECT_EQ(seen.text, text("Select sources and destination."));
            // The refusal comes before any worker is made, not from a worker that starts and gives
            // up.
            EXPECT_EQ(page->running_worker(), nullptr);
        }
    }
    EXPECT_TRUE(tree_of(destination).isEmpty());
}

TEST_F(ImageOrganizerPageTest, PreviewFillsAtMostFiveHundredRowsAndCountsThemAll)
{
    images(800, "ab");
    choose_both();
    // Only the first destination folder counts.
    test::add_folder(page->destination_selector(), test::make_temp_dir(QStringLiteral("other")));

    const test::ModalSeen seen = test::click_for_box(page->preview_button());
    EXPECT_EQ(seen.title, text("Preview"));
    // The total covers all 800 files at 2 bytes each, 1600 bytes or 1.6 KB, although the table
    // stops at its row limit.
    EXPECT_EQ(seen.text, text("Total: 800 files (1.6 KB)"));
    QTableWidget* table = page->table();
    // An assertion, because the loop below reads two items from each row.
    ASSERT_EQ(table->rowCount(), ImageOrganizerPage::PREVIEW_ROW_LIMIT);
    // Rows in walk order, each an image of the tree with its own destination.
    QSet<QString> shown;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QString from = table->item(row, 0)->text();
        EXPECT_TRUE(QFileInfo::exists(from)) << from.toStdString();
        // No period was picked, so the first one, by month, applies. The path also shows that the
        // first destination is used and not the one added later.
        EXPECT_EQ(table->item(row, 1)->text(), in(destination, "2023/Aug/") + QFileInfo(from).fileName());
        shown.insert(from);
    }
    // The set drops repeated paths, so its size matches the limit only if each row shows a
    // different image.
    EXPECT_EQ(shown.size(), ImageOrganizerPage::PREVIEW_ROW_LIMIT);
    EXPECT_TRUE(tree_of(destination).isEmpty());
    EXPECT_TRUE(container->history_service().list_recent(100).empty()) << "a preview is no history";
}

TEST_F(ImageOrganizerPageTest, OrganizeMovesByThePeriodChosenAndWritesHistory)
{
    images(2, "abc");
    // Given the same date as the images but expected to stay behind: it is missing from the count
    // of 2 and still in the source tree at the end.
    make_file(in(source, "logo.svg"), "<svg/>", AUGUST);
    choose_both();
    page->period_box()->setCurrentIndex(page->period_box()->findData(text("6_months")));

    // The table keeps the preview's rows through the run.
    test::click_for_box(page->preview_button());
    // A page refuses a second start while a run is under way, so the preview's worker has to be
    // gone before the organize button is pressed.
    ASSERT_TRUE(test::workers_gone());
    ASSERT_EQ(page->table()->rowCount(), 2);

    const test::ModalSeen done = test::click_for_box(page->organize_button());
    EXPECT_EQ(done.title, text("Complete"));
    // Two files of 3 bytes each make the 6.0 B.
    EXPECT_EQ(done.text, text("Organized 2 files. Moved 6.0 B."));
    EXPECT_EQ(tree_of(destination), texts({"2023/Jul-Dec/IMG_0001.jpg", "2023/Jul-Dec/IMG_0002.jpg"}));
    EXPECT_EQ(tree_of(source), texts({"logo.svg"}));
    EXPECT_EQ(page->table()->rowCount(), 2);
    ASSERT_FALSE(records.empty());
    // The last record has to stand past both files. If the key were missing, value() would give 0
    // and the check would fail as well.
    EXPECT_EQ(records.back().value("resume_index", 0), 2);

    const std::vector<HistoryEntry> history = container->history_service().list_recent(100);
    // A preview and an organize run have both ended by now, yet there is one entry: the preview
    // adds none.
    ASSERT_EQ(history.size(), 1U);
    EXPECT_EQ(history.front().task_type, TaskType::IMAGE_ORGANIZE);
    EXPECT_EQ(history.front().title, text("Image Organization"));
    EXPECT_EQ(history.front().summary, text("Organized 2 images"));
    EXPECT_EQ(history.front().files_processed, 2);
    // Moving frees no space, so this stays 0 although 6 bytes were moved.
    EXPECT_EQ(history.front().bytes_saved, 0);
    EXPECT_GE(history.front().duration_seconds, 0.0);
    EXPECT_TRUE(history.front().details.empty());
}

TEST_F(ImageOrganizerPageTest, CancelEndsTheRunAndHistoryCountsWhatWasMoved)
{
    list_in_order(3, "abc");
    EXPECT_FALSE(page->cancel_button()->isEnabled()) << "nothing runs yet";
    BaseWorker* running = nullptr;
    // The signal hands over the worker as the run starts, early enough to pause it. The paused run
    // still moves its first image and then holds, so exactly one of the three has been moved when
    // the cancel comes, whatever the machine's speed.
    QObject::connect(page.get(), &ImageOrganizerPage::worker_starting, [&running](BaseWorker* worker) {
        running = worker;
        worker->pause();
    });
    page->organize_button()->click();
    ASSERT_TRUE(test::wait_until([this] { return tree_of(destination).size() == 1; }));
    EXPECT_TRUE(page->cancel_button()->isEnabled());

    // A second start meanwhile is refused and leaves the run alone.
    const test::ModalSeen busy = test::click_for_box(page->preview_button());
    EXPECT_EQ(busy.title, text("Busy"));
    EXPECT_EQ(busy.text, text("An operation is already running."));
    // Still the very same worker, so the refused preview did not replace it.
    EXPECT_EQ(page->running_worker(), running);

    // Cancel has to get through to a paused worker, since nothing in this test resumes it. The run
    // then ends with the ordinary Complete box and the count so far.
    const test::ModalSeen done = test::click_for_box(page->cancel_button());
    EXPECT_EQ(done.title, text("Complete"));
    EXPECT_EQ(done.text, text("Organized 1 files. Moved 3.0 B."));
    EXPECT_FALSE(page->cancel_button()->isEnabled()) << "the run is over";
    EXPECT_EQ(tree_of(destination), texts({"2023/Aug/IMG_0001.jpg"}));
    const std::vector<HistoryEntry> history = container->history_service().list_recent(100);
    ASSERT_EQ(history.size(), 1U);
    EXPECT_EQ(history.front().summary, text("Organized 1 images"));
    EXPECT_EQ(history.front().files_processed, 1);
}

TEST_F(ImageOrganizerPageTest, FailuresAreCountedInTheCompleteBox)
{
    list_in_order(2, "img");
    // A regular file holds the name 2023, so the folder 2023/Aug cannot be created and both moves
    // fail.
    make_file(in(destination, "2023"), "a file where the year folder should be");
    const test::ModalSeen done = test::click_for_box(page->organize_button());
    // Just the start of the text is compared, up to the reason for the first failure. That the
    // first failure is 1/IMG_0001.jpg follows from the order in which the sources were listed.
    EXPECT_TRUE(done.text.startsWith(text("Organized 0 files. Moved 0.0 B.\n\n2 files could not be moved:\n")
                                     + in(source, "1/IMG_0001.jpg") + text(": Cannot create folder ")))
        << done.text.toStdString();
    // A run that moved nothing still leaves a history entry, with a count of 0.
    EXPECT_EQ(container->history_service().list_recent(100).front().summary, text("Organized 0 images"));
}

TEST_F(ImageOrganizerPageTest, AWorkerFailureShowsTheErrorBoxAndWritesNoHistory)
{
    // A named pipe is listed like a file, but it has no size to read.
    ASSERT_EQ(::mkfifo(QFile::encodeName(in(source, "pipe.jpg")).constData(), 0600), 0);
    choose_both();
    // Unlike a failed move, which is counted while the run goes on, a file whose size cannot be
    // read ends the whole run with an error.
    const test::ModalSeen error = test::click_for_box(page->preview_button());
    EXPECT_EQ(error.title, text("Error"));
    EXPECT_TRUE(error.text.startsWith(text("Cannot read ") + in(source, "pipe.jpg"))) << error.text.toStdString();
    EXPECT_TRUE(container->history_service().list_recent(100).empty());
}

TEST_F(ImageOrganizerPageTest, FoldersOfTheExcludedListAreLeftAlone)
{
    make_file(in(source, "keep/private.jpg"), "p", AUGUST);
    make_file(in(source, "trip/beach.jpg"), "b", AUGUST);
    // The page already exists at this point, so the run has to take the excluded folders as they
    // are when it starts.
    container->settings_service().add_excluded_folder(in(source, "keep"));
    choose_both();
    const test::ModalSeen done = test::click_for_box(page->organize_button());
    EXPECT_EQ(done.text, text("Organized 1 files. Moved 1.0 B."));
    EXPECT_EQ(tree_of(source), texts({"keep/private.jpg"}));
    // The source subfolder trip is not carried over; the destination path comes from the date and
    // the file name.
    EXPECT_EQ(tree_of(destination), texts({"2023/Aug/beach.jpg"}));
}

} // namespace
} // namespace korvane
