#include "app/container.h"
#include "application/services/settings_service.h"
#include "domain/byte_size.h"
#include "fixtures/event_loop.h"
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

QStringList names_in(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files);
    names.sort();
    return names;
}

class SmallImagesPageTest : public test::PageTestFixture<SmallImagesPage> {
protected:
    void SetUp() override
    {
        PageTestFixture::SetUp();
        root = test::make_temp_dir(QStringLiteral("pictures"));
        destination = test::make_temp_dir(QStringLiteral("small")) + QStringLiteral("/icons");
        make_page();
    }

    QString picture(const QString& relative, int width, int height) const
    {
        const QString path = root + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).path());
        test::make_picture(path, width, height, width);
        return path;
    }

    void add_source(const QString& folder)
    {
        ScanSourceSelector* selector = page->source_selector();
        selector->scope_box()->setCurrentIndex(selector->scope_box()->findData(QStringLiteral("folders")));
        selector->set_folder_chooser([folder](QWidget*, const QString&) { return folder; });
        QPushButton* add = test::button_in(selector->folders_group(), QStringLiteral("Add Folder"));
        ASSERT_NE(add, nullptr);
        add->click();
    }

    // Runs a scan that shows no box and waits for its result.
    void scan_quietly(QPushButton* button)
    {
        button->click();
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
            for (int column = 0; column < table->columnCount(); ++column)
                cells.append(table->item(row, column) != nullptr ? table->item(row, column)->text() : QString());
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
    make_page();
    EXPECT_EQ(page->max_width_box()->value(), 64);
    EXPECT_EQ(page->max_height_box()->value(), 32);
    EXPECT_EQ(page->max_width_box()->maximum(), 10000);
    EXPECT_EQ(page->max_height_box()->minimum(), 1);
    EXPECT_EQ(page->scan_move_button()->text(), QStringLiteral("Scan && Move"));
    EXPECT_EQ(page->scan_move_button()->objectName(), QStringLiteral("primaryButton"));
    EXPECT_EQ(page->found_label()->text(), QStringLiteral("Files Found: 0"));
    EXPECT_EQ(page->moved_label()->text(), QStringLiteral("Files Moved: 0"));
    EXPECT_EQ(page->found_label()->objectName(), QStringLiteral("accentLabel"));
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
    for (const Case& c : {Case{"scan without a source", false, false, "Select scan locations."},
                          Case{"move without a source", false, true, "Select scan locations."},
                          Case{"move without a destination", true, true, "Select a destination folder."}}) {
        SCOPED_TRACE(c.name);
        make_page();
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
    picture(QStringLiteral("photo.jpg"), 600, 300);
    const QString damaged = test::write_file(root + QStringLiteral("/sub/damaged.jpg"), "\xff\xd8 broken");

    for (const bool with_destination : {false, true}) {
        SCOPED_TRACE(with_destination);
        make_page();
        add_source(root);
        if (with_destination)
            test::browse_to(page->destination_selector(), destination);
        records.clear();
        scan_quietly(page->scan_button());
        ASSERT_TRUE(test::wait_until([&] { return !page->thumbnails_pending(); }));

        EXPECT_FALSE(page->progress_bar()->isVisibleTo(page.get()));
        EXPECT_EQ(page->found_label()->text(), QStringLiteral("Files Found: 2"));
        EXPECT_EQ(page->moved_label()->text(), QStringLiteral("Files Moved: 0"));
        const auto table = rows();
        ASSERT_EQ(table.size(), 2U);
        const QStringList& small = table.at(icon);
        EXPECT_EQ(small.at(1), QStringLiteral("500\u00d7400"));
        EXPECT_EQ(small.at(2), format_byte_size(static_cast<double>(QFileInfo(icon).size()), ByteSizeTopUnit::TB));
        EXPECT_EQ(QDir::fromNativeSeparators(small.at(3)), root);
        EXPECT_EQ(QDir::fromNativeSeparators(small.at(4)),
                  with_destination ? destination + QStringLiteral("/icon.png") : QStringLiteral("-"));
        const QStringList& broken = table.at(damaged);
        EXPECT_EQ(broken.at(0), QStringLiteral("-")) << "no thumbnail for a damaged file";
        EXPECT_EQ(broken.at(1), QStringLiteral("0\u00d70"));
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

TEST_F(SmallImagesPageTest, ScanAndMoveMovesUnderFreeNamesAndSaysSo)
{
    picture(QStringLiteral("one/icon.png"), 16, 16);
    picture(QStringLiteral("two/icon.png"), 24, 24);
    test::write_file(root + QStringLiteral("/damaged.jpg"), "\xff\xd8 broken");
    picture(QStringLiteral("photo.jpg"), 900, 600);
    add_source(root);
    test::browse_to(page->destination_selector(), destination);

    const test::ModalSeen box = test::click_for_box(page->scan_move_button());
    EXPECT_EQ(box.title, QStringLiteral("Complete"));
    EXPECT_EQ(box.text, QStringLiteral("Moved 3 images to destination."));
    EXPECT_EQ(names_in(destination),
              (QStringList{QStringLiteral("damaged.jpg"), QStringLiteral("icon.png"), QStringLiteral("icon_1.png")}));
    ASSERT_TRUE(test::wait_until([&] { return !page->is_running() && !page->thumbnails_pending(); }));
    EXPECT_EQ(page->found_label()->text(), QStringLiteral("Files Found: 3"));
    EXPECT_EQ(page->moved_label()->text(), QStringLiteral("Files Moved: 3"));
    QStringList shown;
    for (const auto& [path, cells] : rows()) {
        shown.append(QFileInfo(cells.at(4)).fileName());
        EXPECT_EQ(cells.at(0), QStringLiteral("-")) << "the old path has no picture any more";
    }
    shown.sort();
    EXPECT_EQ(shown, names_in(destination));
}

TEST_F(SmallImagesPageTest, NothingSmallMovesNothingAndSaysNothing)
{
    picture(QStringLiteral("photo.jpg"), 900, 600);
    add_source(root);
    test::browse_to(page->destination_selector(), destination);
    scan_quietly(page->scan_move_button());
    EXPECT_EQ(page->found_label()->text(), QStringLiteral("Files Found: 0"));
    EXPECT_EQ(page->table()->rowCount(), 0);
    EXPECT_TRUE(names_in(destination).isEmpty());
}

TEST_F(SmallImagesPageTest, ASecondStartIsRefusedWhileAScanRuns)
{
    for (int i = 0; i < 20; ++i)
        picture(QStringLiteral("p%1.png").arg(i), 20 + i, 20);
    add_source(root);
    page->scan_button()->click();
    ASSERT_TRUE(page->is_running());
    auto busy = test::answer_next_modal(test::press(QStringLiteral("OK")));
    page->scan_button()->click();
    EXPECT_TRUE(busy->shown);
    EXPECT_EQ(busy->title, QStringLiteral("Busy"));
    EXPECT_EQ(busy->text, QStringLiteral("An operation is already running."));
    ASSERT_TRUE(test::wait_until([&] { return !page->is_running(); }, 30000));
    EXPECT_EQ(page->found_label()->text(), QStringLiteral("Files Found: 20"));
}

} // namespace
} // namespace korvane
