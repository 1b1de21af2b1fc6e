/*
 * Checks the main window as a whole: moving between pages, the sidebar entries, the progress panel
 * and the shutdown on closing. Small pages defined here are handed to the window with add_page(),
 * so refreshes and runs can be followed without a real tool behind them. Runs use a test worker
 * that can be held, which lets a test look at the panel halfway and then release or cancel it. The
 * sidebar is also tested without a window: it asks for a page by signal and leaves the highlight
 * to whoever shows the page.
 */
#include "app/container.h"
#include "application/runtime/test_worker.h"
#include "application/runtime/worker_registry.h"
#include "application/services/operation_manager.h"
#include "fixtures/event_loop.h"
#include "fixtures/test_environment.h"
#include "infrastructure/database/database_connection.h"
#include "presentation/components/navigation.h"
#include "presentation/components/right_sidebar.h"
#include "presentation/components/sidebar.h"
#include "presentation/main_window.h"
#include "presentation/pages/base_page.h"
#include "presentation/pages/duplicate_files_page.h"
#include "presentation/pages/page_worker.h"

#include <SQLiteCpp/Database.h>

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvane {
namespace {

// Counts the calls to refresh(), which lets a test tell that showing the page refreshed it, and
// how often.
class RefreshCountingPage final : public BasePage {
public:
    RefreshCountingPage() : BasePage(QStringLiteral("Counting"), QString()) {}
    bool has_refresh() const override { return true; }
    void refresh() override { ++refreshes; }
    int refreshes = 0;
};

// A page with one run of its own, as the tool pages have.
class RunningPage final : public BasePage {
public:
    RunningPage() : BasePage(QStringLiteral("Running"), QString()), runner(new PageWorker(this)) {}
    PageWorker* runner;
    // The page does not count by itself; a test raises these two from the callbacks that it hands
    // to the runner.
    int results = 0;
    int errors = 0;
};

// The container is declared before the window, which refers to it, so it is created first and
// destroyed last.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        container = std::make_unique<AppContainer>(test::make_temp_dir(QStringLiteral("data")));
        window = std::make_unique<MainWindow>(*container);
    }
    void TearDown() override
    {
        // The window must go while the container is still open. In the closing tests the window
        // has already closed the container, so close() also has to bear being called a second
        // time.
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
    // Exactly one refresh: adding the page does not count as showing it.
    EXPECT_EQ(about->refreshes, 1);
    EXPECT_EQ(window->sidebar()->button_for(QStringLiteral("about"))->property("active").toString(),
              QStringLiteral("true"));
    // Marking one entry has to clear the other, so the old entry is checked as well.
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

TEST_F(MainWindowTest, PagesAreMadeOnceWhenFirstNeeded)
{
    // Only the page the window opens on exists before anything is shown.
    const auto* stack = qobject_cast<QStackedWidget*>(window->page(QStringLiteral("dashboard"))->parentWidget());
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->count(), 1);

    window->navigate(QStringLiteral("duplicate_files"));
    BasePage* duplicates = window->page(QStringLiteral("duplicate_files"));
    // The cast confirms that the id leads to the right kind of page, not merely to some page.
    ASSERT_NE(qobject_cast<DuplicateFilesPage*>(duplicates), nullptr);
    EXPECT_EQ(stack->currentWidget(), duplicates);
    EXPECT_EQ(stack->count(), 2);

    // Asked for again, by navigation or by id, it is the same page.
    window->navigate(QStringLiteral("dashboard"));
    window->navigate(QStringLiteral("duplicate_files"));
    // The same pointer, so the page and whatever state it holds survive going elsewhere and back.
    EXPECT_EQ(window->page(QStringLiteral("duplicate_files")), duplicates);
    EXPECT_EQ(stack->count(), 2);

    // A page handed in replaces the one that would have been made.
    auto* about = new RefreshCountingPage;
    // Handed in before anything asks for this id, so the window has no cause to make a page of its
    // own.
    window->add_page(QStringLiteral("about"), about);
    EXPECT_EQ(window->page(QStringLiteral("about")), about);
    // Dashboard, duplicate files and the page handed in: no second page was made for about.
    EXPECT_EQ(stack->count(), 3);
}

TEST_F(MainWindowTest, OnlyEntriesWithAPageAreEnabledAndTheOthersSaySo)
{
    for (const NavEntry& entry : NAV_ITEMS) {
        const QString id = QString::fromLatin1(entry.page_id);
        const QPushButton* button = window->sidebar()->button_for(id);
        ASSERT_NE(button, nullptr) << entry.page_id;
        // An entry that has no page gives null here. Both checks below follow from this answer, so
        // they hold for whichever entries have pages and need no change when one gains a page.
        const bool has_page = window->page(id) != nullptr;
        EXPECT_EQ(button->isEnabled(), has_page) << entry.page_id;
        EXPECT_EQ(button->toolTip().isEmpty(), has_page) << entry.page_id;
    }
}

TEST(SidebarTest, TheHighlightMovesOnlyWhenAPageIsShown)
{
    Sidebar sidebar;
    QSignalSpy asked(&sidebar, &Sidebar::page_selected);
    QPushButton* about = sidebar.button_for(QStringLiteral("about"));
    QPushButton* history = sidebar.button_for(QStringLiteral("history"));
    // The highlight does not depend on the entry being available: history has no page here and is
    // marked all the same.
    sidebar.set_active(QStringLiteral("history"));

    // An entry without a page: disabled, its tooltip says why, and a click asks for nothing.
    EXPECT_FALSE(about->isEnabled());
    EXPECT_EQ(about->toolTip(), QStringLiteral("About is not available in this version yet."));
    // A disabled button ignores the mouse, so the signal count has to stay at 0.
    QTest::mouseClick(about, Qt::LeftButton);
    EXPECT_EQ(asked.count(), 0);
    EXPECT_EQ(about->property("active").toString(), QStringLiteral("false"));

    // With a page, the click asks for it, and the highlight stays on the page shown until
    // the window shows the new one.
    sidebar.set_available(QStringLiteral("about"));
    EXPECT_TRUE(about->isEnabled());
    EXPECT_TRUE(about->toolTip().isEmpty());
    QTest::mouseClick(about, Qt::LeftButton);
    // An assertion, because the next line reads the first recorded signal.
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.at(0).at(0).toString(), QStringLiteral("about"));
    EXPECT_EQ(about->property("active").toString(), QStringLiteral("false"));
    EXPECT_EQ(history->property("active").toString(), QStringLiteral("true"));
}

