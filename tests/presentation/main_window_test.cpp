#include "app/container.h"
#include "fixtures/test_environment.h"
#include "infrastructure/database/database_connection.h"
#include "presentation/components/right_sidebar.h"
#include "presentation/components/sidebar.h"
#include "presentation/main_window.h"
#include "presentation/pages/base_page.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace korvane {
namespace {

class RefreshCountingPage final : public BasePage {
public:
    RefreshCountingPage() : BasePage(QStringLiteral("Counting"), QString()) {}
    bool has_refresh() const override { return true; }
    void refresh() override { ++refreshes; }
    int refreshes = 0;
};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        container = std::make_unique<AppContainer>(test::make_temp_dir(QStringLiteral("data")));
        window = std::make_unique<MainWindow>(*container);
    }
    void TearDown() override
    {
        window.reset();
        container->close();
    }

    std::unique_ptr<AppContainer> container;
    std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, NavigationShowsPagesMarksTheEntryAndRefreshes)
{
    auto* dashboard = new RefreshCountingPage;
    auto* history = new RefreshCountingPage;
    window->add_page(QStringLiteral("dashboard"), dashboard);
    window->add_page(QStringLiteral("history"), history);

    window->navigate(QStringLiteral("history"));
    EXPECT_EQ(window->current_page_id(), QStringLiteral("history"));
    EXPECT_EQ(history->refreshes, 1);
    EXPECT_EQ(window->sidebar()->button_for(QStringLiteral("history"))->property("active").toString(),
              QStringLiteral("true"));
    EXPECT_EQ(window->sidebar()->button_for(QStringLiteral("dashboard"))->property("active").toString(),
              QStringLiteral("false"));

    // An id with no page does nothing at all.
    window->navigate(QStringLiteral("image_organizer"));
    EXPECT_EQ(window->current_page_id(), QStringLiteral("history"));
    EXPECT_EQ(window->sidebar()->button_for(QStringLiteral("history"))->property("active").toString(),
              QStringLiteral("true"));

    // Clicking a sidebar entry navigates through the page_selected signal.
    QTest::mouseClick(window->sidebar()->button_for(QStringLiteral("dashboard")), Qt::LeftButton);
    EXPECT_EQ(window->current_page_id(), QStringLiteral("dashboard"));
    EXPECT_EQ(dashboard->refreshes, 1);
}

TEST_F(MainWindowTest, ProgressPanelIsHiddenOnlyForTheMediaLibrary)
{
    window->add_page(QStringLiteral("media_library"), new RefreshCountingPage);
    window->add_page(QStringLiteral("settings"), new RefreshCountingPage);
    window->show();
    window->navigate(QStringLiteral("media_library"));
    EXPECT_FALSE(window->progress_panel()->isVisible());
    window->navigate(QStringLiteral("settings"));
    EXPECT_TRUE(window->progress_panel()->isVisible());
}

TEST_F(MainWindowTest, ProgressCallbackFeedsThePanel)
{
    window->progress_callback()(ProgressRecord::parse(R"({"current_task": "Hashing", "percent": 12})"));
    EXPECT_EQ(window->progress_panel()->value(QStringLiteral("current_task")), QStringLiteral("Hashing"));
}

TEST_F(MainWindowTest, ClosingTheWindowClosesTheDatabase)
{
    window->show();
    EXPECT_TRUE(container->db().is_open());
    window->close();
    EXPECT_FALSE(container->db().is_open());
    // The single connection is forgotten: asking for it again without a path fails.
    EXPECT_THROW(DatabaseConnection::get_instance(), std::runtime_error);
}

TEST(SidebarTest, SectionsAndEntriesInDisplayOrder)
{
    Sidebar sidebar;
    QStringList sections;
    for (const QLabel* label : sidebar.findChildren<QLabel*>(QStringLiteral("sidebarSection")))
        sections.append(label->text());
    EXPECT_EQ(sections, (QStringList{QStringLiteral("OVERVIEW"), QStringLiteral("MEDIA"), QStringLiteral("FILES"),
                                     QStringLiteral("SYSTEM"), QStringLiteral("APPLICATION")}));
    const auto buttons = sidebar.findChildren<QPushButton*>(QStringLiteral("navButton"));
    ASSERT_EQ(buttons.size(), 12);
    EXPECT_EQ(buttons.front()->text(), QStringLiteral("  Dashboard"));
    EXPECT_EQ(buttons.back()->text(), QStringLiteral("  About"));
    EXPECT_EQ(sidebar.button_for(QStringLiteral("queue")), nullptr);

    QSignalSpy selected(&sidebar, &Sidebar::page_selected);
    QTest::mouseClick(sidebar.button_for(QStringLiteral("small_images")), Qt::LeftButton);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.front().front().toString(), QStringLiteral("small_images"));
    EXPECT_EQ(sidebar.button_for(QStringLiteral("small_images"))->property("active").toString(), QStringLiteral("true"));
}

} // namespace
} // namespace korvane
