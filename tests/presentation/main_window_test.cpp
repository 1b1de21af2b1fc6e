#include "app/container.h"
#include "application/runtime/test_worker.h"
#include "application/runtime/worker_registry.h"
#include "application/services/operation_manager.h"
#include "fixtures/event_loop.h"
#include "fixtures/test_environment.h"
#include "infrastructure/database/database_connection.h"
#include "presentation/components/right_sidebar.h"
#include "presentation/components/sidebar.h"
#include "presentation/main_window.h"
#include "presentation/pages/base_page.h"

#include <SQLiteCpp/Database.h>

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
    // The window opens on the dashboard.
    EXPECT_EQ(window->current_page_id(), QStringLiteral("dashboard"));
    auto* settings = new RefreshCountingPage;
    auto* about = new RefreshCountingPage;
    window->add_page(QStringLiteral("settings"), settings);
    window->add_page(QStringLiteral("about"), about);

    window->navigate(QStringLiteral("about"));
    EXPECT_EQ(window->current_page_id(), QStringLiteral("about"));
    EXPECT_EQ(about->refreshes, 1);
    EXPECT_EQ(window->sidebar()->button_for(QStringLiteral("about"))->property("active").toString(),
              QStringLiteral("true"));
    EXPECT_EQ(window->sidebar()->button_for(QStringLiteral("dashboard"))->property("active").toString(),
              QStringLiteral("false"));

    // An id with no page does nothing at all.
    window->navigate(QStringLiteral("no_such_page"));
    EXPECT_EQ(window->current_page_id(), QStringLiteral("about"));
    EXPECT_EQ(window->sidebar()->button_for(QStringLiteral("about"))->property("active").toString(),
              QStringLiteral("true"));

    // Clicking a sidebar entry navigates through the page_selected signal.
    QTest::mouseClick(window->sidebar()->button_for(QStringLiteral("settings")), Qt::LeftButton);
    EXPECT_EQ(window->current_page_id(), QStringLiteral("settings"));
    EXPECT_EQ(settings->refreshes, 1);
}

TEST_F(MainWindowTest, ProgressPanelIsHiddenOnlyForTheMediaLibraryAndTheDownloadCenter)
{
    window->add_page(QStringLiteral("media_library"), new RefreshCountingPage);
    window->add_page(QStringLiteral("settings"), new RefreshCountingPage);
    window->show();
    for (const QString& own_progress : {QStringLiteral("media_library"), QStringLiteral("download_center")}) {
        window->navigate(own_progress);
        EXPECT_FALSE(window->progress_panel()->isVisible()) << own_progress.toStdString();
        window->navigate(QStringLiteral("settings"));
        EXPECT_TRUE(window->progress_panel()->isVisible()) << own_progress.toStdString();
    }
}

TEST_F(MainWindowTest, ProgressFromPagesAndTheOperationQueueReachesThePanel)
{
    window->progress_callback()(ProgressRecord::parse(R"({"current_task": "Hashing", "percent": 12})"));
    EXPECT_EQ(window->progress_panel()->value(QStringLiteral("current_task")), QStringLiteral("Hashing"));
    Q_EMIT container->operation_manager().operation_progress(ProgressRecord::parse(R"({"status": "Queued work"})"));
    EXPECT_EQ(window->progress_panel()->value(QStringLiteral("message")), QStringLiteral("Queued work"));
}

TEST_F(MainWindowTest, ClosingStopsRunningWorkersBeforeTheDatabaseCloses)
{
    auto* worker = new test::TestWorker;
    worker->hold = true;
    worker->result = QVariant::fromValue(JsonMap{{"processed", 1}});
    Task task;
    task.task_type = TaskType::IMAGE_ORGANIZE;
    task.title = QStringLiteral("Long job");
    const Task stored = container->operation_manager().submit(task, [worker] { return worker; });
    ASSERT_TRUE(test::wait_until([worker] { return worker->body_started.load(); }));

    window->show();
    window->close();
    EXPECT_FALSE(container->is_open());
    EXPECT_EQ(WorkerRegistry::instance().running_count(), 0);
    // The cancellation was recorded before the database closed.
    DatabaseConnection reopened(container->database_path());
    EXPECT_EQ(reopened.connection().execAndGet("SELECT status FROM tasks").getString(), "cancelled");
    EXPECT_EQ(reopened.connection().execAndGet("SELECT status FROM operations").getString(), "cancelled");
}

TEST_F(MainWindowTest, ClosingTheWindowClosesTheDatabase)
{
    window->show();
    EXPECT_TRUE(container->is_open());
    window->close();
    EXPECT_FALSE(container->is_open());
    // Nothing reads through the closed connection by mistake: it says so.
    EXPECT_THROW(container->settings(), std::runtime_error);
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
    ASSERT_EQ(buttons.size(), 13);
    EXPECT_EQ(buttons.front()->text(), QStringLiteral("  Dashboard"));
    EXPECT_EQ(buttons.back()->text(), QStringLiteral("  About"));
    EXPECT_EQ(sidebar.button_for(QStringLiteral("queue"))->text(), QStringLiteral("  Queue"));

    QSignalSpy selected(&sidebar, &Sidebar::page_selected);
    QTest::mouseClick(sidebar.button_for(QStringLiteral("small_images")), Qt::LeftButton);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.front().front().toString(), QStringLiteral("small_images"));
    EXPECT_EQ(sidebar.button_for(QStringLiteral("small_images"))->property("active").toString(),
              QStringLiteral("true"));
}

} // namespace
} // namespace korvane
