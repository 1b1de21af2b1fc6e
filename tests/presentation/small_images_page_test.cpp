/*
 * Drives the small-images page through its real widgets and checks what a user would see, as well
 * as which files end up in the destination folder. The fixture builds a page over temporary
 * folders, and its helpers write pictures, choose a source and run a scan to its end. Scans finish
 * through the event loop, so a test clicks, waits and only then reads labels and table. Message
 * boxes are handled by answers that must be set up before the step that opens them.
 */
#include "app/container.h"
#include "application/services/settings_service.h"
#include "domain/byte_size.h"
#include "fixtures/event_loop.h"
#include "fixtures/file_contents.h"
#include "fixtures/modal_answer.h"
#include "fixtures/test_environment.h"
#include "fixtures/test_images.h"
#include "infrastructure/database/repositories/settings_repository.h"
#include "presentation/components/destination_selector.h"
#include "presentation/components/scan_source_selector.h"
#include "presentation/organizer_page_test_support.h"
#include "presentation/page_test_fixture.h"
#include "presentation/pages/small_images_page.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include <map>
#include <memory>
#include <vector>

namespace korvane {
namespace {

// Sources and destination belong to the current page, so a test that calls make_page() again has
// to choose them again.
class SmallImagesPageTest : public test::PageTestFixture<SmallImagesPage> {
protected:
    void SetUp() override
    {
        PageTestFixture::SetUp();
        root = test::make_temp_dir(QStringLiteral("pictures"));
        // Only the path is put together here; this set-up does not create the last folder.
        destination = test::make_temp_dir(QStringLiteral("small")) + QStringLiteral("/icons");
        make_page();
    }

    QString picture(const QString& relative, int width, int height) const
    {
        const QString path = root + QLatin1Char('/') + relative;
        // The parent folders must exist before the picture is written, so names such as
        // "one/icon.png" work without further preparation.
        QDir().mkpath(QFileInfo(path).path());
        test::make_picture(path, width, height, width);
        return path;
    }

    void add_source(const QString& folder)
    {
        ScanSourceSelector* selector = page->source_selector();
        selector->scope_box()->setCurrentIndex(selector->scope_box()->findData(QStringLiteral("folders")));
        // The chooser is replaced before the click, so that Add Folder gets its answer at once
        // instead of opening a folder dialog. A failed ASSERT below leaves only this helper, and
        // the calling test goes on.
        selector->set_folder_chooser([folder](QWidget*, const QString&) { return folder; });
        QPushButton* add = test::button_in(selector->folders_group(), QStringLiteral("Add Folder"));
        ASSERT_NE(add, nullptr);
        add->click();
    }

    // Runs a scan that shows no box and waits for its result.
    void scan_quietly(QPushButton* button)
    {
        button->click();
        // Without this check a scan that never started would pass the wait below at once and look
        // like a finished one.
        ASSERT_TRUE(page->is_running());
        ASSERT_TRUE(test::wait_until([&] { return !page->is_running(); }, 30000));
    }

    // Table rows keyed by the Path column, each the texts of its six cells.
    std::map<QString, QStringList> rows() const
    {
        std::map<QString, QStringList> result;
        QTableWidget* table = page->table();
        for (int row = 0; row < table->rowCount(); ++row) {
            QStringList cells;
            // A cell without an item gives an empty text, so the positions in the list still match
            // the column numbers.
            for (int column = 0; column < table->columnCount(); ++column)
                cells.append(table->item(row, column) != nullptr ? table->item(row, column)->text() : QString());
            // The last column is the path. Two rows with the same path would fall into one entry,
            // so the size of the map counts different files, not rows.
            result[cells.last()] = cells;
        }
        return result;
    }

