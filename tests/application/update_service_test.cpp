/*
 * Runs an UpdateService against a loopback server and watches its signals with spies. The path
 * after the endpoint picks the server's answer, so one string such as "release/1.0.10" scripts a
 * whole check. A check ends asynchronously: the tests start it, turn the event loop through
 * wait_until, and go on once a result signal has been counted and is_checking() is false. That
 * second condition matters because a request made during a running check is dropped.
 */
#include "app/container.h"
#include "application/services/update_service.h"
#include "domain/app_version.h"
#include "fixtures/event_loop.h"
#include "fixtures/update_server.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::UpdateServer;
using test::wait_until;

// A service whose checks ask the loopback server at `words`, through the container's
// own worker factory, as the program does.
struct ServiceUnderTest {
    explicit ServiceUnderTest(const QString& words)
        : service(AppContainer::update_check_worker_factory(QUrl(UpdateServer::instance().endpoint(words))))
    {
    }

    // Runs one check to its end, whether it succeeds or fails, and returns false if wait_until
    // gave up. Callers assert the result before they read the spies.
    bool check_and_wait()
    {
        // The spies count over the whole life of the service, so the wait compares with the count
        // taken before the start. On a second check `before` is 1 and the wait needs a total of 2;
        // a plain "more than 0" would be true at once.
        const int before = finished.count() + failed.count();
        service.check_for_updates();
        return wait_until([&] { return finished.count() + failed.count() > before && !service.is_checking(); });
    }

    // Declared before the spies because members are built in this order and the spies connect to
    // `service` in their initialisers. Destruction runs backwards, so the spies go first.
    UpdateService service;
    QSignalSpy started{&service, &UpdateService::check_started};
    QSignalSpy finished{&service, &UpdateService::check_finished};
    QSignalSpy failed{&service, &UpdateService::check_failed};
};

TEST(UpdateService, SuccessfulCheckBecomesTheLastResult)
{
    ServiceUnderTest under_test(QStringLiteral("release/1.0.10"));
    EXPECT_FALSE(under_test.service.last_result().has_value());
    ASSERT_TRUE(under_test.check_and_wait());
    EXPECT_EQ(under_test.started.count(), 1);
    // Fatal on purpose: at(0) below needs an emission to exist.
    ASSERT_EQ(under_test.finished.count(), 1);
    EXPECT_EQ(under_test.failed.count(), 0);
    // The first index picks the emission, the second its argument, which the spy holds as a
    // QVariant.
    const auto result = qvariant_cast<UpdateCheckResult>(under_test.finished.at(0).at(0));
    // The installed version is the program's own constant; the server supplies the other two
    // fields.
    EXPECT_EQ(result.current_version, QString::fromUtf8(APP_VERSION));
    EXPECT_EQ(result.latest_version, QStringLiteral("1.0.10"));
    EXPECT_EQ(result.update_file, QStringLiteral("https://korvane.example/download/1.0.10"));
    ASSERT_TRUE(under_test.service.last_result().has_value());
    EXPECT_EQ(under_test.service.last_result()->latest_version, QStringLiteral("1.0.10"));
}

TEST(UpdateService, FailedCheckKeepsTheEarlierResult)
{
    // One service whose first check succeeds and whose second meets a server error.
    int calls = 0;
    const QUrl good(UpdateServer::instance().endpoint(QStringLiteral("release/1.0.10")));
    const QUrl bad(UpdateServer::instance().endpoint(QStringLiteral("answer/status_500")));
    // The service calls this factory anew for a check, so the counter can switch servers: calls is
    // 0 for the first check (good) and 1 for the second (bad). The lambda captures by reference,
    // so calls, good and bad must outlive the service and are declared before it.
    UpdateService service(
        [&](QObject* parent) { return AppContainer::update_check_worker_factory(calls++ == 0 ? good : bad)(parent); });
    QSignalSpy finished(&service, &UpdateService::check_finished);
    QSignalSpy failed(&service, &UpdateService::check_failed);
    service.check_for_updates();
    ASSERT_TRUE(wait_until([&] { return finished.count() == 1 && !service.is_checking(); }));
    service.check_for_updates();
    ASSERT_TRUE(wait_until([&] { return failed.count() == 1 && !service.is_checking(); }));
    EXPECT_EQ(finished.count(), 1);
    ASSERT_TRUE(service.last_result().has_value());
    EXPECT_EQ(service.last_result()->latest_version, QStringLiteral("1.0.10"));
}

TEST(UpdateService, SecondRequestWhileCheckingAsksNothing)
{
    // The tag gives this test its own request counter on the shared server. The slow answer keeps
    // the first check open while the repeats are made.
    const QString words = QStringLiteral("tag/service-once/slow/0.5/release/1.0.10");
    ServiceUnderTest under_test(words);
    under_test.service.check_for_updates();
    // True without a turn of the event loop: the flag is raised inside check_for_updates() itself,
    // which is what lets the next two calls be dropped.
    EXPECT_TRUE(under_test.service.is_checking());
    under_test.service.check_for_updates();
    under_test.service.check_for_updates();
    ASSERT_TRUE(wait_until([&] { return under_test.finished.count() == 1 && !under_test.service.is_checking(); }));
    // Three calls gave one start signal and one request, so the dropped calls are not queued for
    // later either.
    EXPECT_EQ(under_test.started.count(), 1);
    EXPECT_EQ(UpdateServer::instance().request_count(QStringLiteral("tag/service-once")), 1);
    // Once it has ended a new check runs again.
    ASSERT_TRUE(under_test.check_and_wait());
    EXPECT_EQ(UpdateServer::instance().request_count(QStringLiteral("tag/service-once")), 2);
}

TEST(UpdateService, StartupDialogOnlyForAnUpdateAndUntilSuppressed)
{
    ServiceUnderTest under_test(QStringLiteral("release/1.0.10"));
    // The fields are the current version, the latest version and the file. The dialog rule reads
    // only this record and the session flag, so no check has to run.
    const UpdateCheckResult newer{QStringLiteral("1.0.2"), QStringLiteral("1.0.10"), QStringLiteral("https://x")};
    const UpdateCheckResult same{QStringLiteral("1.0.2"), QStringLiteral("v1.0.2"), QStringLiteral("https://x")};
    EXPECT_TRUE(under_test.service.should_show_startup_dialog(newer));
    EXPECT_FALSE(under_test.service.should_show_startup_dialog(same));
    under_test.service.suppress_startup_dialog_for_session();
    // The same record that was accepted above is now refused, so suppression wins over a real
    // update.
    EXPECT_FALSE(under_test.service.should_show_startup_dialog(newer));
}

TEST(UpdateService, DestroyingTheServiceMidCheckEndsTheWorker)
{
    QElapsedTimer clock;
    clock.start();
    {
        ServiceUnderTest under_test(QStringLiteral("slow/10/release/1.0.10"));
        under_test.service.check_for_updates();
        // Without a check in flight the time limit below would prove nothing.
        ASSERT_TRUE(under_test.service.is_checking());
    }
    // The request is cancelled rather than waited out.
    EXPECT_LT(clock.elapsed(), 5000);
}

} // namespace
} // namespace korvane