TEST_F(MainWindowTest, EachRunOfAPageIsOneAccountInTheProgressPanel)
{
    auto* page = new RunningPage;
    window->add_page(QStringLiteral("running"), page);
    window->navigate(QStringLiteral("running"));
    RightSidebar* panel = window->progress_panel();
    // One row for each way a run can end. An empty error lets the worker succeed. The bar ends at
    // 100 for a completed run and otherwise stays at the 40 of the last record.
    struct Case {
        const char* name;
        bool cancel;
        const char* error;
        const char* status;
        int bar_at_end;
    };
    for (const Case& c : {Case{"completed", false, "", "Completed", 100}, Case{"cancelled", true, "", "Cancelled", 40},
                          Case{"failed", false, "disk full", "Failed", 40}}) {
        SCOPED_TRACE(c.name);
        // Figures of an earlier run.
        panel->update_progress(ProgressRecord::parse(R"({"deleted_files": 7, "percent": 90, "status": "x"})"));

        // A new worker for each case, since a worker carries one run. The page's runner stays the
        // same, which is what lets one run's figures meet the next.
        auto* worker = new test::TestWorker;
        worker->records = {ProgressRecord::parse(R"({"percent": 40, "current": 2, "total": 5})")};
        // Keeps the worker from finishing until it is released or cancelled, so the figures of a
        // running job can be checked without a race.
        worker->hold = true;
        worker->error = QString::fromLatin1(c.error);
        page->runner->start(
            worker, [&](const ProgressRecord& record) { window->progress_callback()(record); },
            [page](const QVariant&) { ++page->results; }, [page](const QString&) { ++page->errors; });
        // Starting a run clears what the earlier one left: the 7 deleted files become a dash, the
        // bar falls from 90 to 0 and the status becomes Running. There is no wait before these
        // checks, so the reset has to happen within start().
        EXPECT_EQ(panel->value(QStringLiteral("deleted_files")), QStringLiteral("-"));
        EXPECT_EQ(panel->value(QStringLiteral("message")), QStringLiteral("Running"));
        EXPECT_EQ(panel->overall_bar()->value(), 0);
        // This row is put together from two fields of the record: current 2 and total 5 read as "2
        // / 5".
        ASSERT_TRUE(test::wait_until([&] { return panel->value(QStringLiteral("index")) == QStringLiteral("2 / 5"); }));

        // A cancelled worker is not released first, so cancel() has to end a worker that is being
        // held.
        if (c.cancel)
            page->runner->cancel();
        else
            worker->release();
        ASSERT_TRUE(test::wait_until([&] { return !page->runner->is_running(); }));
        EXPECT_EQ(panel->value(QStringLiteral("message")), QString::fromLatin1(c.status));
        // Completing moves the bar to 100 although the last record said 40; a cancelled or failed
        // run keeps the point it reached.
        EXPECT_EQ(panel->overall_bar()->value(), c.bar_at_end);
        EXPECT_EQ(panel->value(QStringLiteral("index")), QStringLiteral("2 / 5"));
    }
    // The completed and the cancelled run both deliver a result, and the failed one calls the
    // error callback instead. A cancel therefore counts as an ending with a result, not as an
    // error.
    EXPECT_EQ(page->results, 2);
    EXPECT_EQ(page->errors, 1);

    // A run that continues the last one (the rescan after a deletion) keeps its figures.
    panel->update_progress(ProgressRecord::parse(R"({"deleted_files": 3})"));
    auto* rescan = new test::TestWorker;
    // The last argument marks the run as a continuation, so start() leaves the panel's figures
    // alone. The empty progress callback means that no record of this run can be the source of the
    // 3 checked next.
    page->runner->start(
        rescan, {}, [](const QVariant&) {}, [](const QString&) {}, true);
    EXPECT_EQ(panel->value(QStringLiteral("deleted_files")), QStringLiteral("3"));
    ASSERT_TRUE(test::wait_until([&] { return !page->runner->is_running(); }));
    EXPECT_EQ(panel->value(QStringLiteral("message")), QStringLiteral("Completed"));
    // Carries out deletions queued with deleteLater() now, while the window and its pages still
    // exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(MainWindowTest, ThePanelOpensOnlyWhileARunGoesAndShowsOnlyThePageOnScreen)
{
    auto* scanning = new RunningPage;
    auto* other = new RunningPage;
    window->add_page(QStringLiteral("scanning"), scanning);
    window->add_page(QStringLiteral("other"), other);
    window->show();
    RightSidebar* panel = window->progress_panel();

    // Nothing runs: a strip, which its handle opens and folds by hand.
    window->navigate(QStringLiteral("scanning"));
    // The handle is clicked twice below, once to open the panel and once to fold it, so the run
    // that follows starts from a folded panel.
    EXPECT_TRUE(panel->is_collapsed());
    QTest::mouseClick(panel->handle(), Qt::LeftButton);
    EXPECT_FALSE(panel->is_collapsed());
    QTest::mouseClick(panel->handle(), Qt::LeftButton);
    EXPECT_TRUE(panel->is_collapsed());

    // A run opens it.
    auto* worker = new test::TestWorker;
    worker->records = {ProgressRecord::parse(R"({"percent": 40, "current": 2, "total": 5})")};
    worker->hold = true;
    // The callback is bound to the page's id, so the run's progress is filed under that page even
    // while another one is on screen.
    scanning->runner->start(
        worker, window->progress_callback(QStringLiteral("scanning")), [](const QVariant&) {}, [](const QString&) {});
    // Checked without waiting: the panel opens when the run starts, not when its first record
    // arrives.
    EXPECT_FALSE(panel->is_collapsed());
    ASSERT_TRUE(test::wait_until([&] { return panel->value(QStringLiteral("index")) == QStringLiteral("2 / 5"); }));

    // Another page shows nothing of it, and nothing of its own while it runs nothing.
    window->navigate(QStringLiteral("other"));
    // The run on the first page is still held at this point, so the panel folds because of the
    // page shown and not because the work ended.
    EXPECT_TRUE(panel->is_collapsed());
    EXPECT_FALSE(panel->shows_row(QStringLiteral("index")));
    EXPECT_FALSE(panel->shows_row(QStringLiteral("message")));
    EXPECT_EQ(panel->overall_bar()->value(), 0);

    // Back on the page, its run is shown as it stands; when it ends the panel folds, with
    // the run's last figures kept for the handle to show.
    window->navigate(QStringLiteral("scanning"));
    EXPECT_FALSE(panel->is_collapsed());
    EXPECT_EQ(panel->value(QStringLiteral("index")), QStringLiteral("2 / 5"));
    EXPECT_EQ(panel->value(QStringLiteral("message")), QStringLiteral("Running"));
    // The figures come back from what was kept for the page; the worker has sent nothing new since
    // its one record.
    EXPECT_EQ(panel->overall_bar()->value(), 40);
    worker->release();
    ASSERT_TRUE(test::wait_until([&] { return !scanning->runner->is_running(); }));
    // The panel folds by itself at the end of the run, while its page is still the one on screen.
    EXPECT_TRUE(panel->is_collapsed());
    EXPECT_EQ(panel->value(QStringLiteral("message")), QStringLiteral("Completed"));

    // The same account after the user has been elsewhere.
    window->navigate(QStringLiteral("other"));
    window->navigate(QStringLiteral("scanning"));
    EXPECT_TRUE(panel->is_collapsed());
    EXPECT_EQ(panel->value(QStringLiteral("message")), QStringLiteral("Completed"));
    // The bar was at 40 before the release. The 100 belongs to the finished run and has to survive
    // the visit to the other page.
    EXPECT_EQ(panel->overall_bar()->value(), 100);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(MainWindowTest, ProgressPanelIsHiddenOnlyForTheMediaLibraryAndTheDownloadCenter)
{
    window->add_page(QStringLiteral("media_library"), new RefreshCountingPage);
    window->add_page(QStringLiteral("settings"), new RefreshCountingPage);
    // A widget counts as visible only when its window is shown. Without this call the panel would
    // be reported as hidden on every page.
    window->show();
    for (const QString& own_progress : {QStringLiteral("media_library"), QStringLiteral("download_center")}) {
        window->navigate(own_progress);
        EXPECT_FALSE(window->progress_panel()->isVisible()) << own_progress.toStdString();
        // Going to an ordinary page in between brings the panel back, so the second pass starts
        // from a visible panel and its check cannot pass on the state left by the first.
        window->navigate(QStringLiteral("settings"));
        EXPECT_TRUE(window->progress_panel()->isVisible()) << own_progress.toStdString();
    }
}

TEST_F(MainWindowTest, ProgressFromPagesAndTheOperationQueueReachesThePanel)
{
    window->progress_callback()(ProgressRecord::parse(R"({"current_task": "Hashing", "percent": 12})"));
    EXPECT_EQ(window->progress_panel()->value(QStringLiteral("current_task")), QStringLiteral("Hashing"));
    // The signal is sent by hand, so the link from the operation queue to the panel is tested
    // without a queued job. The record's status field appears in the row called message.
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
    // The manager gets a function that hands over the worker, and calls it when the job is to
    // start. The test keeps the pointer to watch the worker's progress.
    const Task stored = container->operation_manager().submit(task, [worker] { return worker; });
    // Without this wait the window might close on a job that is still queued, and the test would
    // miss the case of a worker in the middle of its work.
    ASSERT_TRUE(test::wait_until([worker] { return worker->body_started.load(); }));

    window->show();
    // Nothing releases the held worker, so closing has to cancel it and wait for its end before
    // going on.
    window->close();
    EXPECT_FALSE(container->is_open());
    EXPECT_EQ(WorkerRegistry::instance().running_count(), 0);
    // The cancellation was recorded before the database closed.
    DatabaseConnection reopened(container->database_path());
    // Read from the file through a new connection. Had the database closed before the worker
    // ended, the rows could not say cancelled.
    EXPECT_EQ(reopened.connection().execAndGet("SELECT status FROM tasks").getString(), "cancelled");
    EXPECT_EQ(reopened.connection().execAndGet("SELECT status FROM operations").getString(), "cancelled");
}

TEST_F(MainWindowTest, ClosingTheWindowClosesTheDatabase)
{
    window->show();
    EXPECT_TRUE(container->is_open());
    // With no work under way, close() shuts the database without further steps, while the window
    // object itself lives on until TearDown().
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
    // An assertion, because front() and back() below need a list that is not empty.
    ASSERT_EQ(buttons.size(), 13);
    EXPECT_EQ(buttons.front()->text(), QStringLiteral("  Dashboard"));
    EXPECT_EQ(buttons.back()->text(), QStringLiteral("  About"));
    EXPECT_EQ(sidebar.button_for(QStringLiteral("queue"))->text(), QStringLiteral("  Queue"));

    // An entry stays disabled until the window has a page for it.
    QSignalSpy selected(&sidebar, &Sidebar::page_selected);
    // The same click is made twice, before and after the page becomes available, so the single
    // signal counted later can only come from the second.
    QTest::mouseClick(sidebar.button_for(QStringLiteral("small_images")), Qt::LeftButton);
    EXPECT_EQ(selected.count(), 0);
    sidebar.set_available(QStringLiteral("small_images"));
    QTest::mouseClick(sidebar.button_for(QStringLiteral("small_images")), Qt::LeftButton);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.front().front().toString(), QStringLiteral("small_images"));
    // The click only asks for the page; the highlight follows the page the window shows.
    EXPECT_EQ(sidebar.button_for(QStringLiteral("small_images"))->property("active").toString(),
              QStringLiteral("false"));
    // Setting the entry active is a separate call, which the main window makes when it shows the
    // page.
    sidebar.set_active(QStringLiteral("small_images"));
    EXPECT_EQ(sidebar.button_for(QStringLiteral("small_images"))->property("active").toString(),
              QStringLiteral("true"));
}

} // namespace
} // namespace korvane