    QString root;
    QString destination;
};

TEST_F(SmallImagesPageTest, LayoutAndThresholdsFromTheSettings)
{
    AppSettings settings = container->settings();
    settings.small_image_max_width = 64;
    settings.small_image_max_height = 32;
    container->settings_service().save(settings);
    // The page from SetUp was built before these limits were saved; a new one has to pick them up.
    make_page();
    EXPECT_EQ(page->max_width_box()->value(), 64);
    EXPECT_EQ(page->max_height_box()->value(), 32);
    EXPECT_EQ(page->max_width_box()->maximum(), 10000);
    EXPECT_EQ(page->max_height_box()->minimum(), 1);
    // Qt shows a doubled ampersand as a single one, while a lone one would mark a shortcut key;
    // text() returns the doubled form.
    EXPECT_EQ(page->scan_move_button()->text(), QStringLiteral("Scan && Move"));
    EXPECT_EQ(page->scan_move_button()->objectName(), QStringLiteral("primaryButton"));
    EXPECT_EQ(page->found_label()->text(), QStringLiteral("Files Found: 0"));
    EXPECT_EQ(page->moved_label()->text(), QStringLiteral("Files Moved: 0"));
    EXPECT_EQ(page->found_label()->objectName(), QStringLiteral("accentLabel"));
    // isVisibleTo() tells whether the bar would show once the page does. isVisible() would be
    // false for any child of a hidden page and prove nothing.
    EXPECT_FALSE(page->progress_bar()->isVisibleTo(page.get()));
    QStringList headers;
    for (int column = 0; column < page->table()->columnCount(); ++column)
        headers.append(page->table()->horizontalHeaderItem(column)->text());
    EXPECT_EQ(headers, (QStringList{QStringLiteral("Thumbnail"), QStringLiteral("Resolution"), QStringLiteral("Size"),
                                    QStringLiteral("Source"), QStringLiteral("Destination"), QStringLiteral("Path")}));
    EXPECT_EQ(page->table()->horizontalHeader()->sectionResizeMode(5), QHeaderView::Stretch);
    EXPECT_EQ(page->table()->iconSize(), QSize(48, 48));
}

TEST_F(SmallImagesPageTest, StartsAreCheckedFirst)
{
    struct Case {
        const char* name;
        bool with_source;
        bool move;
        const char* text;
    };
    // The second case lacks both source and destination and expects the source message, which
    // fixes the order of the checks. The third adds a source to reach the destination check.
    for (const Case& c : {Case{"scan without a source", false, false, "Select scan locations."},
                          Case{"move without a source", false, true, "Select scan locations."},
                          Case{"move without a destination", true, true, "Select a destination folder."}}) {
        SCOPED_TRACE(c.name);
        make_page();
        // With the scope set to folders and none added, the page has nothing to scan.
        page->source_selector()->scope_box()->setCurrentIndex(
            page->source_selector()->scope_box()->findData(QStringLiteral("folders")));
        if (c.with_source)
            add_source(root);
        const test::ModalSeen box = test::click_for_box(c.move ? page->scan_move_button() : page->scan_button());
        EXPECT_EQ(box.title, QStringLiteral("Validation"));
        EXPECT_EQ(box.text, QString::fromUtf8(c.text));
        EXPECT_FALSE(page->is_running());
    }
}

TEST_F(SmallImagesPageTest, ScanFillsTheTableWithPlannedDestinations)
{
    const QString icon = picture(QStringLiteral("icon.png"), 500, 400);
    // This photo covers less area than the icon, 180000 against 200000 pixels, and is lower too.
    // It is still left out, so width has its own limit.
    picture(QStringLiteral("photo.jpg"), 600, 300);
    // The space after the second escape is needed: the "b" of "broken" is a hex digit and would
    // otherwise be read as part of it.
    const QString damaged = test::write_file(root + QStringLiteral("/sub/damaged.jpg"), "\xff\xd8 broken");

    for (const bool with_destination : {false, true}) {
        SCOPED_TRACE(with_destination);
        make_page();
        add_source(root);
        if (with_destination)
            test::browse_to(page->destination_selector(), destination);
        // Emptied so that the last record read below comes from this scan and not from the
        // previous pass.
        records.clear();
        scan_quietly(page->scan_button());
        // Thumbnails may still be loading when the scan itself has ended, so they need their own
        // wait before the icons are read.
        ASSERT_TRUE(test::wait_until([&] { return !page->thumbnails_pending(); }));

        EXPECT_FALSE(page->progress_bar()->isVisibleTo(page.get()));
        EXPECT_EQ(page->found_label()->text(), QStringLiteral("Files Found: 1"));
        EXPECT_EQ(page->moved_label()->text(), QStringLiteral("Files Moved: 0"));
        EXPECT_EQ(page->unreadable_label()->text(), QStringLiteral("Unreadable (not moved): 1"));
        const auto table = rows();
        // The icon and the damaged file each have a row, although the found label counts only the
        // icon.
        ASSERT_EQ(table.size(), 2U);
        const QStringList& small = table.at(icon);
        EXPECT_EQ(small.at(1), QStringLiteral("500\u00d7400"));
        EXPECT_EQ(small.at(2), format_byte_size(static_cast<double>(QFileInfo(icon).size()), ByteSizeTopUnit::TB));
        EXPECT_EQ(QDir::fromNativeSeparators(small.at(3)), root);
        EXPECT_EQ(QDir::fromNativeSeparators(small.at(4)),
                  with_destination ? destination + QStringLiteral("/icon.png") : QStringLiteral("-"));
        const QStringList& broken = table.at(damaged);
        EXPECT_EQ(broken.at(0), QStringLiteral("-")) << "no thumbnail for a damaged file";
        EXPECT_EQ(broken.at(1), QStringLiteral("Unreadable"));
        EXPECT_EQ(broken.at(4), QStringLiteral("Not moved")) << "whatever destination is chosen";
        // rows() keeps texts only, so the thumbnail has to be looked up in the table itself.
        for (int row = 0; row < page->table()->rowCount(); ++row) {
            if (page->table()->item(row, 5)->text() == icon) {
                EXPECT_FALSE(page->table()->item(row, 0)->icon().isNull()) << "the picture has a thumbnail";
            }
        }
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.back().at("status").get<std::string>(), "Scanning");
        EXPECT_TRUE(QFileInfo::exists(icon)) << "Scan moves nothing";
    }
}

TEST_F(SmallImagesPageTest, ScanAndMoveAsksFirstThenMovesUnderFreeNames)
{
    // Two files of the same name from different folders force the second one moved to take another
    // name.
    picture(QStringLiteral("one/icon.png"), 16, 16);
    picture(QStringLiteral("two/icon.png"), 24, 24);
    const QString damaged = test::write_file(root + QStringLiteral("/damaged.jpg"), "\xff\xd8 broken");
    picture(QStringLiteral("photo.jpg"), 900, 600);
    add_source(root);
    test::browse_to(page->destination_selector(), destination);

    // No has to come first: it leaves the pictures in place for the second pass, while Yes moves
    // them away.
    for (const bool agree : {false, true}) {
        SCOPED_TRACE(agree ? "Yes" : "No");
        std::shared_ptr<test::ModalSeen> complete;
        // The handler uses variables of this pass by reference, so the question has to be answered
        // before the pass ends.
        auto question = test::answer_next_modal([&](QWidget* box) {
            // Nothing may have moved while the question is open.
            EXPECT_TRUE(test::sorted_names_in(destination).isEmpty());
            test::press(agree ? QStringLiteral("Yes") : QStringLiteral("No"))(box);
            if (agree)
                complete = test::answer_next_modal(test::press(QStringLiteral("OK")));
        });
        page->scan_move_button()->click();
        ASSERT_TRUE(test::wait_until([&] { return question->shown; }));
        EXPECT_EQ(question->title, QStringLiteral("Move Small Images"));
        EXPECT_EQ(question->text, QStringLiteral("Move 2 files to %1?").arg(QDir::toNativeSeparators(destination)));
        if (!agree) {
            ASSERT_TRUE(test::wait_until([&] { return !page->is_running(); }));
            EXPECT_TRUE(test::sorted_names_in(destination).isEmpty());
            EXPECT_EQ(page->moved_label()->text(), QStringLiteral("Files Moved: 0"));
            continue;
        }
        // The pointer stays null until the handler has run, so it is tested before it is used.
        ASSERT_TRUE(test::wait_until([&] { return complete && complete->shown; }, 30000));
        EXPECT_EQ(complete->title, QStringLiteral("Complete"));
        EXPECT_EQ(complete->text, QStringLiteral("Moved 2 images to destination."));
    }
    EXPECT_EQ(test::sorted_names_in(destination),
              (QStringList{QStringLiteral("icon.png"), QStringLiteral("icon_1.png")}));
    EXPECT_TRUE(QFileInfo::exists(damaged)) << "an unreadable file is never moved";
    ASSERT_TRUE(test::wait_until([&] { return !page->is_running() && !page->thumbnails_pending(); }));
    EXPECT_EQ(page->found_label()->text(), QStringLiteral("Files Found: 2"));
    EXPECT_EQ(page->moved_label()->text(), QStringLiteral("Files Moved: 2"));
    QStringList shown;
    for (int row = 0; row < page->table()->rowCount(); ++row) {
        const QString moved_to = page->table()->item(row, 4)->text();
        if (page->table()->item(row, 5)->text() == damaged) {
            EXPECT_EQ(moved_to, QStringLiteral("Not moved"));
            continue;
        }
        shown.append(QFileInfo(moved_to).fileName());
        EXPECT_FALSE(page->table()->item(row, 0)->icon().isNull()) << "the moved file still shows its thumbnail";
    }
    // Which of the two pictures keeps the plain name is left open, so the names are compared in
    // sorted order.
    shown.sort();
    EXPECT_EQ(shown, test::sorted_names_in(destination));
}

TEST_F(SmallImagesPageTest, CancelStopsTheScanAndNothingMoves)
{
    // All 60 are narrow and low, 8 to 67 pixels wide and 8 high, so a full scan would list every
    // one and a smaller count shows the early stop.
    for (int i = 0; i < 60; ++i)
        picture(QStringLiteral("p%1.png").arg(i), 8 + i, 8);
    add_source(root);
    test::browse_to(page->destination_selector(), destination);
    EXPECT_FALSE(page->cancel_button()->isEnabled()) << "nothing to cancel yet";
    // No question is expected. Should one appear, Yes would let the move go ahead and the checks
    // at the end would fail.
    auto question = test::answer_next_modal(test::press(QStringLiteral("Yes")));
    page->scan_move_button()->click();
    ASSERT_TRUE(page->cancel_button()->isEnabled());
    page->cancel_button()->click();
    ASSERT_TRUE(test::wait_until([&] { return !page->is_running(); }, 30000));
    EXPECT_FALSE(page->cancel_button()->isEnabled());
    EXPECT_LT(page->entries().size(), 60) << "the scan stopped early";
    // This wait is meant to run out: it gives a late question time to appear before the test
    // concludes that there is none.
    EXPECT_FALSE(test::wait_until([&] { return question->shown; }, 300)) << "a cancelled scan asks nothing";
    EXPECT_TRUE(test::sorted_names_in(destination).isEmpty());
}

TEST_F(SmallImagesPageTest, ThePathColumnHasTheWidthAndFoldersShowWhole)
{
    const QString deep = QStringLiteral("a folder with a rather long name/and another one below it/and a third");
    const QString icon = picture(deep + QStringLiteral("/icon.png"), 16, 16);
    add_source(root);
    test::browse_to(page->destination_selector(), destination);
    page->resize(700, 520); // the page's share of the window at its smallest size
    // Column widths depend on the layout of a shown page, and the pending events are processed
    // below before they are measured.
    page->show();
    scan_quietly(page->scan_button());
    QTableWidget* table = page->table();
    ASSERT_EQ(table->rowCount(), 1);
    QCoreApplication::processEvents();
    EXPECT_GT(table->columnWidth(5), table->columnWidth(3));
    EXPECT_GT(table->columnWidth(5), table->columnWidth(4));
    EXPECT_EQ(table->textElideMode(), Qt::ElideMiddle);
    // The tooltip names the folder that holds the file, three levels below the chosen source, not
    // the source itself.
    EXPECT_EQ(QDir::fromNativeSeparators(table->item(0, 3)->toolTip()), QFileInfo(icon).absolutePath());
    EXPECT_EQ(table->item(0, 5)->toolTip(), icon);
}

TEST_F(SmallImagesPageTest, NothingSmallMovesNothingAndSaysNothing)
{
    picture(QStringLiteral("photo.jpg"), 900, 600);
    add_source(root);
    test::browse_to(page->destination_selector(), destination);
    // No answer is set up for any box: with nothing to move, the run has to end by itself.
    scan_quietly(page->scan_move_button());
    EXPECT_EQ(page->found_label()->text(), QStringLiteral("Files Found: 0"));
    EXPECT_EQ(page->table()->rowCount(), 0);
    EXPECT_TRUE(test::sorted_names_in(destination).isEmpty());
}

TEST_F(SmallImagesPageTest, ASecondStartIsRefusedWhileAScanRuns)
{
    for (int i = 0; i < 20; ++i)
        picture(QStringLiteral("p%1.png").arg(i), 20 + i, 20);
    add_source(root);
    page->scan_button()->click();
    ASSERT_TRUE(page->is_running());
    // The answer must be ready before the second click, because the box opens and closes within
    // it; that is why shown is checked without a wait.
    auto busy = test::answer_next_modal(test::press(QStringLiteral("OK")));
    page->scan_button()->click();
    EXPECT_TRUE(busy->shown);
    EXPECT_EQ(busy->title, QStringLiteral("Busy"));
    EXPECT_EQ(busy->text, QStringLiteral("An operation is already running."));
    ASSERT_TRUE(test::wait_until([&] { return !page->is_running(); }, 30000));
    // The full count shows that the refused start neither stopped nor restarted the first scan.
    EXPECT_EQ(page->found_label()->text(), QStringLiteral("Files Found: 20"));
}

} // namespace
} // namespace korvane
