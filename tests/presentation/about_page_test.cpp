/*
 * Drives the About page, the update dialog and the main window's start-up check against a loopback
 * server, with browser launches and modal dialogs intercepted. Apart from the dialog test, each
 * test chooses the server's answer through the endpoint path, builds a container, puts a page or
 * window on top of it and clicks its buttons. Outcomes arrive asynchronously through the
 * container's one UpdateService, so the tests spin the event loop until its signals come before
 * they judge the widgets.
 */
#include "app/container.h"
#include "application/services/update_service.h"
#include "domain/app_version.h"
#include "fixtures/event_loop.h"
#include "fixtures/modal_answer.h"
#include "fixtures/test_environment.h"
#include "fixtures/update_server.h"
#include "presentation/components/update_available_dialog.h"
#include "presentation/main_window.h"
#include "presentation/pages/about_page.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace korvane {
namespace {

using test::UpdateServer;
using test::wait_until;

// Stands in for the desktop's browser: every URL the program hands to QDesktopServices
// for these schemes lands here instead.
class UrlCatcher final : public QObject {
    Q_OBJECT

public:
    UrlCatcher()
    {
        // Qt finds the slot by its name at run time, so renaming open() means changing this string
        // too. The file and javascript schemes are registered so that a wrongly opened address is
        // recorded and fails a test instead of reaching the desktop.
        for (const char* scheme : {"http", "https", "file", "javascript"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~UrlCatcher() override
    {
        // Handlers are registered for the whole process, so this list has to match the one in the
        // constructor.
        for (const char* scheme : {"http", "https", "file", "javascript"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    Q_DISABLE_COPY_MOVE(UrlCatcher)

    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

// Answers every modal dialog that opens while it lives with `press(button)`, recording
// the titles, so a test can tell that a dialog did or did not appear without hanging.
class ModalWatcher final {
public:
    explicit ModalWatcher(QString button) : _button(std::move(button))
    {
        // A modal dialog's nested event loop still delivers timer events, which is how it gets
        // answered while the code that opened it is blocked. The title is read before the press
        // because the press may close the dialog. A dialog still open at the next tick would be
        // recorded again, so a count of one also shows that the button closed it.
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                titles.append(modal->windowTitle());
                test::press(_button)(modal);
            }
        });
        _timer.start(20);
    }

    QStringList titles;

private:
    QString _button;
    QTimer _timer;
};

class AboutPageTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The page and window were built on a reference to the container, so they go first. The
        // container is null in a test that never calls make_container.
        window.reset();
        page.reset();
        if (container)
            container->close();
        container.reset();
        qputenv("KORVANE_UPDATE_URL", saved_url);
    }

    // A container whose update checks ask the loopback server at `words`.
    void make_container(const QString& words)
    {
        // The address has to be in the environment before the container is built, since nothing
        // passes it to the container directly.
        qputenv("KORVANE_UPDATE_URL", UpdateServer::instance().endpoint(words).toUtf8());
        container = std::make_unique<AppContainer>(test::make_temp_dir(QStringLiteral("data")));
    }

    void make_page() { page = std::make_unique<AboutPage>(*container); }

    UpdateService& updates() { return container->update_service(); }

    // Returns true once exactly one check has ended, whether it succeeded or failed, so callers
    // must look at the outcome themselves. The spies exist before the click so that no signal is
    // missed, and waiting for is_checking() to clear lets a caller click again straight away.
    bool check_by_click()
    {
        QSignalSpy done_ok(&updates(), &UpdateService::check_finished);
        QSignalSpy done_failed(&updates(), &UpdateService::check_failed);
        QTest::mouseClick(page->check_button(), Qt::LeftButton);
        return wait_until([&] { return done_ok.count() + done_failed.count() == 1 && !updates().is_checking(); });
    }

    // The page itself is never shown in these tests, so isVisible() would be false for every
    // child. isVisibleTo() tells whether the widget would appear if the page did.
    bool shown(QWidget* widget) const { return widget->isVisibleTo(page.get()); }

    // Read while the fixture is constructed, before make_container overwrites the variable.
    QByteArray saved_url = qgetenv("KORVANE_UPDATE_URL");
    std::unique_ptr<AppContainer> container;
    std::unique_ptr<AboutPage> page;
    std::unique_ptr<MainWindow> window;
    // GoogleTest builds a new fixture for each test, so the list of opened addresses starts empty
    // every time.
    UrlCatcher browser;
};

TEST_F(AboutPageTest, BeforeAnyCheckShowsOnlyTitleVersionAndButton)
{
    make_container(QStringLiteral("release/9.9.9"));
    make_page();
    EXPECT_EQ(page->current_version_label()->text(), QString::fromUtf8(APP_VERSION));
    EXPECT_TRUE(page->check_button()->isEnabled());
    EXPECT_FALSE(shown(page->busy_bar()));
    EXPECT_FALSE(shown(page->badge()));
    EXPECT_FALSE(shown(page->latest_version_label()));
    EXPECT_FALSE(shown(page->download_button()));

    const QString info = page->info_label()->text();
    EXPECT_TRUE(info.contains(QStringLiteral("Korvane Toolkit")));
    EXPECT_TRUE(info.contains(QStringLiteral("Version <b>") + QString::fromUtf8(APP_VERSION) + QStringLiteral("</b>")));
#ifdef Q_OS_WIN
    EXPECT_TRUE(info.contains(QStringLiteral("Professional media and file management suite for Windows.")));
#else
    EXPECT_TRUE(info.contains(QStringLiteral("Professional media and file management suite.")));
    EXPECT_FALSE(info.contains(QStringLiteral("Windows")));
#endif
    EXPECT_TRUE(info.contains(QStringLiteral("#e94560")));
    // With this set, QLabel hands clicked links to QDesktopServices itself, with no slot in the
    // page.
    EXPECT_TRUE(page->info_label()->openExternalLinks());
}

TEST_F(AboutPageTest, CheckFindingANewerReleaseOffersItsDownload)
{
    // The delay keeps the answer outstanding while the busy state is checked right after the
    // click.
    make_container(QStringLiteral("slow/0.3/release/1.0.10"));
    make_page();
    QSignalSpy done(&updates(), &UpdateService::check_finished);
    QTest::mouseClick(page->check_button(), Qt::LeftButton);
    // While the request runs.
    EXPECT_TRUE(shown(page->busy_bar()));
    EXPECT_FALSE(page->check_button()->isEnabled());
    ASSERT_TRUE(wait_until([&] { return done.count() == 1; }));

    EXPECT_FALSE(shown(page->busy_bar()));
    EXPECT_TRUE(page->check_button()->isEnabled());
    EXPECT_TRUE(shown(page->badge()));
    EXPECT_EQ(page->badge()->objectName(), QStringLiteral("updateBadgeAvailable"));
    EXPECT_EQ(page->badge()->text(), QStringLiteral("\U0001F7E0 Update Available"));
    EXPECT_EQ(page->latest_version_label()->text(), QStringLiteral("Latest Version: 1.0.10"));
    EXPECT_TRUE(shown(page->latest_version_label()));
    ASSERT_TRUE(shown(page->download_button()));
    QTest::mouseClick(page->download_button(), Qt::LeftButton);
    // Comparing the whole list also proves that one click opens the address exactly once.
    EXPECT_EQ(browser.opened, QList<QUrl>{QUrl(QStringLiteral("https://korvane.example/download/1.0.10"))});
}

TEST_F(AboutPageTest, SameVersionSaysLatestWithoutDownload)
{
    // The release tag carries a leading "v" that the running version lacks, so the two must still
    // count as equal.
    make_container(QStringLiteral("release/v") + QString::fromUtf8(APP_VERSION));
    make_page();
    ASSERT_TRUE(check_by_click());
    EXPECT_TRUE(shown(page->badge()));
    EXPECT_EQ(page->badge()->objectName(), QStringLiteral("updateBadgeLatest"));
    EXPECT_EQ(page->badge()->text(), QStringLiteral("\u2714 You're using the latest version"));
    EXPECT_FALSE(shown(page->latest_version_label()));
    EXPECT_FALSE(shown(page->download_button()));
}

TEST_F(AboutPageTest, FailureAfterSuccessHidesTheResultUntilRefresh)
{
    // The first request gets release 1.0.10 and the next one fails with status 500.
    make_container(QStringLiteral("tag/about-flip/fail_after/1/release/1.0.10"));
    make_page();
    ASSERT_TRUE(check_by_click());
    ASSERT_TRUE(shown(page->download_button()));
    ASSERT_TRUE(check_by_click());
    // A check the user asked for says that it failed, and why.
    EXPECT_TRUE(shown(page->badge()));
    EXPECT_EQ(page->badge()->text(), QStringLiteral("The update check failed: HTTP status 500"));
    // Plain text keeps any markup in a failure message from being rendered.
    EXPECT_EQ(page->badge()->textFormat(), Qt::PlainText);
    EXPECT_FALSE(shown(page->latest_version_label()));
    EXPECT_FALSE(shown(page->download_button()));
    EXPECT_TRUE(page->check_button()->isEnabled());
    EXPECT_FALSE(shown(page->busy_bar()));
    // The service keeps its last good result through a failed check. The failure only replaces
    // what the page displays, and refresh() draws the page again from the kept result.
    ASSERT_TRUE(updates().last_result().has_value());
    page->refresh();
    EXPECT_TRUE(shown(page->badge()));
    EXPECT_EQ(page->latest_version_label()->text(), QStringLiteral("Latest Version: 1.0.10"));
    EXPECT_TRUE(shown(page->download_button()));
}

TEST_F(AboutPageTest, UnsafeReleaseAddressesAreNeverOpened)
{
    // A new container for each answer means that no result can carry over from the round before.
    for (const char* answer : {"answer/file_url", "answer/javascript_url", "answer/bare_path"}) {
        make_container(QString::fromUtf8(answer));
        make_page();
        ASSERT_TRUE(check_by_click()) << answer;
        EXPECT_FALSE(updates().last_result().has_value()) << answer;
        EXPECT_FALSE(shown(page->download_button())) << answer;
        // Same order as TearDown, which will close the last container a second time, so close()
        // has to tolerate being repeated.
        page.reset();
        container->close();
    }
    EXPECT_TRUE(browser.opened.isEmpty());
}

TEST_F(AboutPageTest, DialogOpensOnlyWebAddresses)
{
    struct Case {
        const char* update_file;
        bool opened;
    };
    const Case cases[] = {
        {"https://korvane.example/download/2.0.0", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"", false},
    };
    for (const Case& c : cases) {
        // The https case leaves one entry behind, which would otherwise be counted against the
        // file case that expects none.
        browser.opened.clear();
        UpdateAvailableDialog dialog(
            UpdateCheckResult{QStringLiteral("1.0.2"), QStringLiteral("2.0.0"), QString::fromUtf8(c.update_file)});
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Software Update"));
        EXPECT_TRUE(dialog.download_button()->isDefault());
        dialog.show();
        QTest::mouseClick(dialog.download_button(), Qt::LeftButton);
        // The dialog ends as accepted even when it refuses the address, so only the browser list
        // tells the cases apart.
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.update_file;
        EXPECT_EQ(browser.opened.size(), c.opened ? 1 : 0) << c.update_file;
    }
    UpdateAvailableDialog dialog(UpdateCheckResult{QStringLiteral("1.0.2"), QStringLiteral("2.0.0"),
                                                   QStringLiteral("https://korvane.example/download/2.0.0")});
    dialog.show();
    browser.opened.clear();
    QTest::mouseClick(dialog.later_button(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(browser.opened.isEmpty());
}

TEST_F(AboutPageTest, StartupCheckShowsTheDialogOnceAndLaterSuppressesIt)
{
    make_container(QStringLiteral("tag/startup-later/release/1.0.10"));
    // Must exist before the window, so that the dialog is answered whenever the start-up check
    // brings it up.
    ModalWatcher watcher(QStringLiteral("Later"));
    window = std::make_unique<MainWindow>(*container);
    ASSERT_TRUE(wait_until([&] { return watcher.titles.size() == 1; }, 15000));
    EXPECT_EQ(watcher.titles.front(), QStringLiteral("Software Update"));
    EXPECT_TRUE(browser.opened.isEmpty());

    // The About page built by the window shows the start-up check's outcome.
    auto* about = qobject_cast<AboutPage*>(window->page(QStringLiteral("about")));
    ASSERT_NE(about, nullptr);
    window->navigate(QStringLiteral("about"));
    EXPECT_EQ(about->badge()->objectName(), QStringLiteral("updateBadgeAvailable"));
    EXPECT_TRUE(about->download_button()->isVisibleTo(about));

    // A check by hand never shows the dialog, nor does a second start-up check in the same
    // session after "Later".
    QSignalSpy done(&updates(), &UpdateService::check_finished);
    QTest::mouseClick(about->check_button(), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return done.count() == 1; }));
    auto second = std::make_unique<MainWindow>(*container);
    ASSERT_TRUE(wait_until([&] { return done.count() == 2; }, 15000));
    // Proving that no dialog appears takes a wait: 300 ms gives the watcher about 15 polls at 20
    // ms.
    QTest::qWait(300);
    second.reset();
    EXPECT_EQ(watcher.titles.size(), 1);
    // One request from each window's start-up check and one from the click make three, so "Later"
    // silences the dialog but not the checking.
    EXPECT_EQ(UpdateServer::instance().request_count(QStringLiteral("tag/startup-later")), 3);
}

TEST_F(AboutPageTest, CheckByHandDuringTheStartupCheckAsksOnce)
{
    make_container(QStringLiteral("tag/startup-once/slow/1.5/release/1.0.10"));
    ModalWatcher watcher(QStringLiteral("Download Update"));
    window = std::make_unique<MainWindow>(*container);
    ASSERT_TRUE(wait_until([&] { return updates().is_checking(); }, 10000));
    auto* about = qobject_cast<AboutPage*>(window->page(QStringLiteral("about")));
    ASSERT_NE(about, nullptr);
    window->navigate(QStringLiteral("about"));
    // The page mirrors the running check: its button is off, and asking anyway changes nothing.
    EXPECT_FALSE(about->check_button()->isEnabled());
    QTest::mouseClick(about->check_button(), Qt::LeftButton);
    // Calling the service directly bypasses the disabled button, so this tests the service's own
    // guard against a second request.
    updates().check_for_updates();
    ASSERT_TRUE(wait_until([&] { return watcher.titles.size() == 1; }, 15000));
    EXPECT_EQ(UpdateServer::instance().request_count(QStringLiteral("tag/startup-once")), 1);
    EXPECT_EQ(about->latest_version_label()->text(), QStringLiteral("Latest Version: 1.0.10"));
    // "Download Update" opened the release and did not suppress later dialogs.
    EXPECT_EQ(browser.opened, QList<QUrl>{QUrl(QStringLiteral("https://korvane.example/download/1.0.10"))});
    // Offers the same release again: after "Later" this would be suppressed, but after a download
    // it must still be shown.
    const UpdateCheckResult newer{QStringLiteral("1.0.2"), QStringLiteral("1.0.10"), QStringLiteral("https://x")};
    EXPECT_TRUE(updates().should_show_startup_dialog(newer));
}

TEST_F(AboutPageTest, FailedStartupCheckShowsNothing)
{
    make_container(QStringLiteral("answer/status_500"));
    ModalWatcher watcher(QStringLiteral("Later"));
    QSignalSpy failed(&updates(), &UpdateService::check_failed);
    window = std::make_unique<MainWindow>(*container);
    ASSERT_TRUE(wait_until([&] { return failed.count() == 1; }, 10000));
    // The failure signal has already arrived, so this leaves the watcher about ten polls to catch
    // a dialog that should not open.
    QTest::qWait(200);
    EXPECT_TRUE(watcher.titles.isEmpty());
    EXPECT_FALSE(updates().last_result().has_value());
}

} // namespace
} // namespace korvane

#include "about_page_test.moc"
